/*
 * Records each draw call of a frame as a step and compares two frames' steps to find the picture
 * areas that must be drawn again. A step holds a digest of the call and all its arguments, the box
 * of pixels the call may touch, and whether the call must be redrawn whole. Each draw method
 * builds a Digest and a box (grown for filtering, anti-aliasing or line clipping, cut to its clip
 * rectangle) and hands both to Add, which cuts the box to the picture. RecallBatch and EndBatch
 * bracket a run of calls so that a run keyed like one kept from the previous frame reuses its
 * steps. ChangedAreas matches two step lists in order with a bounded look-ahead and gathers the
 * unmatched steps' boxes into at most maxAreas disjoint rectangles.
 */
#include "graphics/DrawRecorder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "graphics/MemoryImage.h"
#include "graphics/TransformMapping.h"
#include "graphics/TriangleSetup.h"
#include "util/Matrix3x3.h"

namespace Vesk {

namespace {

// The call's value is the first word of every digest, so two different calls given the same
// arguments still get different keys. Numbering starts at 1.
enum class Call : uint64_t {
    kFillRect = 1,
    kClearRect,
    kLine,
    kLineAA,
    kCoverage,
    kBlt,
    kBltF,
    kRotated,
    kStretch,
    kMatrix,
    kTriangles,
    kMirror,
    kStretchMirror,
    kMany,
    kBatch,
};

// How far a call's pixels may reach past its geometry: filtering and anti-aliasing.
constexpr int32_t kTransformMargin = 2;
// The screen's own turning and stretching blits lay their geometry out on the clip, so a cut
// one may differ from the whole by a pixel.
constexpr bool kTransformsWhole = true;

// Saturating conversion for box edges: geometry far off the picture stays far off it.
int32_t ToEdge(double value) {
    // Clamping to plus or minus 2^30 keeps a huge or far-off coordinate from wrapping around when
    // it is cast to int32_t.
    constexpr double kLimit = 1 << 30;
    return static_cast<int32_t>(std::clamp(value, -kLimit, kLimit));
}

// Pixels of the box from (minX, minY) to (maxX, maxY), grown by the margin; the whole of
// `limit` when the geometry is not finite.
Rect BoxOf(double minX, double minY, double maxX, double maxY, int32_t margin, const Rect& limit) {
    // Only finite coordinates give a box; a NaN or infinite coordinate makes the call count as
    // touching its whole limit, usually the clip.
    if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) ||
        !std::isfinite(maxY)) {
        return limit;
    }
    const int32_t left = ToEdge(std::floor(minX)) - margin;
    const int32_t top = ToEdge(std::floor(minY)) - margin;
    // The +1 takes in the pixel at the rounded-up edge. For example, a line from (10.5, 20) to (3,
    // 20.2) with margin 1 gives left 2, top 19, right 13 and bottom 23, which is Rect(2, 19, 11,
    // 4) before it is cut to the limit.
    const int32_t right = ToEdge(std::ceil(maxX)) + margin + 1;
    const int32_t bottom = ToEdge(std::ceil(maxY)) + margin + 1;
    return Rect(left, top, right - left, bottom - top).Intersection(limit);
}

// Rectangles that only share an edge do not overlap here, because their intersection has zero
// width or height.
bool Overlap(const Rect& a, const Rect& b) {
    const Rect both = a.Intersection(b);
    return both.mWidth > 0 && both.mHeight > 0;
}

bool Empty(const Rect& rect) {
    return rect.mWidth <= 0 || rect.mHeight <= 0;
}

// Bounding box of both rectangles. An empty rectangle still stretches it to its own position, so
// callers leave empty ones out first.
Rect Union(const Rect& a, const Rect& b) {
    const int32_t left = std::min(a.mX, b.mX);
    const int32_t top = std::min(a.mY, b.mY);
    const int32_t right = std::max(a.mX + a.mWidth, b.mX + b.mWidth);
    const int32_t bottom = std::max(a.mY + a.mHeight, b.mY + b.mHeight);
    return Rect(left, top, right - left, bottom - top);
}

