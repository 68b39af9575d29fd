/*
 * Scales a picture into a fitted area by bilinear filtering, writing 32-bit pixels or, through
 * PutRow, narrowed or widened ones. Prepare turns the fit into per-column and per-row samples (two
 * source pixels and a weight from 0 to 255), plus tables mapping source columns to area columns.
 * FilterRow filters one source row across, ScaledRow and ChangedRow cache two filtered rows in
 * slots, and MixRows blends an upper and a lower row. ScaleInto redraws a whole rectangle of the
 * area. ScaleChangesInto keeps a copy of the picture shown, finds changed runs (FindChanges),
 * rescales only the area columns reading them (ScaleChangedSpans) and reports the rectangles
 * written.
 */
#include "platform/PictureScaler.h"

#include <algorithm>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "platform/ChangedRuns.h"

namespace platform {

namespace {

// Every output pixel gets its top byte set by OR, whatever the source's top byte was.
constexpr uint32_t kAlpha = 0xFF000000u;
// Areas of this many pixels or more are written past the caches.
constexpr int64_t kStreamedPixels = 256 * 1024;
// Pixels of 32 bits in a cache line.
constexpr int32_t kLinePixels = 16;
// Changed runs of a picture row with one clean 16-byte chunk between them are one.
constexpr size_t kRunGapBytes = 32;
// The rectangles sent to the desktop: bands of this many area rows, runs joined across gaps
// below kWrittenGap; beyond kMaxWritten of them, one rectangle around them all.
constexpr int32_t kBandRows = 16;
constexpr int32_t kWrittenGap = 32;
constexpr size_t kMaxWritten = 256;

// (256 - weight) of a and weight of b, per channel, truncated; weight 0 to 255.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t weight) {
    // Red and blue share one multiply in their 0xFF00FF lanes while green goes alone; each
    // product, at most 255 × 256, stays below the next lane. Example: red 200 in a, red 100 in b,
    // weight 64 gives (200 × 192 + 100 × 64) >> 8 = 175.
    const uint32_t keep = 256 - weight;
    const uint32_t rb = ((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight) >> 8;
    const uint32_t g = ((a & 0x00FF00u) * keep + (b & 0x00FF00u) * weight) >> 8;
    return kAlpha | (rb & 0xFF00FFu) | (g & 0x00FF00u);
}

#if defined(__SSE2__)

// Mix on 16-bit lanes: (a << 8) + (b - a) * w is a * (256 - w) + b * w, which lies in 0 to
// 65280, so the lanes' wrapping sums give it exactly.
inline __m128i Lerp(__m128i a, __m128i b, __m128i weight) {
    // Same numbers as Mix: a 200, b 100, weight 64 gives 51200 + (-100 × 64) = 44800; the logical
    // shift gives 175.
    return _mm_srli_epi16(
        _mm_add_epi16(_mm_slli_epi16(a, 8), _mm_mullo_epi16(_mm_sub_epi16(b, a), weight)), 8);
}

// The pixel at `at` and its right neighbour in the low half.
inline __m128i LoadPair(const uint32_t* at) {
    // Loads 8 bytes and zeroes the upper 64 bits.
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
}

__attribute__((target("avx2"))) inline __m256i Lerp256(__m256i a, __m256i b, __m256i weight) {
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_slli_epi16(a, 8),
                                              _mm256_mullo_epi16(_mm256_sub_epi16(b, a), weight)),
                             8);
}

__attribute__((target("avx2"))) inline __m256i MixEight(const uint32_t* upper,
                                                        const uint32_t* lower, __m256i weight) {
    // Unpacking with zero widens bytes to 16-bit lanes within each 128-bit half. Packing low and
    // high back restores each half's byte order, so the eight results land where their pixels were
    // loaded.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper));
    const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower));
    const __m256i low =
        Lerp256(_mm256_unpacklo_epi8(u, zero), _mm256_unpacklo_epi8(l, zero), weight);
    const __m256i high =
        Lerp256(_mm256_unpackhi_epi8(u, zero), _mm256_unpackhi_epi8(l, zero), weight);
    return _mm256_or_si256(_mm256_packus_epi16(low, high),
                           _mm256_set1_epi32(static_cast<int32_t>(kAlpha)));
}

