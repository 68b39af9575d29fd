/*
 * Keeps a packed copy of the last picture and reports where a new one differs from it, as
 * rectangles. Take either copies the whole picture and reports all of it, or scans the clipped
 * rect row by row with ForEachChangedRun. During the scan it gathers each band of kBandRows rows
 * into merged runs, and EndBand turns those runs into rectangles. Forget clears the copy, so the
 * next Take reports everything.
 */
#include "platform/PictureChanges.h"

#include <algorithm>
#include <cstring>

#include "platform/ChangedRuns.h"

namespace platform {

void PictureChanges::Forget() {
    mKept.reset();
    mKeptBytes = 0;
    mWidth = 0;
    mHeight = 0;
}

// Each run becomes one rectangle covering all rows from top to bottom (exclusive), including rows
// where that run did not itself change; the band's list is then emptied for the next band.
void PictureChanges::EndBand(int32_t top, int32_t bottom, std::vector<SurfaceRect>& out) {
    for (const Run& run : mBand) {
        out.push_back({run.left, top, run.right, bottom});
    }
    mBand.clear();
}

void PictureChanges::Take(const PixelView& picture, const PixelFormat& format,
                          const SurfaceRect& rect, bool everything, std::vector<SurfaceRect>& out) {
    // An empty or missing picture reports nothing and leaves the copy as it was.
    if (picture.width <= 0 || picture.height <= 0 || picture.bits == nullptr) {
        return;
    }
    const auto pixelBytes = static_cast<size_t>(picture.bytesPerPixel);
    const size_t rowBytes = static_cast<size_t>(picture.width) * pixelBytes;
    // The copy is stored packed at rowBytes per row, so only width, height and format must match;
    // a new pitch does not matter.
    const bool known = mKept != nullptr && mWidth == picture.width && mHeight == picture.height &&
                       mFormat == format;
    if (everything || !known) {
        const size_t bytes = rowBytes * static_cast<size_t>(picture.height);
        if (mKept == nullptr || mKeptBytes != bytes) {
            // Counted in 32-bit words, rounded up: three 3-byte pixels are 9 bytes, which is 3
            // words.
            mKept.reset(AllocatePixelWords((bytes + 3) / 4));
            mKeptBytes = mKept != nullptr ? bytes : 0;
            if (mKept == nullptr) {
                // Nothing to compare with: all of it, and all of it next time.
                out.push_back({0, 0, picture.width, picture.height});
                return;
            }
        }
        // Copied row by row because the source pitch may be larger than rowBytes.
        for (int32_t y = 0; y < picture.height; ++y) {
            std::memcpy(Kept() + static_cast<size_t>(y) * rowBytes,
                        picture.bits + static_cast<ptrdiff_t>(y) * picture.pitch, rowBytes);
        }
        mWidth = picture.width;
        mHeight = picture.height;
        mFormat = format;
        out.push_back({0, 0, picture.width, picture.height});
        return;
    }
    const SurfaceRect inside{std::max(rect.left, 0), std::max(rect.top, 0),
                             std::min(rect.right, picture.width),
                             std::min(rect.bottom, picture.height)};
    if (inside.Width() <= 0 || inside.Height() <= 0) {
        return;
    }
    const size_t offset = static_cast<size_t>(inside.left) * pixelBytes;
    const size_t length = static_cast<size_t>(inside.Width()) * pixelBytes;
    const auto gapBytes = static_cast<size_t>(kJoinGap) * pixelBytes;
    mBand.clear();
    int32_t bandTop = -1;
    int32_t bandBottom = -1;
    for (int32_t y = inside.top; y < inside.bottom; ++y) {
        // Bands line up on multiples of kBandRows in picture rows, not on the rect's top: with a
        // top of 5, rows 5 to 7 form one band and 8 to 15 the next.
        if (bandTop >= 0 && y / kBandRows != bandTop / kBandRows) {
            EndBand(bandTop, bandBottom, out);
            bandTop = -1;
        }
        uint8_t* kept = Kept() + static_cast<size_t>(y) * rowBytes + offset;
        const uint8_t* now = picture.bits + static_cast<ptrdiff_t>(y) * picture.pitch + offset;
        // The row's runs of differing chunks, joined across gaps below kJoinGap, into the
        // band's.
        mJoined.clear();
        const bool changed =
            ForEachChangedRun(kept, now, length, gapBytes, [&](size_t start, size_t end) {
                mJoined.push_back(
                    {inside.left + static_cast<int32_t>(start / pixelBytes),
                     inside.left + static_cast<int32_t>((end + pixelBytes - 1) / pixelBytes)});
            });
        if (!changed) {
            continue;
        }
        // Both lists are sorted: merged in one pass.
        std::vector<Run>& merged = mMerged;
        merged.clear();
        size_t i = 0;
        size_t j = 0;
        while (i < mBand.size() || j < mJoined.size()) {
            const Run next =
                j == mJoined.size() || (i < mBand.size() && mBand[i].left <= mJoined[j].left)
                    ? mBand[i++]
                    : mJoined[j++];
            // Runs closer than kJoinGap pixels fuse: a right of 20 and a next left of 30 is a gap
            // of 10, below 16, so they become one run. The max keeps a run lying inside the last
            // one from shrinking it.
            if (!merged.empty() && next.left - merged.back().right < kJoinGap) {
                merged.back().right = std::max(merged.back().right, next.right);
            } else {
                merged.push_back(next);
            }
        }
        mBand.swap(merged);
        // The band starts at its first changed row and ends after its last, so unchanged rows at
        // its edges are left out.
        bandTop = bandTop < 0 ? y : bandTop;
        bandBottom = y + 1;
    }
    if (bandTop >= 0) {
        EndBand(bandTop, bandBottom, out);
    }
}

}  // namespace platform