int64_t AreaOf(const Rect& rect) {
    return Empty(rect) ? 0 : int64_t{rect.mWidth} * rect.mHeight;
}

// The intersection must equal inner exactly, so an empty inner counts as held only if it matches
// its own clipped form.
bool Holds(const Rect& outer, const Rect& inner) {
    return inner.Intersection(outer) == inner;
}

// A few disjoint rectangles covering every rectangle added.
class AreaSet {
public:
    // The set never holds more than mMax rectangles, and no two of them overlap. A maxAreas of
    // zero is raised to one, which makes every change fall into one box.
    explicit AreaSet(size_t maxAreas) : mMax(std::max<size_t>(maxAreas, 1)) {}

    void Add(Rect rect) {
        if (Empty(rect)) {
            return;
        }
        // Inside an area (thousands of moving particles in one): that area alone takes it and
        // goes last, as the join below leaves it.
        for (size_t i = 0; i < mAreas.size(); ++i) {
            if (Holds(mAreas[i], rect)) {
                // No area changes size, so the areas stay disjoint.
                std::swap(mAreas[i], mAreas.back());
                return;
            }
        }
        // Whatever it overlaps joins it, and the joined box may overlap more.
        for (size_t i = 0; i < mAreas.size();) {
            if (Overlap(mAreas[i], rect)) {
                rect = Union(rect, mAreas[i]);
                mAreas[i] = mAreas.back();
                mAreas.pop_back();
                // The search starts again from the first area because the grown box may now
                // overlap areas already passed. Touching areas are kept apart.
                i = 0;
            } else {
                ++i;
            }
        }
        mAreas.push_back(rect);
        if (mAreas.size() > mMax) {
            // Only one area too many can exist at this point. The join removes two areas and adds
            // one back, so the limit holds again without a second join.
            JoinCheapestPair();
        }
    }

    // Grows an area that takes part of `rect` to take it whole; true when one grew.
    bool Swallow(const Rect& rect) {
        for (size_t i = 0; i < mAreas.size(); ++i) {
            // Only an area that takes part of rect but not all of it grows. An area that already
            // holds rect, or one that misses it, stays as it is.
            if (Overlap(mAreas[i], rect) && !Holds(mAreas[i], rect)) {
                const Rect grown = Union(mAreas[i], rect);
                mAreas[i] = mAreas.back();
                mAreas.pop_back();
                // Re-adding the grown box merges any other area it now overlaps, which keeps the
                // areas disjoint.
                Add(grown);
                return true;
            }
        }
        return false;
    }

    // Moves the areas out, which leaves the set empty.
    std::vector<Rect> Take() { return std::move(mAreas); }
    const std::vector<Rect>& Areas() const { return mAreas; }

private:
    // Finds the pair whose bounding box adds the fewest pixels that neither area covered. For
    // example, (0,0,10,10) and (10,0,10,10) join into a 20x10 box with a growth of 0. On a tie,
    // the first pair found is kept.
    void JoinCheapestPair() {
        size_t bestA = 0;
        size_t bestB = 1;
        int64_t bestGrowth = std::numeric_limits<int64_t>::max();
        for (size_t a = 0; a < mAreas.size(); ++a) {
            for (size_t b = a + 1; b < mAreas.size(); ++b) {
                const int64_t growth =
                    AreaOf(Union(mAreas[a], mAreas[b])) - AreaOf(mAreas[a]) - AreaOf(mAreas[b]);
                if (growth < bestGrowth) {
                    bestGrowth = growth;
                    bestA = a;
                    bestB = b;
                }
            }
        }
        const Rect joined = Union(mAreas[bestA], mAreas[bestB]);
        // bestB is always greater than bestA, so erasing it first leaves bestA's index valid.
        mAreas.erase(mAreas.begin() + static_cast<std::ptrdiff_t>(bestB));
        mAreas.erase(mAreas.begin() + static_cast<std::ptrdiff_t>(bestA));
        Add(joined);
    }

