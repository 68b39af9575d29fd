#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/PixelMemory.h"
#include "platform/PixelOps.h"

namespace platform {

// Keeps a copy of the last picture taken in and says where a new one differs from it, as
// rectangles of whole bands of rows, each band's changed runs joined across small gaps. A
// game's changed areas are drawn whole, while often only parts of them come out different
// (a sky moved a pixel changes only its clouds' edges); where showing costs per pixel, as
// scaling does, only those parts are worth showing.
class PictureChanges {
public:
    // Rows of a band, and the pixels between two runs of a band that join them.
    static constexpr int32_t kBandRows = 8;
    static constexpr int32_t kJoinGap = 16;

    // Compares `rect` (clipped to the picture) with the copy, takes it into the copy and
    // appends to `out` the parts that differ. Everything counts as changed after Forget, for
    // a picture of another size or format, and with `everything`; `out` then gets the whole
    // picture.
    void Take(const PixelView& picture, const PixelFormat& format, const SurfaceRect& rect,
              bool everything, std::vector<SurfaceRect>& out);
    void Forget();

private:
    struct Run {
        int32_t left = 0;
        int32_t right = 0;
    };
    void EndBand(int32_t top, int32_t bottom, std::vector<SurfaceRect>& out);
    uint8_t* Kept() { return reinterpret_cast<uint8_t*>(mKept.get()); }

    // In huge pages where the kernel has them: its rows are read a few at a time, far apart,
    // each frame.
    PixelWords mKept;
    size_t mKeptBytes = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    PixelFormat mFormat;
    std::vector<Run> mBand;    // the band's runs so far, left to right
    std::vector<Run> mJoined;  // the row's
    std::vector<Run> mMerged;
};

}  // namespace platform
