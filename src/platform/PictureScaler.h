#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/PictureFit.h"
#include "platform/PixelOps.h"

namespace platform {

// Shows a picture at another size with bilinear filtering, a changed rectangle at a time.
// The sample positions of every row and column are worked out once per fit, and a format's
// conversion tables once per format, so no pixel costs a division or a table built again.
// Not thread-safe: one owner at a time.
class PictureScaler {
public:
    // The area pixels whose samples read a picture pixel of `changed` (picture pixels); empty
    // when the change lies outside the picture.
    [[nodiscard]] SurfaceRect AreaChangedBy(const PictureFit& fit, const SurfaceRect& changed);

    // Writes `area` (from AreaChangedBy, in area pixels inside the fit) as 0xFFRRGGBB rows of
    // area.Width() pixels, outStride pixels apart. The picture is fit.pictureWidth by
    // fit.pictureHeight pixels of `format`. Each area pixel i samples the picture at
    // (i + 0.5) * picture / shown - 0.5 in 1/256 pixels; rows are filtered across first, then
    // down, each step truncated.
    void Scale(const PictureFit& fit, const PixelView& picture, const PixelFormat& format,
               const SurfaceRect& area, uint32_t* out, size_t outStride);

    // Keeps `out`, the area (`outStride` pixels a row, from its pixel 0, 0), showing the picture
    // scaled as Scale writes it: of `changed` (picture pixels) only what differs from the copy
    // of the picture this scaler showed last is scaled, and of the area only the pixels whose
    // samples read it. Appends the area rectangles written to `written`. With `everything` the
    // area of `changed` is scaled whole; after another fit or format, or at first, the whole
    // picture is.
    void ScaleChanges(const PictureFit& fit, const PixelView& picture, const PixelFormat& format,
                      const SurfaceRect& changed, bool everything, uint32_t* out, size_t outStride,
                      std::vector<SurfaceRect>& written);

    // As ScaleChanges, the area written in 16-bit pixels of `outFormat` (a 16-bit window's own),
    // each row narrowed while it is still in the caches.
    void ScaleChanges(const PictureFit& fit, const PixelView& picture, const PixelFormat& format,
                      const SurfaceRect& changed, bool everything, uint16_t* out, size_t outStride,
                      const PixelFormat& outFormat, std::vector<SurfaceRect>& written);

    // Scale and ScaleChanges write the area's pixels in these channels (a 10-bit window's own)
    // instead of as 0xFFRRGGBB, each row widened while it is still in the caches; none at first.
    void SetWideOutput(const std::optional<WideChannels>& wide) { mWide = wide; }

    // Eight area columns from a multiple of eight, filtered from two vectors of eight source
    // pixels shuffled into place, where their left pixels lie within eight of the first (the
    // picture is not made smaller).
    struct ColumnGroup {
        int32_t first = 0;  // the left source pixel of the group's first column
        bool shuffled = false;
        int32_t offsets[8] = {};       // of each column's left pixel from `first`
        uint16_t lowWeights[16] = {};  // of the right pixels of columns 0, 1, 4, 5, four lanes each
        uint16_t highWeights[16] = {};  // and of columns 2, 3, 6, 7
    };

private:
    struct Sample {
        int32_t first = 0;    // the left (upper) source pixel
        int32_t second = 0;   // the right (lower) one, the same at the edge
        uint32_t weight = 0;  // of the second, 0 to 255
    };

    void Prepare(const PictureFit& fit);
    static void MakeSamples(int32_t shown, int32_t source, std::vector<Sample>& out);
    // The samples, from the first to one past the last, that read a source pixel of [low, high)
    // with a weight above 0.
    static void SamplesReading(const std::vector<Sample>& samples, int32_t low, int32_t high,
                               int32_t& begin, int32_t& end);
    // Source row `row` filtered across the area columns left to right, cached for the next
    // area row.
    const uint32_t* ScaledRow(const PixelView& picture, int32_t row, int32_t left, int32_t right,
                              int slot);
    // Source row `row` filtered across the area columns left to right into out[0, right - left).
    void FilterRow(const PixelView& picture, int32_t row, int32_t left, int32_t right,
                   uint32_t* out);