    size_t mMax;
    std::vector<Rect> mAreas;
};

// The largest side of a step that a batch of blits is cut into.
constexpr int32_t kManyStepSide = 64;

// How far ahead the comparison looks for a call drawn again after others were added or
// dropped before it.
constexpr size_t kResyncWindow = 48;

// The keys of one recording in a bit set: a key whose bit is clear is not in it, so the
// look-ahead for it is skipped (moving particles differ from every call of the other frame).
class KeyFilter {
public:
    // This sets one bit per key. Two keys that share their top 18 bits share a bit, so MayHold can
    // say yes for a key that is absent but never no for one that is present.
    explicit KeyFilter(const std::vector<DrawRecorder::Step>& steps) {
        for (const DrawRecorder::Step& step : steps) {
            const uint64_t bit = Bit(step.mKey);
            mWords[bit >> 6] |= uint64_t{1} << (bit & 63);
        }
    }
    bool MayHold(uint64_t key) const {
        const uint64_t bit = Bit(key);
        return (mWords[bit >> 6] >> (bit & 63) & 1) != 0;
    }

private:
    static constexpr int kBits = 18;
    // Keys are digests already: their top bits are as good as any.
    static uint64_t Bit(uint64_t key) { return key >> (64 - kBits); }
    // 2^18 bits in 4096 words, which is 32 KiB per filter.
    std::array<uint64_t, (size_t{1} << kBits) / 64> mWords{};
};

}  // namespace

class DrawRecorder::Digest {
public:
    // Every digest starts from the same seed followed by the call's number.
    explicit Digest(Call call) { Add(static_cast<uint64_t>(call)); }

    void Add(uint64_t value) {
        mHash = (std::rotl(mHash ^ (value * 0x9E3779B97F4A7C15ull), 29)) * 0xBF58476D1CE4E5B9ull;
    }
    // A negative value goes through uint32_t, so it is zero-extended rather than sign-extended.
    // For example, -1 hashes as 0xFFFFFFFF.
    void Add(int32_t value) { Add(static_cast<uint64_t>(static_cast<uint32_t>(value))); }
    void Add(float value) { Add(uint64_t{std::bit_cast<uint32_t>(value)}); }
    void Add(double value) { Add(std::bit_cast<uint64_t>(value)); }
    void Add(const Rect& rect) {
        Add(rect.mX);
        Add(rect.mY);
        Add(rect.mWidth);
        Add(rect.mHeight);
    }
    void Add(const Color& color) {
        Add(color.mRed);
        Add(color.mGreen);
        Add(color.mBlue);
        Add(color.mAlpha);
    }
    // Bytes are hashed eight at a time. The rest of the bytes are zero-padded into one last word,
    // and the count is mixed into its top byte. For example, 11 bytes give one full word and then
    // 3 bytes XORed with 3<<56, so buffers that differ only by trailing zeros still get different
    // digests.
    void AddBytes(const uint8_t* bytes, size_t count) {
        uint64_t word = 0;
        for (; count >= 8; count -= 8, bytes += 8) {
            std::memcpy(&word, bytes, 8);
            Add(word);
        }
        word = 0;
        std::memcpy(&word, bytes, count);
        Add(word ^ (uint64_t{count} << 56));
    }
    // Zero is kept for calls that never match.
    uint64_t Value() const { return mHash == 0 ? 1 : mHash; }

private:
    // The seed is a fixed nonzero constant, so two recordings of the same calls always give the
    // same keys.
    uint64_t mHash = 0x243F6A8885A308D3ull;
};