// MixRows eight pixels a step; returns how many it did. With `stream`, the row goes past the
// caches: a large area's lines are not read in before they are written, and the desktop reads
// them next.
__attribute__((target("avx2"))) int32_t MixRowsAvx2(const uint32_t* upper, const uint32_t* lower,
                                                    uint32_t weight, int32_t count, uint32_t* out,
                                                    bool stream) {
    const __m256i w = _mm256_set1_epi16(static_cast<int16_t>(weight));
    int32_t x = 0;
    const auto address = reinterpret_cast<uintptr_t>(out);
    // Streams only with at least 16 pixels and a destination aligned to 4 bytes, so stepping by
    // whole pixels can reach a 32-byte boundary.
    if (stream && count >= 16 && address % 4 == 0) {
        // The first pixels to a 32-byte line half, then whole halves past the caches.
        const auto head = static_cast<int32_t>(((32 - address % 32) % 32) / 4);
        if (head > 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), MixEight(upper, lower, w));
        }
        for (x = head; x + 8 <= count; x += 8) {
            _mm256_stream_si256(reinterpret_cast<__m256i*>(out + x),
                                MixEight(upper + x, lower + x, w));
        }
        // The pixels past the last multiple of 8 are left to MixRows' SSE2 and scalar loops.
        return x;
    }
    for (; x + 8 <= count; x += 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), MixEight(upper + x, lower + x, w));
    }
    return x;
}

// Groups [0, count) into out, eight columns each: those shuffled and readable to their
// first + 8 through two vectors, the rest left to `others`.
template <typename Others>
__attribute__((target("avx2"))) void FilterGroupsAvx2(const uint32_t* source, int32_t readable,
                                                      const PictureScaler::ColumnGroup* groups,
                                                      int32_t count, uint32_t* out,
                                                      const Others& others) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alpha = _mm256_set1_epi32(static_cast<int32_t>(kAlpha));
    for (int32_t g = 0; g < count; ++g) {
        const PictureScaler::ColumnGroup& group = groups[g];
        // Done here only when the group's eight first pixels lie within 8 of one another
        // (shuffled), and when both 8-pixel loads, at first and at first + 1, stay readable, which
        // needs first + 9. Otherwise `others` filters the group one column at a time.
        if (!group.shuffled || group.first + 9 > readable) {
            others(g);
            continue;
        }
        // offsets[k] picks column k's left pixel from the eight loaded; the same offsets applied
        // to the load from first + 1 pick each right pixel.
        const __m256i offsets = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group.offsets));
        const uint32_t* at = source + group.first;
        const __m256i left = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), offsets);
        const __m256i right = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1)), offsets);
        // Unpacking works within each half: the low unpack holds columns 0, 1 and 4, 5.
        const __m256i low =
            Lerp256(_mm256_unpacklo_epi8(left, zero), _mm256_unpacklo_epi8(right, zero),
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group.lowWeights)));
        const __m256i high =
            Lerp256(_mm256_unpackhi_epi8(left, zero), _mm256_unpackhi_epi8(right, zero),
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group.highWeights)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + static_cast<ptrdiff_t>(g) * 8),
                            _mm256_or_si256(_mm256_packus_epi16(low, high), alpha));
    }
}

// Asked once; the answer is kept in a function-local static.
bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

#endif

// Area columns of one source row: column i mixes source[first[i]] and source[first[i] + 1]
// by weights[i]; both must be readable.
void FilterColumns(const uint32_t* source, const int32_t* first, const uint64_t* weights,
                   int32_t count, uint32_t* out) {
    int32_t x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(kAlpha));
    for (; x + 4 <= count; x += 4) {
        // Pairs of columns 0 and 1, 2 and 3, sorted into the left pixels and the right ones.
        const __m128 pairs01 = _mm_castsi128_ps(
            _mm_unpacklo_epi64(LoadPair(source + first[x]), LoadPair(source + first[x + 1])));
        const __m128 pairs23 = _mm_castsi128_ps(
            _mm_unpacklo_epi64(LoadPair(source + first[x + 2]), LoadPair(source + first[x + 3])));
        // Shuffle 0x88 takes elements 0 and 2 of each vector (the left pixels of columns 0 to 3,
        // in order); 0xDD takes 1 and 3, the right pixels.
        const __m128i left = _mm_castps_si128(_mm_shuffle_ps(pairs01, pairs23, 0x88));
        const __m128i right = _mm_castps_si128(_mm_shuffle_ps(pairs01, pairs23, 0xDD));
        // Each weights entry repeats the weight in four 16-bit lanes (Prepare multiplies by
        // 0x0001000100010001), so two entries cover the eight lanes of two unpacked pixels.
        const __m128i w01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + x));
        const __m128i w23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + x + 2));
        const __m128i low =
            Lerp(_mm_unpacklo_epi8(left, zero), _mm_unpacklo_epi8(right, zero), w01);
        const __m128i high =
            Lerp(_mm_unpackhi_epi8(left, zero), _mm_unpackhi_epi8(right, zero), w23);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_or_si128(_mm_packus_epi16(low, high), alpha));
    }
