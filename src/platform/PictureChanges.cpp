#include "platform/PictureChanges.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// Rows are compared this many bytes at a time, and passed over four times as many at a time
// where they agree.
constexpr size_t kChunkBytes = 16;

// Whether n bytes, a multiple of eight, are the same at a and b.
inline bool Same(const uint8_t* a, const uint8_t* b, size_t n) {
    uint64_t differ = 0;
    for (size_t i = 0; i < n; i += 8) {
        uint64_t x = 0;
        uint64_t y = 0;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        differ |= x ^ y;
    }
    return differ == 0;
}

}  // namespace

void PictureChanges::Forget() {
    mKept.reset();
    mKeptBytes = 0;
    mWidth = 0;
    mHeight = 0;
}

void PictureChanges::EndBand(int32_t top, int32_t bottom, std::vector<SurfaceRect>& out) {
    for (const Run& run : mBand) {
        out.push_back({run.left, top, run.right, bottom});
    }
    mBand.clear();
}

void PictureChanges::Take(const PixelView& picture, const PixelFormat& format,
                          const SurfaceRect& rect, bool everything, std::vector<SurfaceRect>& out) {
    if (picture.width <= 0 || picture.height <= 0 || picture.bits == nullptr) {
        return;
    }
    const auto pixelBytes = static_cast<size_t>(picture.bytesPerPixel);
    const size_t rowBytes = static_cast<size_t>(picture.width) * pixelBytes;
    const bool known = mKept != nullptr && mWidth == picture.width && mHeight == picture.height &&
                       mFormat == format;
    if (everything || !known) {
        const size_t bytes = rowBytes * static_cast<size_t>(picture.height);
        if (mKept == nullptr || mKeptBytes != bytes) {
            mKept.reset(AllocatePixelWords((bytes + 3) / 4));
            mKeptBytes = mKept != nullptr ? bytes : 0;
            if (mKept == nullptr) {
                // Nothing to compare with: all of it, and all of it next time.
                out.push_back({0, 0, picture.width, picture.height});
                return;
            }
        }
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
        if (bandTop >= 0 && y / kBandRows != bandTop / kBandRows) {
            EndBand(bandTop, bandBottom, out);
            bandTop = -1;
        }
        uint8_t* kept = Kept() + static_cast<size_t>(y) * rowBytes + offset;
        const uint8_t* now = picture.bits + static_cast<ptrdiff_t>(y) * picture.pitch + offset;
        if (std::memcmp(kept, now, length) == 0) {
            continue;
        }
        // The row's runs of differing chunks, joined across gaps below kJoinGap, into the
        // band's.
        mJoined.clear();
        size_t runStart = 0;
        size_t runEnd = 0;
        bool inRun = false;
        const auto endRun = [&] {
            std::memcpy(kept + runStart, now + runStart, runEnd - runStart);
            mJoined.push_back(
                {inside.left + static_cast<int32_t>(runStart / pixelBytes),
                 inside.left + static_cast<int32_t>((runEnd + pixelBytes - 1) / pixelBytes)});
        };
        for (size_t at = 0; at < length;) {
            if (at + 4 * kChunkBytes <= length && Same(kept + at, now + at, 4 * kChunkBytes)) {
                at += 4 * kChunkBytes;
                continue;
            }
            const size_t blockEnd = std::min(at + 4 * kChunkBytes, length);
            for (; at < blockEnd; at += kChunkBytes) {
                const size_t size = std::min(kChunkBytes, length - at);
                if (size == kChunkBytes ? Same(kept + at, now + at, kChunkBytes)
                                        : std::memcmp(kept + at, now + at, size) == 0) {
                    continue;
                }
                if (inRun && at >= runEnd + gapBytes) {
                    endRun();
                    inRun = false;
                }
                if (!inRun) {
                    runStart = at;
                    inRun = true;
                }
                runEnd = at + size;
            }
        }
        if (inRun) {
            endRun();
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
            if (!merged.empty() && next.left - merged.back().right < kJoinGap) {
                merged.back().right = std::max(merged.back().right, next.right);
            } else {
                merged.push_back(next);
            }
        }
        mBand.swap(merged);
        bandTop = bandTop < 0 ? y : bandTop;
        bandBottom = y + 1;
    }
    if (bandTop >= 0) {
        EndBand(bandTop, bandBottom, out);
    }
}

}  // namespace platform