DrawRecorder::DrawRecorder(int32_t width, int32_t height) {
    // A negative size becomes zero. Every step is then cut to an empty picture and dropped.
    mWidth = std::max(width, 0);
    mHeight = std::max(height, 0);
}

void DrawRecorder::Add(const Digest& digest, const Rect& bounds, bool whole) {
    // A call whose box misses the picture leaves no step at all, so it can never count as a
    // change.
    const Rect inside = bounds.Intersection(Rect(0, 0, mWidth, mHeight));
    if (Empty(inside)) {
        return;
    }
    mSteps.push_back(Step{digest.Value(), inside, whole});
}

// A picture is known by its serial and size. A memory image also adds its change count and
// transparency flags, so editing its pixels changes every key that draws it. A null picture adds a
// single zero.
void DrawRecorder::AddSource(Digest& digest, Image* image) {
    if (image == nullptr) {
        digest.Add(uint64_t{0});
        return;
    }
    digest.Add(image->mSerial);
    digest.Add(image->mWidth);
    digest.Add(image->mHeight);
    if (const MemoryImage* memory = image->AsMemoryImage()) {
        digest.Add(memory->mChangeCount);
        digest.Add(int32_t{memory->mHasTrans} | (int32_t{memory->mHasAlpha} << 1));
    }
}

void DrawRecorder::FillRect(const Rect& rect, const Color& color, DrawMode drawMode) {
    Digest digest(Call::kFillRect);
    digest.Add(rect);
    digest.Add(color);
    digest.Add(drawMode);
    Add(digest, rect, false);
}

void DrawRecorder::ClearRect(const Rect& rect) {
    Digest digest(Call::kClearRect);
    digest.Add(rect);
    Add(digest, rect, false);
}

void DrawRecorder::DrawLine(double startX, double startY, double endX, double endY,
                            const Color& color, DrawMode drawMode) {
    Digest digest(Call::kLine);
    for (const double value : {startX, startY, endX, endY}) {
        digest.Add(value);
    }
    digest.Add(color);
    digest.Add(drawMode);
    // The context cuts a line to its clip by moving its ends, which may move its pixels.
    Add(digest,
        BoxOf(std::min(startX, endX), std::min(startY, endY), std::max(startX, endX),
              std::max(startY, endY), 1, Rect(0, 0, mWidth, mHeight)),
        true);
}

void DrawRecorder::DrawLineAA(double startX, double startY, double endX, double endY,
                              const Color& color, DrawMode drawMode) {
    Digest digest(Call::kLineAA);
    for (const double value : {startX, startY, endX, endY}) {
        digest.Add(value);
    }
    digest.Add(color);
    digest.Add(drawMode);
    Add(digest,
        BoxOf(std::min(startX, endX), std::min(startY, endY), std::max(startX, endX),
              std::max(startY, endY), kTransformMargin, Rect(0, 0, mWidth, mHeight)),
        true);
}

void DrawRecorder::FillScanLinesWithCoverage(Span* spans, int32_t spanCount, const Color& color,
                                             DrawMode drawMode, const uint8_t* coverage,
                                             int32_t coverX, int32_t coverY, int32_t coverWidth,
                                             int32_t coverHeight) {
    Digest digest(Call::kCoverage);
    digest.Add(color);
    digest.Add(drawMode);
    digest.Add(Rect(coverX, coverY, coverWidth, coverHeight));
    // Spans with no width leave the box unchanged. If every span is empty, the box stays empty and
    // Add drops the step, though the digest was built.
    Rect bounds;
    for (int32_t i = 0; i < spanCount; ++i) {
        const Span& span = spans[i];
        digest.Add(span.mX);
        digest.Add(span.mY);
        digest.Add(span.mWidth);
        const Rect row(span.mX, span.mY, span.mWidth, 1);
        if (!Empty(row)) {
            bounds = Empty(bounds) ? row : Union(bounds, row);
        }
    }
    // Coverage bytes are hashed only when a buffer is given with a positive size, coverWidth times
    // coverHeight bytes.
    if (coverage != nullptr && coverWidth > 0 && coverHeight > 0) {
        digest.AddBytes(coverage,
                        static_cast<size_t>(coverWidth) * static_cast<size_t>(coverHeight));
    }
    Add(digest, bounds, true);
}