#endif
    for (; x < count; ++x) {
        const uint32_t* at = source + first[x];
        // The & 0xFFFF takes one lane's copy of the repeated weight.
        out[x] = Mix(at[0], at[1], static_cast<uint32_t>(weights[x] & 0xFFFF));
    }
}

// Two filtered rows mixed down by weight (0 to 255); `stream` as MixRowsAvx2 takes it.
void MixRows(const uint32_t* upper, const uint32_t* lower, uint32_t weight, int32_t count,
             uint32_t* out, bool stream) {
    int32_t x = 0;
#if defined(__SSE2__)
    // AVX2 does eight pixels at a time when the processor has it, SSE2 goes on four at a time from
    // where that stopped, and the scalar loop finishes the row; only the AVX2 part ever streams.
    if (HasAvx2()) {
        x = MixRowsAvx2(upper, lower, weight, count, out, stream);
    }
    const __m128i w = _mm_set1_epi16(static_cast<int16_t>(weight));
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(kAlpha));
    for (; x + 4 <= count; x += 4) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + x));
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + x));
        const __m128i low = Lerp(_mm_unpacklo_epi8(u, zero), _mm_unpacklo_epi8(l, zero), w);
        const __m128i high = Lerp(_mm_unpackhi_epi8(u, zero), _mm_unpackhi_epi8(l, zero), w);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_or_si128(_mm_packus_epi16(low, high), alpha));
    }
#endif
    for (; x < count; ++x) {
        out[x] = Mix(upper[x], lower[x], weight);
    }
}

}  // namespace

void PictureScaler::MakeSamples(int32_t shown, int32_t source, std::vector<Sample>& out) {
    out.resize(static_cast<size_t>(shown));
    for (int32_t i = 0; i < shown; ++i) {
        // In 1/256 pixels: ((2i + 1) * source * 256) / (2 * shown) - 128.
        const int64_t at = (int64_t{2} * i + 1) * source * 256 / (int64_t{2} * shown) - 128;
        Sample& sample = out[static_cast<size_t>(i)];
        if (at <= 0) {
            sample = {0, 0, 0};
        } else {
            const int32_t first = static_cast<int32_t>(at >> 8);
            // At or past the last source pixel there is no right neighbour: the last pixel alone
            // at weight 0, so no sample reads past the row.
            if (first >= source - 1) {
                sample = {source - 1, source - 1, 0};
            } else {
                sample = {first, first + 1, static_cast<uint32_t>(at & 255)};
            }
        }
    }
}

// Gives the samples [begin, end) that read any source pixel in [low, high). begin is the first
// sample whose highest pixel read (second when weighted, else first) reaches low; end is the first
// whose first pixel reaches high.
void PictureScaler::SamplesReading(const std::vector<Sample>& samples, int32_t low, int32_t high,
                                   int32_t& begin, int32_t& end) {
    // The lowest and highest pixel a sample reads only grow along the samples.
    const auto first = std::partition_point(samples.begin(), samples.end(), [low](const Sample& s) {
        return (s.weight > 0 ? s.second : s.first) < low;
    });
    const auto last = std::partition_point(first, samples.end(),
                                           [high](const Sample& s) { return s.first < high; });
    begin = static_cast<int32_t>(first - samples.begin());
    end = static_cast<int32_t>(last - samples.begin());
}