    // A run of changed pixels in a row, or of area columns, from `left` to one before `right`.
    struct Span {
        int32_t left = 0;
        int32_t right = 0;
    };
    // Compares rows `changed` of the picture with the kept copy and brings the copy up to date;
    // each row's runs that differ are kept as the area columns that read them.
    void FindChanges(const PixelView& picture, const SurfaceRect& changed);
    // The area columns that read a changed pixel of source row `row`, left to right.
    std::span<const Span> ColumnsReading(int32_t row) const;
    // Area columns fewer than this apart are scaled as one run: a call costs more than a few
    // pixels more.
    static constexpr int32_t kColumnGap = 8;
    // Runs of columns from two sorted lists, joined where less than `gap` columns apart.
    static void Merge(std::span<const Span> a, std::span<const Span> b, std::vector<Span>& out,
                      int32_t gap = kColumnGap);
    // Source row `row` filtered into slot `slot` at least across the columns that any area row
    // reading it needs, cached for the next area row.
    const uint32_t* ChangedRow(const PixelView& picture, int32_t row, int slot);
    // Scales the area pixels that read a changed pixel, after FindChanges.
    void ScaleChangedSpans(const PixelView& picture, uint8_t* out, size_t outPitch,
                           std::vector<SurfaceRect>& written);
    // Area columns left to right of a source row whose pixels 0 to `readable` - 1 may be read.
    void FilterColumnRange(const uint32_t* source, int32_t readable, int32_t left, int32_t right,
                           uint32_t* out) const;

    // Scale and ScaleChanges into `out`, `outPitch` bytes a row, in the output's pixels.
    void ScaleInto(const PictureFit& fit, const PixelView& picture, const PixelFormat& format,
                   const SurfaceRect& area, uint8_t* out, size_t outPitch);
    void ScaleChangesInto(const PictureFit& fit, const PixelView& picture,
                          const PixelFormat& format, const SurfaceRect& changed, bool everything,
                          uint8_t* out, size_t outPitch, std::vector<SurfaceRect>& written);
    // Two filtered rows mixed down by weight into `count` output pixels at `to`.
    void PutRow(const uint32_t* upper, const uint32_t* lower, uint32_t weight, int32_t count,
                uint8_t* to, bool stream);
    size_t OutBytes() const { return mNarrow ? 2 : 4; }

    PictureFit mFit;
    std::optional<PixelFormat> mNarrow;  // the 16-bit output's format, while one is written
    std::optional<WideChannels> mWide;
    std::vector<uint32_t> mMixed;  // a row mixed down, on its way to be narrowed or widened
    std::vector<Sample> mColumns;  // per area column of the fit
    std::vector<Sample> mRows;     // per area row of the fit
    // The columns again as the filter's vectors take them: the left source pixel, and the right
    // one's weight in each of four 16-bit lanes.
    std::vector<int32_t> mColumnFirst;
    std::vector<uint64_t> mColumnWeights;
    std::vector<ColumnGroup> mGroups;  // from column 0, eight columns each
    // Columns from here on sample the last source pixel alone: its right neighbour is past the
    // row.
    int32_t mEdgeColumn = 0;

    PixelFormat mFormat;
    ArgbConverter mConverter;
    // A converted source row, indexed by source column, with room for one past the last.
    std::vector<uint32_t> mSourceRow;
    std::vector<uint32_t> mScaled[2];
    int32_t mScaledRow[2] = {-1, -1};

    // The picture last shown, row after row, with its fit and format; empty before the first.
    std::vector<uint8_t> mShown;
    PictureFit mShownFit;
    PixelFormat mShownFormat;
    std::optional<WideChannels> mShownWide;
    std::optional<PixelFormat> mShownNarrow;
    // Rows mChangedTop on of the last change: row i's area columns are mSpans from
    // mSpanStart[i] to mSpanStart[i + 1].
    int32_t mChangedTop = 0;
    std::vector<size_t> mSpanStart;
    std::vector<Span> mSpans;
    std::vector<Span> mColumnsNow;  // area columns of one area row
    std::vector<Span> mWanted;      // and of one source row's filter, on the way
    std::vector<Span> mNeeded;
    // Per source column, the first area column that reads it and one past the last.
    std::vector<int32_t> mReadFrom;
    std::vector<int32_t> mReadTo;
    std::vector<Span> mBand;  // area columns written in a band of area rows
};

}  // namespace platform