void DrawRecorder::Blt(Image* image, int32_t x, int32_t y, const Rect& srcRect, const Color& color,
                       DrawMode drawMode) {
    AddPlaced(static_cast<uint64_t>(Call::kBlt), image, x, y, srcRect, color, drawMode);
}

void DrawRecorder::BltMany(std::span<const PlacedBlit> blits, DrawMode drawMode) {
    // The pictures' digests, kept for the few a batch takes turns with.
    constexpr size_t kKept = 4;
    // A small ring of the last four pictures and their source digests. It spares rehashing a
    // picture that a batch uses over and over. A slot whose digest is zero is unused, because
    // Value never returns zero.
    std::array<std::pair<Image*, uint64_t>, kKept> kept{};
    size_t next = 0;
    // Packs two 32-bit values into one word, so each blit takes five Add calls instead of ten.
    const auto pair = [](int32_t a, int32_t b) {
        return (uint64_t{static_cast<uint32_t>(a)} << 32) | static_cast<uint32_t>(b);
    };
    // A batch spread wide (a firework's trail, a burst) is kept as steps of neighbouring blits,
    // so that a part that moved is drawn again without the rest.
    Digest digest(Call::kMany);
    digest.Add(drawMode);
    Rect bounds;
    for (const PlacedBlit& blit : blits) {
        const Rect placed(blit.mX, blit.mY, blit.mSrcRect.mWidth, blit.mSrcRect.mHeight);
        if (!Empty(placed) && !Empty(bounds)) {
            const Rect joined = Union(bounds, placed);
            // Before a blit would stretch the current step past 64 pixels in either direction, the
            // current step is closed and a new one begins. For example, blits at x 0 and x 60,
            // each 16 wide, join to a width of 76, so the first blit becomes a step of its own. A
            // blit of zero size never closes a step.
            if (joined.mWidth > kManyStepSide || joined.mHeight > kManyStepSide) {
                Add(digest, bounds, false);
                digest = Digest(Call::kMany);
                digest.Add(drawMode);
                bounds = Rect();
            }
        }
        uint64_t source = 0;
        const auto* found = std::find_if(kept.begin(), kept.end(), [&](const auto& entry) {
            return entry.first == blit.mImage && entry.second != 0;
        });
        if (found != kept.end()) {
            source = found->second;
        } else {
            Digest picture(Call::kMany);
            AddSource(picture, blit.mImage);
            source = picture.Value();
            // When all four slots are full, the oldest entry is overwritten.
            kept[next] = {blit.mImage, source};
            next = (next + 1) % kKept;
        }
        digest.Add(source);
        digest.Add(pair(blit.mX, blit.mY));
        digest.Add(pair(blit.mSrcRect.mX, blit.mSrcRect.mY));
        digest.Add(pair(blit.mSrcRect.mWidth, blit.mSrcRect.mHeight));
        digest.Add(pair(blit.mColor.mRed, blit.mColor.mGreen));
        digest.Add(pair(blit.mColor.mBlue, blit.mColor.mAlpha));
        if (!Empty(placed)) {
            bounds = Empty(bounds) ? placed : Union(bounds, placed);
        }
    }
    // The last step of the batch is added even when it is the only one.
    Add(digest, bounds, false);
}