void PictureScaler::Prepare(const PictureFit& fit) {
    // Every table built below depends only on the fit, so an unchanged fit keeps them all.
    if (fit == mFit) {
        return;
    }
    mFit = fit;
    MakeSamples(fit.width, fit.pictureWidth, mColumns);
    MakeSamples(fit.height, fit.pictureHeight, mRows);
    mColumnFirst.resize(mColumns.size());
    mColumnWeights.resize(mColumns.size());
    // Starts at width, meaning no edge column.
    mEdgeColumn = fit.width;
    for (size_t i = 0; i < mColumns.size(); ++i) {
        mColumnFirst[i] = mColumns[i].first;
        mColumnWeights[i] = mColumns[i].weight * 0x0001000100010001ull;
        if (mColumns[i].first + 1 >= fit.pictureWidth) {
            // Weight 0 from here on: the first source pixel alone.
            mEdgeColumn = std::min(mEdgeColumn, static_cast<int32_t>(i));
        }
    }
    mReadFrom.resize(static_cast<size_t>(fit.pictureWidth));
    mReadTo.resize(static_cast<size_t>(fit.pictureWidth));
    // For each source column c, the area columns whose samples read c; FindChanges uses these to
    // turn a changed source run into area columns.
    for (int32_t c = 0; c < fit.pictureWidth; ++c) {
        SamplesReading(mColumns, c, c + 1, mReadFrom[static_cast<size_t>(c)],
                       mReadTo[static_cast<size_t>(c)]);
    }
    // Only full groups of eight; the last width % 8 columns always go through FilterColumns.
    mGroups.assign(mColumns.size() / 8, ColumnGroup{});
    for (size_t g = 0; g < mGroups.size(); ++g) {
        ColumnGroup& group = mGroups[g];
        const Sample* columns = mColumns.data() + g * 8;
        group.first = columns[0].first;
        // Shuffled when the eighth column's first pixel is within 7 of the first column's, so one
        // 8-pixel load holds every left pixel, as in an upscale whose firsts run 10, 10, 11 up to
        // 13.
        group.shuffled = columns[7].first - group.first < 8;
        for (int k = 0; k < 8; ++k) {
            group.offsets[k] = std::min(columns[k].first - group.first, 7);
            // Columns 0, 1, 4, 5 in the low unpack, 2, 3, 6, 7 in the high one.
            uint16_t* lanes = (k & 2) == 0 ? group.lowWeights : group.highWeights;
            // Places the weight on the four lanes its pixel takes after unpacking: column 5 goes
            // to lanes 12 to 15 of lowWeights.
            const int slot = (k & 1) + (k >= 4 ? 2 : 0);
            std::fill_n(lanes + slot * 4, 4, static_cast<uint16_t>(columns[k].weight));
        }
    }
    // One element more than the row, so a converted row's edge columns have a right pixel to read,
    // which their weight of 0 ignores.
    mSourceRow.assign(static_cast<size_t>(fit.pictureWidth) + 1, 0);
    // Rows cached in the slots were filtered with the old tables.
    mScaledRow[0] = mScaledRow[1] = -1;
}

void PictureScaler::FilterColumnRange(const uint32_t* source, int32_t readable, int32_t left,
                                      int32_t right, uint32_t* out) const {
    const auto filter = [&](int32_t from, int32_t to) {
        FilterColumns(source, mColumnFirst.data() + from, mColumnWeights.data() + from, to - from,
                      out + (from - left));
    };
#if defined(__SSE2__)
    // Groups lying wholly inside [left, right): left 5 and right 30 give groups 1 and 2 (columns 8
    // to 23), while columns 5 to 7 and 24 to 29 are filtered singly.
    const int32_t groupsFrom = (left + 7) / 8;
    const int32_t groupsTo = right / 8;
    if (HasAvx2() && groupsFrom < groupsTo) {
        filter(left, groupsFrom * 8);
        FilterGroupsAvx2(source, readable, mGroups.data() + groupsFrom, groupsTo - groupsFrom,
                         out + (groupsFrom * 8 - left), [&](int32_t g) {
                             const int32_t from = (groupsFrom + g) * 8;
                             filter(from, from + 8);
                         });
        filter(groupsTo * 8, right);
        return;
    }
#endif
    filter(left, right);
}

// The area rectangle, offset by fit.x and fit.y into the destination's coordinates, whose samples
// read any pixel of `changed`; empty when none do.
SurfaceRect PictureScaler::AreaChangedBy(const PictureFit& fit, const SurfaceRect& changed) {
    if (fit.Empty()) {
        return {};
    }
    Prepare(fit);
    SurfaceRect area;
    SamplesReading(mColumns, changed.left, changed.right, area.left, area.right);
    SamplesReading(mRows, changed.top, changed.bottom, area.top, area.bottom);
    if (area.right <= area.left || area.bottom <= area.top) {
        return {};
    }
    return {area.left + fit.x, area.top + fit.y, area.right + fit.x, area.bottom + fit.y};
}

