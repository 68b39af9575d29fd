#pragma once

#include <cstddef>
#include <cstdint>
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
    // Area columns left to right of a source row whose pixels 0 to `readable` - 1 may be read.
    void FilterColumnRange(const uint32_t* source, int32_t readable, int32_t left, int32_t right,
                           uint32_t* out) const;

    PictureFit mFit;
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
};

}  // namespace platform