// The key covers the picture size, because kept steps were cut to it, along with the caller's
// words and each picture's identity. A match appends the kept steps, returns true and leaves
// nothing for EndBatch to do. Otherwise the method returns false and remembers where the caller's
// own steps begin.
bool DrawRecorder::RecallBatch(std::span<const uint64_t> words, std::span<Image* const> pictures) {
    Digest digest(Call::kBatch);
    digest.Add(mWidth);
    digest.Add(mHeight);
    for (const uint64_t word : words) {
        digest.Add(word);
    }
    for (Image* picture : pictures) {
        AddSource(digest, picture);
    }
    const uint64_t key = digest.Value();
    const auto found = std::find_if(mLastBatches.begin(), mLastBatches.end(),
                                    [&](const KeptBatch& batch) { return batch.mKey == key; });
    if (found != mLastBatches.end()) {
        mSteps.insert(mSteps.end(), found->mSteps.begin(), found->mSteps.end());
        // The kept batch is moved out of mLastBatches, so a second batch with the same key in this
        // frame records itself rather than reusing the same steps twice.
        mNextBatches.push_back(std::move(*found));
        mLastBatches.erase(found);
        mBatchKey = 0;
        return true;
    }
    mBatchKey = key;
    mBatchStart = mSteps.size();
    return false;
}

void DrawRecorder::EndBatch() {
    // A zero mBatchKey means that no batch is open or that the last one was recalled. Value never
    // yields zero, so zero cannot be a real key.
    if (mBatchKey == 0) {
        return;
    }
    // This copies the steps recorded since RecallBatch, so a later frame with the same key can
    // reuse them.
    mNextBatches.push_back(KeptBatch{
        mBatchKey, std::vector<Step>(mSteps.begin() + static_cast<std::ptrdiff_t>(mBatchStart),
                                     mSteps.end())});
    mBatchKey = 0;
}

void DrawRecorder::StillPartEnds() {
    // mStillSteps is set to the current step count unless it is already set, so later calls in the
    // same recording leave it as it is.
    if (!mStillSteps) {
        mStillSteps = mSteps.size();
    }
}

void DrawRecorder::BltMirror(Image* image, int32_t x, int32_t y, const Rect& srcRect,
                             const Color& color, DrawMode drawMode) {
    AddPlaced(static_cast<uint64_t>(Call::kMirror), image, x, y, srcRect, color, drawMode);
}

void DrawRecorder::AddPlaced(uint64_t call, Image* image, int32_t x, int32_t y, const Rect& srcRect,
                             const Color& color, DrawMode drawMode) {
    Digest digest(static_cast<Call>(call));
    AddSource(digest, image);
    digest.Add(x);
    digest.Add(y);
    digest.Add(srcRect);
    digest.Add(color);
    digest.Add(drawMode);
    // The box is the destination at (x, y) with the source's size. Such a call is not flagged
    // whole.
    Add(digest, Rect(x, y, srcRect.mWidth, srcRect.mHeight), false);
}

void DrawRecorder::BltF(Image* image, float x, float y, const Rect& srcRect, const Rect& clipRect,
                        const Color& color, DrawMode drawMode) {
    Digest digest(Call::kBltF);
    AddSource(digest, image);
    digest.Add(x);
    digest.Add(y);
    digest.Add(srcRect);
    digest.Add(clipRect);
    digest.Add(color);
    digest.Add(drawMode);
    // The box is cut to the clip rectangle here and to the picture in Add.
    Add(digest,
        BoxOf(x, y, static_cast<double>(x) + srcRect.mWidth,
              static_cast<double>(y) + srcRect.mHeight, kTransformMargin, clipRect),
        kTransformsWhole);
}