// Each of the two slots caches one filtered row, keyed by its source row; a hit skips filtering.
// The buffer only grows and holds the columns of the range it was made for, so callers reset the
// keys when the range changes.
const uint32_t* PictureScaler::ScaledRow(const PixelView& picture, int32_t row, int32_t left,
                                         int32_t right, int slot) {
    std::vector<uint32_t>& scaled = mScaled[slot];
    if (mScaledRow[slot] == row) {
        return scaled.data();
    }
    const int32_t width = right - left;
    if (scaled.size() < static_cast<size_t>(width)) {
        scaled.resize(static_cast<size_t>(width));
    }
    FilterRow(picture, row, left, right, scaled.data());
    mScaledRow[slot] = row;
    return scaled.data();
}

void PictureScaler::FilterRow(const PixelView& picture, int32_t row, int32_t left, int32_t right,
                              uint32_t* out) {
    const uint8_t* line = picture.bits + static_cast<ptrdiff_t>(row) * picture.pitch;
    const uint32_t* source = nullptr;
    int32_t pairedRight = right;
    int32_t readable = mFit.pictureWidth + 1;
    // Only 32-bit XRGB is read in place; any other format is first converted into mSourceRow.
    if (mFormat == PixelFormat::Xrgb8888()) {
        // Read in place; the edge columns, whose right pixel lies past the row, go alone.
        source = reinterpret_cast<const uint32_t*>(line);
        // Columns from mEdgeColumn on would read a right pixel past the row's end, so the loop
        // below copies their first pixel alone: with edge 37 and range 30 to 40, columns 30 to 36
        // are paired.
        pairedRight = std::clamp(mEdgeColumn, left, right);
        readable = mFit.pictureWidth;
    } else {
        // The row has room for the right pixel of the edge columns, whose weight is 0.
        const int32_t from = mColumnFirst[static_cast<size_t>(left)];
        const int32_t to =
            std::min(mColumnFirst[static_cast<size_t>(right - 1)] + 2, mFit.pictureWidth);
        mConverter.ConvertRow(line + static_cast<ptrdiff_t>(from) * picture.bytesPerPixel,
                              to - from, mSourceRow.data() + from);
        source = mSourceRow.data();
    }
    FilterColumnRange(source, readable, left, pairedRight, out);
    for (int32_t x = pairedRight; x < right; ++x) {
        // The OR gives these pixels the same top byte as the filtered ones.
        out[x - left] = source[mColumnFirst[static_cast<size_t>(x)]] | kAlpha;
    }
}

void PictureScaler::Scale(const PictureFit& fit, const PixelView& picture,
                          const PixelFormat& format, const SurfaceRect& shownArea, uint32_t* out,
                          size_t outStride) {
    // outStride counts 32-bit pixels; ScaleInto works in bytes.
    ScaleInto(fit, picture, format, shownArea, reinterpret_cast<uint8_t*>(out), outStride * 4);
}

void PictureScaler::PutRow(const uint32_t* upper, const uint32_t* lower, uint32_t weight,
                           int32_t count, uint8_t* to, bool stream) {
    // Mixed straight into the output when it takes 32-bit pixels; otherwise mixed into mMixed and
    // converted, with streaming not passed on.
    if (!mNarrow && !mWide) {
        MixRows(upper, lower, weight, count, reinterpret_cast<uint32_t*>(to), stream);
        return;
    }
    // Mixed into a row of our own, still in the caches as it is turned into the window's.
    mMixed.resize(static_cast<size_t>(count));
    MixRows(upper, lower, weight, count, mMixed.data(), false);
    if (mNarrow) {
        NarrowFromArgb(mMixed.data(), count, *mNarrow, reinterpret_cast<uint16_t*>(to));
    } else {
        WidenPixels(mMixed.data(), count, *mWide, reinterpret_cast<uint32_t*>(to));
    }
}

void PictureScaler::ScaleInto(const PictureFit& fit, const PixelView& picture,
                              const PixelFormat& format, const SurfaceRect& shownArea, uint8_t* out,
                              size_t outPitch) {
    if (fit.Empty() || shownArea.Width() <= 0 || shownArea.Height() <= 0) {
        return;
    }
    Prepare(fit);
    mFormat = format;
    mConverter.SetFormat(format);
    // In the fit's own pixels from here on.
    const SurfaceRect area{shownArea.left - fit.x, shownArea.top - fit.y, shownArea.right - fit.x,
                           shownArea.bottom - fit.y};
    // Cached rows belong to one column range and one state of the picture only.
    mScaledRow[0] = mScaledRow[1] = -1;
    const int32_t width = area.Width();
    // Larger than the caches' share of it.
    const bool stream = int64_t{width} * area.Height() >= kStreamedPixels;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        const Sample& sample = mRows[static_cast<size_t>(y)];
        // Keep the row cached in the slot that already holds it.
        const int upperSlot = mScaledRow[1] == sample.first ? 1 : 0;
        const uint32_t* upper = ScaledRow(picture, sample.first, area.left, area.right, upperSlot);
        uint8_t* row = out + static_cast<size_t>(y - area.top) * outPitch;
        // Weight 0 with 32-bit output: the filtered row is the result, copied as it is.
        if (sample.weight == 0 && !mNarrow && !mWide) {
            std::memcpy(row, upper, static_cast<size_t>(width) * sizeof(uint32_t));
            continue;
        }
        const uint32_t* lower = sample.weight == 0 ? upper
                                                   : ScaledRow(picture, sample.second, area.left,
                                                               area.right, 1 - upperSlot);
        PutRow(upper, lower, sample.weight, width, row, stream);
    }
#if defined(__SSE2__)
    if (stream) {
        // The streamed lines reach memory before whoever is told of them reads them.
        _mm_sfence();
    }
#endif
}

void PictureScaler::ScaleChanges(const PictureFit& fit, const PixelView& picture,
                                 const PixelFormat& format, const SurfaceRect& changed,
                                 bool everything, uint32_t* out, size_t outStride,
                                 std::vector<SurfaceRect>& written) {
    ScaleChangesInto(fit, picture, format, changed, everything, reinterpret_cast<uint8_t*>(out),
                     outStride * 4, written);
}

void PictureScaler::ScaleChanges(const PictureFit& fit, const PixelView& picture,
                                 const PixelFormat& format, const SurfaceRect& changed,
                                 bool everything, uint16_t* out, size_t outStride,
                                 const PixelFormat& outFormat, std::vector<SurfaceRect>& written) {
    // Set for this call only: PutRow narrows each mixed row, and the kept-copy check sees the
    // 16-bit output.
    mNarrow = outFormat;
    ScaleChangesInto(fit, picture, format, changed, everything, reinterpret_cast<uint8_t*>(out),
                     outStride * 2, written);
    mNarrow.reset();
}

void PictureScaler::ScaleChangesInto(const PictureFit& fit, const PixelView& picture,
                                     const PixelFormat& format, const SurfaceRect& changed,
                                     bool everything, uint8_t* out, size_t outPitch,
                                     std::vector<SurfaceRect>& written) {
    // A picture not of the fit's size draws nothing.
    if (fit.Empty() || picture.width != fit.pictureWidth || picture.height != fit.pictureHeight) {
        return;
    }
    const SurfaceRect whole{0, 0, picture.width, picture.height};
    const SurfaceRect inside{std::max(changed.left, 0), std::max(changed.top, 0),
                             std::min(changed.right, picture.width),
                             std::min(changed.bottom, picture.height)};
    if (inside.Width() <= 0 || inside.Height() <= 0) {
        return;
    }
    // mShown is packed at rowBytes per row, whatever the picture's pitch.
    const auto rowBytes = static_cast<size_t>(picture.width) * picture.bytesPerPixel;
    // Without a copy of what the area shows, all of it is scaled again.
    const bool known = mShownFit == fit && mShownFormat == format && mShownWide == mWide &&
                       mShownNarrow == mNarrow && !mShown.empty();
    if (everything || !known) {
        mShown.resize(rowBytes * static_cast<size_t>(picture.height));
        // With a usable copy but `everything`, only the changed part is copied and scaled again;
        // with no usable copy, the whole picture is copied and the whole area scaled.
        const SurfaceRect part = known ? inside : whole;
        mShownFit = fit;
        mShownFormat = format;
        mShownWide = mWide;
        mShownNarrow = mNarrow;
        const auto pixelBytes = static_cast<size_t>(picture.bytesPerPixel);
        const size_t offset = static_cast<size_t>(part.left) * pixelBytes;
        for (int32_t y = part.top; y < part.bottom; ++y) {
            std::memcpy(mShown.data() + static_cast<size_t>(y) * rowBytes + offset,
                        picture.bits + static_cast<ptrdiff_t>(y) * picture.pitch + offset,
                        static_cast<size_t>(part.Width()) * pixelBytes);
        }
        // out points at the destination's origin, and the area already includes the fit's offset,
        // so it indexes out directly.
        const SurfaceRect area = AreaChangedBy(fit, part);
        if (area.Width() > 0 && area.Height() > 0) {
            ScaleInto(fit, picture, format, area,
                      out + static_cast<size_t>(area.top) * outPitch +
                          static_cast<size_t>(area.left) * OutBytes(),
                      outPitch);
            written.push_back(area);
        }
        return;
    }
    // Prepared here too, since FindChanges reads mFit, mReadFrom and mReadTo.
    Prepare(fit);
    mFormat = format;
    mConverter.SetFormat(format);
    FindChanges(picture, inside);
    ScaleChangedSpans(picture, out, outPitch, written);
}