void DrawRecorder::BltRotated(Image* image, float x, float y, const Rect& srcRect,
                              const Rect& clipRect, const Color& color, DrawMode drawMode,
                              double angle, float centerX, float centerY) {
    Digest digest(Call::kRotated);
    AddSource(digest, image);
    digest.Add(x);
    digest.Add(y);
    digest.Add(srcRect);
    digest.Add(clipRect);
    digest.Add(color);
    digest.Add(drawMode);
    digest.Add(angle);
    digest.Add(centerX);
    digest.Add(centerY);
    const FRect box =
        RotatedBlitBox(x, y, srcRect.mWidth, srcRect.mHeight, angle, centerX, centerY);
    // A rotated box with no area makes the whole clip rectangle count as touched.
    const Rect bounds = box.mWidth > 0 && box.mHeight > 0
                            ? BoxOf(box.mX, box.mY, box.mX + box.mWidth, box.mY + box.mHeight,
                                    kTransformMargin, clipRect)
                            : clipRect;
    Add(digest, bounds, kTransformsWhole);
}

void DrawRecorder::StretchBlt(Image* image, const Rect& destRect, const Rect& srcRect,
                              const Rect& clipRect, const Color& color, DrawMode drawMode,
                              bool fastStretch) {
    AddStretched(static_cast<uint64_t>(Call::kStretch), image, destRect, srcRect, clipRect, color,
                 drawMode, fastStretch);
}

void DrawRecorder::StretchBltMirror(Image* image, const Rect& destRect, const Rect& srcRect,
                                    const Rect& clipRect, const Color& color, DrawMode drawMode,
                                    bool fastStretch) {
    AddStretched(static_cast<uint64_t>(Call::kStretchMirror), image, destRect, srcRect, clipRect,
                 color, drawMode, fastStretch);
}

void DrawRecorder::AddStretched(uint64_t call, Image* image, const Rect& destRect,
                                const Rect& srcRect, const Rect& clipRect, const Color& color,
                                DrawMode drawMode, bool fastStretch) {
    Digest digest(static_cast<Call>(call));
    AddSource(digest, image);
    digest.Add(destRect);
    digest.Add(srcRect);
    digest.Add(clipRect);
    digest.Add(color);
    digest.Add(drawMode);
    digest.Add(int32_t{fastStretch});
    // The margin of 1 covers the rounding at the stretched edges.
    Add(digest,
        BoxOf(destRect.mX, destRect.mY, static_cast<double>(destRect.mX) + destRect.mWidth,
              static_cast<double>(destRect.mY) + destRect.mHeight, 1, clipRect),
        kTransformsWhole);
}

void DrawRecorder::BltMatrix(Image* image, float x, float y, const Matrix3x3& matrix,
                             const Rect& clipRect, const Color& color, DrawMode drawMode,
                             const Rect& srcRect, bool blend) {
    Digest digest(Call::kMatrix);
    AddSource(digest, image);
    digest.Add(x);
    digest.Add(y);
    for (const auto& row : matrix.m) {
        for (const float value : row) {
            digest.Add(value);
        }
    }
    digest.Add(clipRect);
    digest.Add(color);
    digest.Add(drawMode);
    digest.Add(srcRect);
    digest.Add(int32_t{blend});
    TexelVertex quad[4];
    // The step's box is the bounding box of the four corners the matrix maps the source rectangle
    // to.
    MatrixBlitQuad(matrix, x, y, srcRect, quad);
    double minX = quad[0].mX;
    double maxX = quad[0].mX;
    double minY = quad[0].mY;
    double maxY = quad[0].mY;
    for (const TexelVertex& corner : quad) {
        minX = std::min(minX, corner.mX);
        maxX = std::max(maxX, corner.mX);
        minY = std::min(minY, corner.mY);
        maxY = std::max(maxY, corner.mY);
    }
    Add(digest, BoxOf(minX, minY, maxX, maxY, kTransformMargin, clipRect), kTransformsWhole);
}