// For each source row of `changed`, builds a list of area-column spans whose samples read changed
// pixels. The lists are stored one after another in mSpans, with mSpanStart holding each row's
// start plus one closing entry.
void PictureScaler::FindChanges(const PixelView& picture, const SurfaceRect& changed) {
    const auto pixelBytes = static_cast<size_t>(picture.bytesPerPixel);
    const size_t rowBytes = static_cast<size_t>(picture.width) * pixelBytes;
    const size_t offset = static_cast<size_t>(changed.left) * pixelBytes;
    const size_t length = static_cast<size_t>(changed.Width()) * pixelBytes;
    mChangedTop = changed.top;
    mSpans.clear();
    mSpanStart.clear();
    for (int32_t y = changed.top; y < changed.bottom; ++y) {
        mSpanStart.push_back(mSpans.size());
        uint8_t* kept = mShown.data() + static_cast<size_t>(y) * rowBytes + offset;
        const uint8_t* now = picture.bits + static_cast<ptrdiff_t>(y) * picture.pitch + offset;
        const size_t rowStart = mSpans.size();
        ForEachChangedRun(kept, now, length, kRunGapBytes, [&](size_t start, size_t end) {
            // The run in pixels, with the byte end rounded up. Its area columns are then widened
            // to 16-pixel lines of the destination: fit.x 5 with columns 20 to 31 becomes 11 to
            // 43, which is destination 16 to 48.
            const int32_t left = changed.left + static_cast<int32_t>(start / pixelBytes);
            const int32_t right =
                changed.left + static_cast<int32_t>((end + pixelBytes - 1) / pixelBytes);
            // Kept as the area columns that read the run, widened to whole lines of the
            // window's memory; runs whose columns meet are one.
            const Span columns{
                std::max(
                    (mFit.x + mReadFrom[static_cast<size_t>(left)]) / kLinePixels * kLinePixels -
                        mFit.x,
                    0),
                std::min((mFit.x + mReadTo[static_cast<size_t>(right - 1)] + kLinePixels - 1) /
                                 kLinePixels * kLinePixels -
                             mFit.x,
                         mFit.width)};
            if (columns.left >= columns.right) {
                return;
            }
            // Joins only spans of this row (from rowStart) whose gap is below kColumnGap.
            if (mSpans.size() > rowStart && columns.left - mSpans.back().right < kColumnGap) {
                mSpans.back().right = std::max(mSpans.back().right, columns.right);
            } else {
                mSpans.push_back(columns);
            }
        });
    }
    // The closing entry, so row i's spans always end at mSpanStart[i + 1].
    mSpanStart.push_back(mSpans.size());
}

// Rows outside those FindChanges scanned give no spans, so rows neighbouring the changed ones add
// no work.
std::span<const PictureScaler::Span> PictureScaler::ColumnsReading(int32_t row) const {
    const int32_t i = row - mChangedTop;
    // mSpanStart has one entry more than there are scanned rows.
    if (i < 0 || static_cast<size_t>(i) + 1 >= mSpanStart.size()) {
        return {};
    }
    const size_t from = mSpanStart[static_cast<size_t>(i)];
    return {mSpans.data() + from, mSpanStart[static_cast<size_t>(i) + 1] - from};
}

// Both inputs must be sorted by left. The output stays sorted, and spans closer than `gap` fuse,
// the max keeping a contained span from shrinking the last.
void PictureScaler::Merge(std::span<const Span> a, std::span<const Span> b, std::vector<Span>& out,
                          int32_t gap) {
    out.clear();
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() || j < b.size()) {
        const Span next =
            j == b.size() || (i < a.size() && a[i].left <= b[j].left) ? a[i++] : b[j++];
        if (!out.empty() && next.left - out.back().right < gap) {
            out.back().right = std::max(out.back().right, next.right);
        } else {
            out.push_back(next);
        }
    }
}