void DrawRecorder::BltTrianglesTex(Image* texture, const TriVertex (*triangles)[3],
                                   int32_t triangleCount, const Rect& clipRect, const Color& color,
                                   DrawMode drawMode, float tx, float ty, bool blend) {
    Digest digest(Call::kTriangles);
    AddSource(digest, texture);
    digest.Add(clipRect);
    digest.Add(color);
    digest.Add(drawMode);
    digest.Add(tx);
    digest.Add(ty);
    digest.Add(int32_t{blend});
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    for (int32_t i = 0; i < triangleCount; ++i) {
        for (const TriVertex& vertex : triangles[i]) {
            digest.Add(vertex.x);
            digest.Add(vertex.y);
            digest.Add(vertex.u);
            digest.Add(vertex.v);
            digest.Add(uint64_t{vertex.color});
            // Vertices are counted at their drawn place, offset by (tx, ty).
            minX = std::min(minX, static_cast<double>(vertex.x) + tx);
            maxX = std::max(maxX, static_cast<double>(vertex.x) + tx);
            minY = std::min(minY, static_cast<double>(vertex.y) + ty);
            maxY = std::max(maxY, static_cast<double>(vertex.y) + ty);
        }
    }
    // With no triangles, the infinite start values would remain, so no step is recorded.
    if (triangleCount > 0) {
        Add(digest, BoxOf(minX, minY, maxX, maxY, kTransformMargin, clipRect), kTransformsWhole);
    }
}

// Compares two recordings in call order and returns disjoint rectangles, cut to within and at most
// maxAreas of them, that cover every call drawn in only one of the two. A step with key zero never
// matches, so it always counts as changed.
std::vector<Rect> DrawRecorder::ChangedAreas(const std::vector<Step>& before,
                                             const std::vector<Step>& after, const Rect& within,
                                             size_t maxAreas) {
    AreaSet areas(maxAreas);
    auto changed = [&](const Step& step) { areas.Add(step.mBounds.Intersection(within)); };
    auto same = [](const Step& a, const Step& b) { return a.mKey == b.mKey && a.mKey != 0; };

    // The calls both draw, in the same order, leave their pixels as they were; every other
    // call's pixels are drawn again.
    const auto beforeKeys = std::make_unique<KeyFilter>(before);
    const auto afterKeys = std::make_unique<KeyFilter>(after);
    size_t i = 0;
    size_t j = 0;
    while (i < before.size() && j < after.size()) {
        if (same(before[i], after[j])) {
            ++i;
            ++j;
            continue;
        }
        size_t skipped = 0;
        bool dropped = false;
        // The look-ahead runs only when the key of one side may occur in the other recording.
        const bool look = afterKeys->MayHold(before[i].mKey) || beforeKeys->MayHold(after[j].mKey);
        // At each distance, an insertion in after is tried before a drop from before. For example,
        // with before A B C and after A X B C, at B against X the search finds B one step further
        // on in after, so only X's box is marked.
        for (size_t d = 1; look && d <= kResyncWindow; ++d) {
            if (j + d < after.size() && same(before[i], after[j + d])) {
                skipped = d;
                break;
            }
            if (i + d < before.size() && same(before[i + d], after[j])) {
                skipped = d;
                dropped = true;
                break;
            }
        }
        // With no match within 48 steps, both current calls count as changed and the comparison
        // moves on one step on each side.
        if (skipped == 0) {
            changed(before[i++]);
            changed(after[j++]);
        } else if (dropped) {
            for (size_t k = 0; k < skipped; ++k) {
                changed(before[i++]);
            }
        } else {
            for (size_t k = 0; k < skipped; ++k) {
                changed(after[j++]);
            }
        }
    }
    // Calls left over at the end of either list have no partner, so they all count as changed.
    for (; i < before.size(); ++i) {
        changed(before[i]);
    }
    for (; j < after.size(); ++j) {
        changed(after[j]);
    }

    // A call that must be drawn whole is taken whole by any area it reaches into.
    for (bool grew = true; grew && !areas.Areas().empty();) {
        grew = false;
        for (const Step& step : after) {
            if (step.mWhole && areas.Swallow(step.mBounds.Intersection(within))) {
                grew = true;
            }
        }
    }
    return areas.Take();
}

}  // namespace Vesk