const uint32_t* PictureScaler::ChangedRow(const PixelView& picture, int32_t row, int slot) {
    std::vector<uint32_t>& filtered = mScaled[slot];
    if (mScaledRow[slot] == row) {
        return filtered.data();
    }
    // Indexed by area column; only the merged spans below are filtered into it.
    if (filtered.size() < static_cast<size_t>(mFit.width)) {
        filtered.resize(static_cast<size_t>(mFit.width));
    }
    // An area row reads this row and the one above or below it: the columns those change
    // cover every area row's need, joined as the area rows join theirs.
    Merge(ColumnsReading(row - 1), ColumnsReading(row), mWanted);
    Merge(mWanted, ColumnsReading(row + 1), mNeeded);
    for (const Span& span : mNeeded) {
        FilterRow(picture, row, span.left, span.right, filtered.data() + span.left);
    }
    mScaledRow[slot] = row;
    return filtered.data();
}

void PictureScaler::ScaleChangedSpans(const PixelView& picture, uint8_t* out, size_t outPitch,
                                      std::vector<SurfaceRect>& written) {
    int32_t firstRow = 0;
    int32_t endRow = 0;
    // mSpanStart.size() - 1 is the number of scanned source rows, so this yields the area rows
    // reading any of them.
    SamplesReading(mRows, mChangedTop, mChangedTop + static_cast<int32_t>(mSpanStart.size()) - 1,
                   firstRow, endRow);
    mScaledRow[0] = mScaledRow[1] = -1;
    const size_t writtenBefore = written.size();
    // The band's rows that wrote anything, and its columns.
    int32_t bandTop = -1;
    int32_t bandBottom = -1;
    mBand.clear();
    const auto endBand = [&] {
        if (bandTop < 0) {
            return;
        }
        for (const Span& span : mBand) {
            written.push_back(
                {mFit.x + span.left, mFit.y + bandTop, mFit.x + span.right, mFit.y + bandBottom});
        }
        mBand.clear();
        bandTop = -1;
    };
    for (int32_t y = firstRow; y < endRow; ++y) {
        // Bands of kBandRows area rows, counted from firstRow.
        if ((y - firstRow) % kBandRows == 0) {
            endBand();
        }
        const Sample& sample = mRows[static_cast<size_t>(y)];
        Merge(ColumnsReading(sample.first),
              sample.weight > 0 ? ColumnsReading(sample.second) : std::span<const Span>{},
              mColumnsNow);
        // An area row reading no changed column writes nothing and leaves the band as it is.
        if (mColumnsNow.empty()) {
            continue;
        }
        const int upperSlot = mScaledRow[1] == sample.first ? 1 : 0;
        const uint32_t* upper = ChangedRow(picture, sample.first, upperSlot);
        const uint32_t* lower =
            sample.weight > 0 ? ChangedRow(picture, sample.second, 1 - upperSlot) : nullptr;
        uint8_t* row = out + static_cast<size_t>(mFit.y + y) * outPitch +
                       static_cast<size_t>(mFit.x) * OutBytes();
        // Whole lines past the caches: the window's memory is seldom in them, and a line
        // written whole need not be read first. Weight 0 copies the upper row.
        for (const Span& span : mColumnsNow) {
            // At weight 0, upper is mixed with itself, which gives upper unchanged.
            PutRow(upper + span.left, (lower != nullptr ? lower : upper) + span.left, sample.weight,
                   span.right - span.left, row + static_cast<size_t>(span.left) * OutBytes(), true);
        }
        bandTop = bandTop < 0 ? y : bandTop;
        bandBottom = y + 1;
        // The band's columns grow to cover every row's, fusing across gaps below kWrittenGap.
        Merge(mBand, mColumnsNow, mWanted, kWrittenGap);
        mBand.swap(mWanted);
    }
    endBand();
#if defined(__SSE2__)
    // Spans here are always written with streaming requested, so the fence runs every time.
    _mm_sfence();
#endif
    // Only rectangles from this call are boxed: for example, 300 new ones become one bounding
    // rectangle, while those already in `written` stay as they were.
    if (written.size() - writtenBefore > kMaxWritten) {
        // Past this many, one rectangle over them all costs the desktop less.
        SurfaceRect box = written[writtenBefore];
        for (size_t i = writtenBefore; i < written.size(); ++i) {
            const SurfaceRect& r = written[i];
            box = {std::min(box.left, r.left), std::min(box.top, r.top),
                   std::max(box.right, r.right), std::max(box.bottom, r.bottom)};
        }
        written.resize(writtenBefore);
        written.push_back(box);
    }
}

}  // namespace platform
