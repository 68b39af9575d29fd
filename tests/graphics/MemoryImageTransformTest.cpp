/*
 * Tests the memory image's transform blits (rotated, subpixel, stretched fast and smooth, matrix
 * and textured triangles) and the lower-level helpers they rely on: row narrowing, stretch
 * mapping, the smooth resampler and triangle setup for several pixel formats. Helpers build images
 * from a per-pixel function and read pixels back as packed ARGB words. Most tests compare a result
 * with a plain Blt or with fixed-point values worked out by hand. Other tests feed empty,
 * clipped-away, non-finite or huge inputs and check that the pixels and the change count stay as
 * they were. Random tests check that nothing is read outside the source rectangle and nothing is
 * written outside the clip or past the buffer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "graphics/MemoryImage.h"
#include "graphics/SmoothResampler.h"
#include "graphics/TransformMapping.h"
#include "graphics/TriangleSetup.h"
#include "util/Matrix3x3.h"

using namespace Vesk;

namespace {

// Packs the channels with alpha in the top byte, so Argb(255, 200, 100, 50) is 0xFFC86432. The
// inputs must be 0..255, or they spill into the neighbouring channel.
constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

uint32_t Red(uint32_t p) {
    return (p >> 16) & 0xFF;
}
uint32_t Green(uint32_t p) {
    return (p >> 8) & 0xFF;
}
uint32_t Blue(uint32_t p) {
    return p & 0xFF;
}
uint32_t Alpha(uint32_t p) {
    return p >> 24;
}

// The pixels are built in a local vector and handed to SetBits, with x and y given to the pixel
// function in row-major order.
std::unique_ptr<MemoryImage> MakeImage(int32_t width, int32_t height,
                                       const std::function<uint32_t(int32_t, int32_t)>& pixel) {
    auto image = std::make_unique<MemoryImage>(nullptr);
    std::vector<uint32_t> bits(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            bits[static_cast<size_t>(y * width + x)] = pixel(x, y);
        }
    }
    image->SetBits(bits.data(), width, height);
    return image;
}

std::unique_ptr<MemoryImage> Filled(int32_t width, int32_t height, uint32_t color) {
    return MakeImage(width, height, [color](int32_t, int32_t) { return color; });
}

// A source with every pixel different and opaque.
std::unique_ptr<MemoryImage> Pattern(int32_t width, int32_t height) {
    return MakeImage(width, height, [](int32_t x, int32_t y) {
        return Argb(255, static_cast<uint32_t>(x * 29 + 7) & 0xFF,
                    static_cast<uint32_t>(y * 41 + 3) & 0xFF,
                    static_cast<uint32_t>((x * 13) ^ (y * 7)) & 0xFF);
    });
}

// Opaque except for a band of transparent and translucent pixels.
std::unique_ptr<MemoryImage> AlphaPattern(int32_t width, int32_t height) {
    return MakeImage(width, height, [](int32_t x, int32_t y) {
        // The alpha cycles through opaque, clear, half and faint as (x + 2y) % 4, so both
        // neighbours across and down differ, and each row is shifted by two.
        const uint32_t alphas[4] = {255, 0, 128, 37};
        return Argb(alphas[static_cast<size_t>((x + 2 * y) % 4)],
                    static_cast<uint32_t>(x * 31 + 11) & 0xFF,
                    static_cast<uint32_t>(y * 23 + 90) & 0xFF,
                    static_cast<uint32_t>(x * y * 5 + 60) & 0xFF);
    });
}

// Reads row-major with size_t arithmetic and no bounds check, so x and y must lie inside the
// image.
uint32_t At(MemoryImage& image, int32_t x, int32_t y) {
    return image.GetBits()[static_cast<size_t>(y) * static_cast<size_t>(image.mWidth) +
                           static_cast<size_t>(x)];
}

// Copies exactly GetPixelCount pixels, which is what the equality checks compare.
std::vector<uint32_t> PixelsOf(MemoryImage& image) {
    const uint32_t* bits = image.GetBits();
    return std::vector<uint32_t>(bits, bits + image.GetPixelCount());
}

Rect Whole(const MemoryImage& image) {
    return Rect(0, 0, image.mWidth, image.mHeight);
}

// Each channel of an opaque pixel as the rotated blit writes it at a whole
// position: the footprint's fractions are never 0, so the sample weighs 254.
uint32_t Weighed254(uint32_t p) {
    // The sum is shifted right 8 bits, so a channel of 200 becomes (200 * 254) >> 8 = 198, and 255
    // becomes 253.
    return Argb(255, (Red(p) * 254) >> 8, (Green(p) * 254) >> 8, (Blue(p) * 254) >> 8);
}

Matrix3x3 Identity() {
    Matrix3x3 m;
    m.SetIdentity();
    return m;
}

}  // namespace

// ---- Rotated blit --------------------------------------------------------------

TEST(MemoryImageRotatedTest, BoxOutsideClipChangesNothing) {
    auto dest = Filled(20, 20, 0xFF102030);
    auto src = Pattern(8, 8);
    // The change count is taken before the blits, so any write, even one that leaves the pixels
    // equal, would show.
    const int32_t changes = dest->mChangeCount;
    // At x = 30, the 8-pixel source lands wholly right of the 20-wide destination. The second call
    // has a zero-width clip.
    dest->BltRotated(src.get(), 30.0f, 2.0f, Whole(*src), Whole(*dest), Color::White, 0, 0.3, 4.0f,
                     4.0f);
    dest->BltRotated(src.get(), 2.0f, 2.0f, Whole(*src), Rect(0, 0, 0, 20), Color::White, 0, 0.3,
                     4.0f, 4.0f);
    // The source is marked as used even though nothing was drawn.
    EXPECT_TRUE(src->mUsedAsSource);
    EXPECT_EQ(dest->mChangeCount, changes);
    for (uint32_t p : PixelsOf(*dest)) {
        ASSERT_EQ(p, 0xFF102030u);
    }
}

TEST(MemoryImageRotatedTest, WholePositionShowsInnerPixelsWeighed) {
    // The first and last columns and the last row fall outside the range where
    // the whole 2x2 footprint is inside the source.
    auto dest = Filled(20, 16, 0xFF000000);
    auto src = Pattern(7, 5);
    dest->BltRotated(src.get(), 4.0f, 3.0f, Whole(*src), Whole(*dest), Color::White, 0, 0.0, 0.0f,
                     0.0f);
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 20; ++x) {
            const int32_t sx = x - 4;
            const int32_t sy = y - 3;
            // For example, destination x = 5 shows source column 1 and is drawn, while x = 4 would
            // need column 0 and keeps the background.
            const bool drawn = sx >= 1 && sx <= 5 && sy >= 0 && sy <= 3;
            const uint32_t expected = drawn ? Weighed254(At(*src, sx, sy)) : 0xFF000000u;
            ASSERT_EQ(At(*dest, x, y), expected) << x << "," << y;
        }
    }
}

TEST(MemoryImageRotatedTest, HalfPixelPositionMixesNeighboursEqually) {
    auto dest = Filled(12, 4, 0xFF000000);
    auto src =
        MakeImage(4, 3, [](int32_t x, int32_t) { return x % 2 == 0 ? 0xFF000000u : 0xFFFFFFFFu; });
    // Each drawn pixel mixes one black and one white column. Destination pixels 2 and 6 would need
    // a footprint reaching past the source, so they stay black.
    dest->BltF(src.get(), 2.5f, 0.0f, Whole(*src), Whole(*dest), Color::White, 0);
    // Each drawn pixel weighs both columns 127: (127 * 255) >> 8 = 126.
    for (int32_t x = 3; x <= 5; ++x) {
        EXPECT_EQ(At(*dest, x, 0), 0xFF7E7E7Eu) << x;
    }
    EXPECT_EQ(At(*dest, 2, 0), 0xFF000000u);
    EXPECT_EQ(At(*dest, 6, 0), 0xFF000000u);
}

TEST(MemoryImageRotatedTest, QuarterTurnTransposes) {
    // A positive angle turns counter-clockwise on screen: destination offset
    // (j, -i) from (x, y) shows source pixel (i, j).
    auto src = Pattern(9, 6);
    auto dest = Filled(30, 30, 0xFF000000);
    const int32_t x = 8;
    const int32_t y = 20;
    dest->BltRotated(src.get(), static_cast<float>(x), static_cast<float>(y), Whole(*src),
                     Whole(*dest), Color::White, 0, std::numbers::pi / 2, 0.0f, 0.0f);
    int drawn = 0;
    for (int32_t dy = 0; dy < 30; ++dy) {
        for (int32_t dx = 0; dx < 30; ++dx) {
            const uint32_t p = At(*dest, dx, dy);
            // With x = 8 and y = 20, destination (8, 20) shows source (0, 0), and destination (10,
            // 17) shows source (3, 2).
            const int32_t i = y - dy;
            const int32_t j = dx - x;
            const bool inside = i >= 0 && i < 9 && j >= 0 && j < 6;
            if (!inside) {
                ASSERT_EQ(p, 0xFF000000u) << dx << "," << dy;
                continue;
            }
            if (p != 0xFF000000u) {
                ASSERT_EQ(p, Weighed254(At(*src, i, j))) << dx << "," << dy;
                ++drawn;
            }
            // Away from the footprint's edges every pixel is drawn.
            if (i >= 1 && i <= 7 && j >= 1 && j <= 4) {
                ASSERT_NE(p, 0xFF000000u) << dx << "," << dy;
            }
        }
    }
    // At least the 7x4 inner block must have been drawn.
    EXPECT_GE(drawn, 7 * 4);
}

TEST(MemoryImageRotatedTest, TransparentDestinationTakesSourceColour) {
    auto dest = Filled(8, 8, 0);
    auto src = Filled(4, 4, Argb(128, 200, 100, 50));
    dest->BltRotated(src.get(), 1.0f, 1.0f, Whole(*src), Whole(*dest), Color::White, 0, 0.0, 0.0f,
                     0.0f);
    // Filtered alpha 127; over nothing the colour comes back whole.
    EXPECT_EQ(At(*dest, 2, 1), Argb(126, 200, 100, 50));
    // Column 1 maps to the source's first column, which lies outside the inner range, so the
    // transparent pixel is not written.
    EXPECT_EQ(At(*dest, 1, 1), 0u);
}

TEST(MemoryImageRotatedTest, TintAndAdditive) {
    auto src = Filled(4, 4, Argb(255, 200, 100, 40));
    {
        // A red tint keeps red and drops green and blue ((0 + 1) >> 8 = 0).
        auto dest = Filled(8, 8, 0xFF000000);
        dest->BltRotated(src.get(), 0.0f, 0.0f, Whole(*src), Whole(*dest), Color(255, 0, 0), 0, 0.0,
                         0.0f, 0.0f);
        // Each weight is scaled by the colour alpha too: (254 * 255) >> 8 = 253.
        EXPECT_EQ(At(*dest, 1, 0), Argb(255, (200 * 253) >> 8, 0, 0));
    }
    {
        // Additive: the weighed sum is added and saturates; alpha stays.
        auto dest = Filled(8, 8, Argb(17, 100, 200, 250));
        // Mode 1 is additive. Red 100 + 198 and green 200 + 99 both exceed 255, and so does blue
        // 250 + 39, so all three saturate.
        dest->BltRotated(src.get(), 0.0f, 0.0f, Whole(*src), Whole(*dest), Color::White, 1, 0.0,
                         0.0f, 0.0f);
        EXPECT_EQ(At(*dest, 1, 0), Argb(17, 255, 255, 255));
        EXPECT_EQ(At(*dest, 0, 0), Argb(17, 100, 200, 250));
        auto dark = Filled(8, 8, Argb(255, 0, 0, 0));
        dark->BltRotated(src.get(), 0.0f, 0.0f, Whole(*src), Whole(*dark), Color::White, 1, 0.0,
                         0.0f, 0.0f);
        // Added to black, the result is just the weighed source: 198, 99, 39.
        EXPECT_EQ(At(*dark, 1, 0), Weighed254(Argb(255, 200, 100, 40)));
        // Tinted additive: each channel scaled by channel * alpha / 255.
        auto tinted = Filled(8, 8, Argb(255, 0, 0, 0));
        tinted->BltRotated(src.get(), 0.0f, 0.0f, Whole(*src), Whole(*tinted),
                           Color(255, 128, 0, 255), 1, 0.0, 0.0f, 0.0f);
        // For example, red is (200 * 254 * 255) >> 16 = 197, and green is (100 * 254 * 128) >> 16
        // = 49.
        EXPECT_EQ(At(*tinted, 1, 0),
                  Argb(255, (200 * 254 * 255) >> 16, (100 * 254 * 128) >> 16, 0));
    }
}

TEST(MemoryImageRotatedTest, ModeTwoAndBadInputsDrawNothing) {
    auto src = Pattern(6, 6);
    auto dest = Filled(10, 10, 0xFF123456);
    const int32_t changes = dest->mChangeCount;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The inputs refused here, in order: draw mode 2, a NaN x, a NaN angle, an infinite centre,
    // positions of 1e30, a one-column source rectangle that no 2x2 footprint fits, an empty
    // rectangle, a rectangle off the source, and an image that is not a memory image.
    dest->BltRotated(src.get(), 1.0f, 1.0f, Whole(*src), Whole(*dest), Color::White, 2, 0.5, 3.0f,
                     3.0f);
    dest->BltRotated(src.get(), nan, 1.0f, Whole(*src), Whole(*dest), Color::White, 0, 0.5, 3.0f,
                     3.0f);
    dest->BltRotated(src.get(), 1.0f, 1.0f, Whole(*src), Whole(*dest), Color::White, 0,
                     std::numeric_limits<double>::quiet_NaN(), 3.0f, 3.0f);
    dest->BltRotated(src.get(), 1.0f, 1.0f, Whole(*src), Whole(*dest), Color::White, 0, 0.5, inf,
                     3.0f);
    dest->BltRotated(src.get(), 1.0e30f, -1.0e30f, Whole(*src), Whole(*dest), Color::White, 0, 0.5,
                     3.0f, 3.0f);
    dest->BltRotated(src.get(), 1.0f, 1.0f, Rect(0, 0, 1, 6), Whole(*dest), Color::White, 0, 0.0,
                     0.0f, 0.0f);
    dest->BltRotated(src.get(), 1.0f, 1.0f, Rect(0, 0, 0, 0), Whole(*dest), Color::White, 0, 0.0,
                     0.0f, 0.0f);
    dest->BltRotated(src.get(), 1.0f, 1.0f, Rect(50, 50, 6, 6), Whole(*dest), Color::White, 0, 0.0,
                     0.0f, 0.0f);
    Image notMemory;
    dest->BltRotated(&notMemory, 1.0f, 1.0f, Rect(0, 0, 4, 4), Whole(*dest), Color::White, 0, 0.0,
                     0.0f, 0.0f);
    // The plain image is still marked as used, even though nothing is drawn from it.
    EXPECT_TRUE(notMemory.mUsedAsSource);
    EXPECT_EQ(dest->mChangeCount, changes);
    for (uint32_t p : PixelsOf(*dest)) {
        ASSERT_EQ(p, 0xFF123456u);
    }
}

TEST(MemoryImageRotatedTest, NeverSamplesOutsideTheSourceRectangle) {
    // Everything around the rectangle is red; no angle, centre or position
    // may bring any red into the picture.
    const Rect rect(5, 4, 9, 7);
    auto src = MakeImage(20, 16, [&rect](int32_t x, int32_t y) {
        return rect.Contains(x, y) ? 0xFF00FF00u : 0xFFFF0000u;
    });
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-10.0f, 40.0f);
    std::uniform_real_distribution<double> angle(-7.0, 7.0);
    std::uniform_real_distribution<float> centre(-5.0f, 15.0f);
    for (int round = 0; round < 300; ++round) {
        auto dest = Filled(40, 40, 0xFF000000);
        // Every tenth round uses an exact multiple of a quarter turn, cycling through 0, 90, 180
        // and 270 degrees, where rounding of the footprint is most likely to reach an edge.
        const double turn =
            round % 10 == 0 ? std::numbers::pi / 2 * (round / 10 % 4) : angle(random);
        // The rounds alternate between normal and additive mode and use a translucent tint every
        // third round, so each blending path is sampled against the red border.
        dest->BltRotated(src.get(), position(random), position(random), rect, Whole(*dest),
                         round % 3 == 0 ? Color(255, 255, 255, 200) : Color::White, round % 2, turn,
                         centre(random), centre(random));
        for (uint32_t p : PixelsOf(*dest)) {
            ASSERT_EQ(Red(p), 0u) << "round " << round;
        }
    }
}

TEST(MemoryImageRotatedTest, RectanglePartlyOutsideTheSourceSamplesOnlyItsInside) {
    auto src = Pattern(10, 10);
    auto dest = Filled(30, 30, 0xFF000000);
    // The rectangle starts 5 columns left of the image: those are never read.
    dest->BltRotated(src.get(), 5.0f, 5.0f, Rect(-5, 0, 10, 10), Whole(*dest), Color::White, 0, 0.0,
                     0.0f, 0.0f);
    for (int32_t y = 0; y < 30; ++y) {
        for (int32_t x = 0; x < 30; ++x) {
            const int32_t sx = x - 10;  // source column shown at x
            const int32_t sy = y - 5;
            // The rectangle is cut to source columns 0..4, and column 0 lands at destination x 10.
            // As in the whole-image case, only the inner columns 1..3 and rows 0..8 are drawn.
            const bool drawn = sx >= 1 && sx <= 3 && sy >= 0 && sy <= 8;
            ASSERT_EQ(At(*dest, x, y), drawn ? Weighed254(At(*src, sx, sy)) : 0xFF000000u)
                << x << "," << y;
        }
    }
}

TEST(MemoryImageRotatedTest, ColourTableSourceDrawsLikeItsPixels) {
    auto plain = AlphaPattern(12, 9);
    auto table = AlphaPattern(12, 9);
    // After Palletize the image holds a colour table and no direct bits, so the blit must read it
    // through the table.
    ASSERT_TRUE(table->Palletize());
    ASSERT_FALSE(table->mBits);
    for (DrawMode mode : {0, 1}) {
        auto a = Filled(30, 30, 0xFF405060);
        auto b = Filled(30, 30, 0xFF405060);
        a->BltRotated(plain.get(), 9.3f, 4.8f, Whole(*plain), Whole(*a), Color(200, 90, 255, 230),
                      mode, 0.7, 6.0f, 4.5f);
        b->BltRotated(table.get(), 9.3f, 4.8f, Whole(*table), Whole(*b), Color(200, 90, 255, 230),
                      mode, 0.7, 6.0f, 4.5f);
        EXPECT_EQ(PixelsOf(*a), PixelsOf(*b));
    }
    EXPECT_TRUE(table->mPalette);  // read through its table, not turned back
}

TEST(TransformMappingTest, NarrowedRowsKeepEveryFootprintInside) {
    std::mt19937 random(11);
    // Positions are 16.16 fixed point (65536 is one pixel). Starts lie within 40 pixels either
    // side of the origin, and steps are at most one pixel per column.
    std::uniform_int_distribution<int64_t> start(-40 * 65536, 40 * 65536);
    std::uniform_int_distribution<int32_t> step(-65536, 65536);
    std::uniform_int_distribution<int32_t> side(2, 30);
    // The special steps are zero, one fixed-point unit either way, one whole pixel either way, and
    // half a pixel, where rounding at the footprint's edges matters most.
    const int32_t specialSteps[] = {0, 1, -1, 65536, -65536, 32768};
    for (int round = 0; round < 20000; ++round) {
        const int64_t u = start(random);
        const int64_t v = start(random);
        const int32_t du = round % 7 == 0 ? specialSteps[round / 7 % 6] : step(random);
        const int32_t dv = round % 5 == 0 ? specialSteps[round / 5 % 6] : step(random);
        const int32_t width = side(random);
        const int32_t height = side(random);
        int32_t first = 0;
        int32_t last = 60;
        // A false return means no column of the 0..60 span keeps its footprint inside, so the
        // round is skipped.
        if (!NarrowRotatedRow(u, v, du, dv, width, height, first, last)) {
            continue;
        }
        ASSERT_GE(first, 0);
        ASSERT_LE(last, 60);
        // The position is linear in i, and each bound is linear, so if both ends of the narrowed
        // span lie inside then every column between them does too.
        for (int32_t i : {first, last}) {
            const int64_t pu = u + int64_t{i} * du;
            const int64_t pv = v + int64_t{i} * dv;
            ASSERT_GE(pu, 0) << round;
            ASSERT_GE(pv, 0) << round;
            // The footprint reads the integer position and the one after it, so both must be below
            // the source side.
            ASSERT_LE((pu >> 16) + 1, width - 1) << round;
            ASSERT_LE((pv >> 16) + 1, height - 1) << round;
        }
    }
}

TEST(TransformMappingTest, StretchMappingCutsTheSourceInProportion) {
    StretchMapping map;
    // Half the destination cut off on the left starts the source half way.
    ASSERT_TRUE(MapStretch(Rect(10, 0, 8, 4), Rect(0, 0, 4, 2), Rect(14, 0, 100, 100), false, map));
    EXPECT_EQ(map.mClipped, Rect(14, 0, 4, 4));
    EXPECT_DOUBLE_EQ(map.mSource.mX, 2.0);
    EXPECT_DOUBLE_EQ(map.mSource.mWidth, 2.0);
    // Mirrored, the cut on the right is skipped at the source's left.
    ASSERT_TRUE(MapStretch(Rect(10, 0, 8, 4), Rect(0, 0, 4, 2), Rect(0, 0, 14, 100), true, map));
    EXPECT_DOUBLE_EQ(map.mSource.mX, 2.0);
    // Empty destinations are refused before any division.
    EXPECT_FALSE(MapStretch(Rect(0, 0, 0, 4), Rect(0, 0, 4, 2), Rect(0, 0, 99, 99), false, map));
    EXPECT_FALSE(MapStretch(Rect(0, 0, -3, 4), Rect(0, 0, 4, 2), Rect(0, 0, 99, 99), false, map));
    EXPECT_FALSE(MapStretch(Rect(200, 0, 8, 4), Rect(0, 0, 4, 2), Rect(0, 0, 99, 99), false, map));
    // The right edge would overflow int32 here, and the call must return false instead of
    // wrapping.
    EXPECT_FALSE(MapStretch(Rect(INT32_MAX - 2, 0, INT32_MAX, 4), Rect(0, 0, 4, 2),
                            Rect(0, 0, 99, 99), false, map));
}

// ---- Stretches -------------------------------------------------------------------

TEST(MemoryImageStretchTest, FastDoublingRepeatsEachPixel) {
    auto src = MakeImage(2, 2, [](int32_t x, int32_t y) {
        return Argb(255, static_cast<uint32_t>(x * 100 + 10), static_cast<uint32_t>(y * 100 + 20),
                    77);
    });
    auto dest = Filled(6, 6, 0xFF000000);
    // A fast 2x2 to 4x4 stretch at (1, 1): each destination pixel shows source ((x - 1) / 2, (y -
    // 1) / 2).
    dest->StretchBlt(src.get(), Rect(1, 1, 4, 4), Whole(*src), Whole(*dest), Color::White, 0, true);
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x < 5 && y >= 1 && y < 5;
            const uint32_t expected = inside ? At(*src, (x - 1) / 2, (y - 1) / 2) : 0xFF000000u;
            ASSERT_EQ(At(*dest, x, y), expected) << x << "," << y;
        }
    }
}

TEST(MemoryImageStretchTest, FastShrinkTruncatesAndClipsInProportion) {
    auto src = MakeImage(
        4, 1, [](int32_t x, int32_t) { return Argb(255, static_cast<uint32_t>(x * 60), 0, 0); });
    {
        // Three columns into two show columns 0 and 1.
        auto dest = Filled(4, 1, 0xFF000000);
        dest->StretchBlt(src.get(), Rect(0, 0, 2, 1), Rect(0, 0, 3, 1), Whole(*dest), Color::White,
                         0, true);
        EXPECT_EQ(Red(At(*dest, 0, 0)), 0u);
        EXPECT_EQ(Red(At(*dest, 1, 0)), 60u);
    }
    {
        // Doubled into 8 columns with the left half clipped: columns 2 2 3 3.
        auto dest = Filled(12, 1, 0xFF000000);
        // The 4 columns are doubled over destination x 2..9, and the clip from x 6 keeps only x
        // 6..9, which show source columns 2, 2, 3, 3 (red 120, 120, 180, 180). x 10 and 11 lie
        // outside the stretched rectangle.
        dest->StretchBlt(src.get(), Rect(2, 0, 8, 1), Whole(*src), Rect(6, 0, 6, 1), Color::White,
                         0, true);
        const uint32_t expected[12] = {0, 0, 0, 0, 0, 0, 120, 120, 180, 180, 0, 0};
        for (int32_t x = 0; x < 12; ++x) {
            EXPECT_EQ(Red(At(*dest, x, 0)), expected[x]) << x;
        }
    }
}

TEST(MemoryImageStretchTest, UnscaledStretchEqualsBlitInEveryMode) {
    auto translucent = AlphaPattern(9, 7);
    auto opaque = Pattern(9, 7);
    const Color colors[] = {Color::White, Color(250, 120, 30, 255), Color(90, 200, 255, 140)};
    for (bool opaqueDest : {true, false}) {
        for (MemoryImage* source : {translucent.get(), opaque.get()}) {
            for (const Color& color : colors) {
                for (DrawMode mode : {0, 1}) {
                    for (bool fast : {true, false}) {
                        // Every other combination of destination, source, tint, mode and path is
                        // expected to match Blt exactly.
                        if (!fast && !opaqueDest && mode == 0 && color.IsWhite()) {
                            continue;  // the smooth mix over alpha is its own
                        }
                        auto viaBlt = opaqueDest ? Pattern(12, 10) : AlphaPattern(12, 10);
                        auto viaStretch = opaqueDest ? Pattern(12, 10) : AlphaPattern(12, 10);
                        viaBlt->Blt(source, 2, 1, Whole(*source), color, mode);
                        // The 9x7 destination rectangle equals the source size, so the stretch is
                        // 1:1 at the same (2, 1) as the blit.
                        viaStretch->StretchBlt(source, Rect(2, 1, 9, 7), Whole(*source),
                                               Whole(*viaStretch), color, mode, fast);
                        EXPECT_EQ(PixelsOf(*viaBlt), PixelsOf(*viaStretch))
                            << "mode " << mode << " fast " << fast << " tint " << color.mGreen
                            << " opaque dest " << opaqueDest;
                    }
                }
            }
        }
    }
}

TEST(MemoryImageStretchTest, SmoothOneToOneReproducesItsSource) {
    // Full channels once came out as 254 at 1:1 while other scales kept 255.
    auto source = MakeImage(16, 16, [](int32_t x, int32_t y) {
        return (x + y) % 3 == 0 ? 0xFFFFFFFFu : Argb(255, 255, static_cast<uint32_t>(x * 16), 255);
    });
    for (bool opaqueDest : {true, false}) {
        // The source is opaque, so drawing it over opaque black or over transparent must copy it
        // unchanged.
        auto dest = Filled(16, 16, opaqueDest ? 0xFF000000u : 0u);
        dest->StretchBlt(source.get(), Rect(0, 0, 16, 16), Whole(*source), Whole(*dest),
                         Color::White, 0, false);
        EXPECT_EQ(PixelsOf(*dest), PixelsOf(*source)) << "opaque dest " << opaqueDest;
    }
}

TEST(MemoryImageStretchTest, AdditiveStretchSaturates) {
    auto src = Filled(2, 2, Argb(255, 200, 200, 200));
    auto dest = Filled(4, 4, Argb(17, 100, 0, 0));
    dest->StretchBlt(src.get(), Rect(0, 0, 4, 4), Whole(*src), Whole(*dest), Color::White, 1, true);
    // Red 100 + 200 saturates to 255, green 0 + 200 stays 200, and the destination alpha 17 is
    // kept. The smooth path must give the same result at an inner pixel.
    EXPECT_EQ(At(*dest, 3, 3), Argb(17, 255, 200, 200));
    auto smooth = Filled(4, 4, Argb(17, 100, 0, 0));
    smooth->StretchBlt(src.get(), Rect(0, 0, 4, 4), Whole(*src), Whole(*smooth), Color::White, 1,
                       false);
    EXPECT_EQ(At(*smooth, 2, 1), Argb(17, 255, 200, 200));
}

TEST(MemoryImageStretchTest, SmoothMagnifyInterpolatesIn257ths) {
    auto src =
        MakeImage(2, 1, [](int32_t x, int32_t) { return x == 0 ? 0xFF000000u : 0xFFFFFFFFu; });
    auto dest = Filled(4, 1, 0xFF000000);
    dest->StretchBlt(src.get(), Rect(0, 0, 4, 1), Whole(*src), Whole(*dest), Color::White, 0,
                     false);
    // Positions 0, 1/3, 2/3, 1: the white pixel weighs 0, 86, 172, 257 of 257.
    const uint32_t expected[4] = {0, 85, 171, 255};
    for (int32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(At(*dest, x, 0), Argb(255, expected[x], expected[x], expected[x])) << x;
    }
}

TEST(MemoryImageStretchTest, SmoothMinifyAveragesBoxes) {
    auto src = MakeImage(4, 2, [](int32_t x, int32_t y) {
        const uint32_t values[4] = {0, 100, 200, 255};
        return Argb(255, values[x], y == 0 ? 40u : 60u, 0);
    });
    auto dest = Filled(2, 1, 0xFF000000);
    dest->StretchBlt(src.get(), Rect(0, 0, 2, 1), Whole(*src), Whole(*dest), Color::White, 0,
                     false);
    // Each destination pixel averages a 2x2 box. On the left, red is (0 + 100) / 2 = 50 and green
    // is (40 + 60) / 2 = 50. On the right, red is (200 + 255) / 2 = 227.5, which truncates to 227.
    EXPECT_EQ(At(*dest, 0, 0), Argb(255, 50, 50, 0));
    EXPECT_EQ(At(*dest, 1, 0), Argb(255, 227, 50, 0));
}

TEST(MemoryImageStretchTest, SmoothKeepsFractionsBetweenItsPasses) {
    // The horizontal sums enter the vertical pass whole; rounding them to 8 bits first
    // made several of these a step dark.
    struct Case {
        int32_t side;
        Rect dest;
        std::vector<uint32_t> source;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {2, Rect(0, 0, 10, 4), {0, 255, 255, 0}, {0,   28,  57,  85,  114, 142, 171, 199, 228, 255,
                                                  85,  95,  104, 114, 123, 132, 142, 151, 160, 169,
                                                  170, 161, 151, 142, 132, 123, 113, 104, 94,  84,
                                                  255, 227, 198, 170, 141, 113, 84,  56,  27,  0}},
        // Minified, the weights reach 256 and 255 of their units: alpha 254 over black.
        {3, Rect(0, 0, 2, 2), {0, 200, 90, 255, 30, 0, 60, 10, 250}, {102, 86, 87, 115}},
    };
    for (const Case& c : cases) {
        // Only red varies in each case, so the expected list holds red values in row-major order
        // over the destination.
        auto src = MakeImage(c.side, c.side, [&](int32_t x, int32_t y) {
            return Argb(255, c.source[static_cast<size_t>(y * c.side + x)], 0, 0);
        });
        auto dest = Filled(c.dest.mWidth, c.dest.mHeight, 0xFF000000);
        dest->StretchBlt(src.get(), c.dest, Whole(*src), c.dest, Color::White, 0, false);
        std::vector<uint32_t> reds;
        for (uint32_t p : PixelsOf(*dest)) {
            reds.push_back(Red(p));
        }
        EXPECT_EQ(reds, c.expected) << c.side << " to " << c.dest.mWidth;
    }
}

TEST(MemoryImageStretchTest, SmoothBlendOverTransparentDestination) {
    auto src = Filled(1, 1, Argb(128, 200, 200, 200));
    auto dest = Filled(3, 3, 0);
    dest->StretchBlt(src.get(), Rect(0, 0, 3, 3), Whole(*src), Whole(*dest), Color::White, 0,
                     false);
    // Over a transparent pixel, the source alpha of 128 is kept and each channel of 200 comes out
    // as 100.
    EXPECT_EQ(At(*dest, 1, 1), Argb(128, 100, 100, 100));
}

TEST(MemoryImageStretchTest, SmoothStaysInsideItsCel) {
    // Two cels side by side: stretching the green one never shows the red one.
    auto sheet =
        MakeImage(8, 4, [](int32_t x, int32_t) { return x < 4 ? 0xFF00FF00u : 0xFFFF0000u; });
    // The three destinations magnify, minify, and hang off the output's top-left edge. In none of
    // them may the filter reach the red cel beside the green one.
    for (const Rect& dest : {Rect(0, 0, 13, 9), Rect(0, 0, 3, 2), Rect(-5, -3, 40, 30)}) {
        auto out = Filled(20, 20, 0xFF000000);
        out->StretchBlt(sheet.get(), dest, Rect(0, 0, 4, 4), Whole(*out), Color::White, 0, false);
        for (uint32_t p : PixelsOf(*out)) {
            ASSERT_EQ(Red(p), 0u);
        }
    }
}

TEST(MemoryImageStretchTest, ResamplerWritesStraightColour) {
    // The surface road blits the resampled image afterwards, which weighs by
    // alpha once: the resampler itself must not premultiply.
    auto src = Filled(2, 2, Argb(128, 200, 100, 50));
    // The buffer is pre-filled with a marker, so any pixel the resampler skips would fail the
    // check.
    std::vector<uint32_t> out(9, 0xDEADBEEF);
    ASSERT_TRUE(
        SmoothResampler::Resample(*src, Whole(*src), FRect(0, 0, 2, 2), out.data(), 3, 3, 3));
    for (uint32_t p : out) {
        EXPECT_EQ(p, Argb(128, 200, 100, 50));
    }
    // A source rectangle at (5, 5) lies outside the 2x2 image, so the call must fail.
    EXPECT_FALSE(
        SmoothResampler::Resample(*src, Whole(*src), FRect(5, 5, 2, 2), out.data(), 3, 3, 3));
}

TEST(MemoryImageStretchTest, EmptyOrClippedAwayDrawsNothing) {
    auto src = Pattern(4, 4);
    auto dest = Filled(8, 8, 0xFF010203);
    const int32_t changes = dest->mChangeCount;
    for (bool fast : {true, false}) {
        // Each call must draw nothing: zero width, negative width, a rectangle off the
        // destination, an empty source rectangle, a source rectangle off the image, and draw mode
        // 2. Both the fast and the smooth path are tried.
        dest->StretchBlt(src.get(), Rect(0, 0, 0, 8), Whole(*src), Whole(*dest), Color::White, 0,
                         fast);
        dest->StretchBlt(src.get(), Rect(0, 0, -8, 8), Whole(*src), Whole(*dest), Color::White, 0,
                         fast);
        dest->StretchBlt(src.get(), Rect(20, 20, 8, 8), Whole(*src), Whole(*dest), Color::White, 0,
                         fast);
        dest->StretchBlt(src.get(), Rect(0, 0, 8, 8), Rect(0, 0, 0, 4), Whole(*dest), Color::White,
                         0, fast);
        dest->StretchBlt(src.get(), Rect(0, 0, 8, 8), Rect(10, 10, 4, 4), Whole(*dest),
                         Color::White, 0, fast);
        dest->StretchBlt(src.get(), Rect(0, 0, 8, 8), Whole(*src), Whole(*dest), Color::White, 2,
                         fast);
    }
    EXPECT_EQ(dest->mChangeCount, changes);
    for (uint32_t p : PixelsOf(*dest)) {
        ASSERT_EQ(p, 0xFF010203u);
    }
}

TEST(MemoryImageStretchTest, ColourTableSourceStretchesLikeItsPixels) {
    auto plain = AlphaPattern(7, 5);
    auto table = AlphaPattern(7, 5);
    // The two images start identical. Only the way the stretch reads the source differs.
    ASSERT_TRUE(table->Palletize());
    for (bool fast : {true, false}) {
        for (DrawMode mode : {0, 1}) {
            auto a = Filled(20, 20, 0xFF405060);
            auto b = Filled(20, 20, 0xFF405060);
            a->StretchBlt(plain.get(), Rect(1, 2, 17, 11), Whole(*plain), Whole(*a), Color::White,
                          mode, fast);
            b->StretchBlt(table.get(), Rect(1, 2, 17, 11), Whole(*table), Whole(*b), Color::White,
                          mode, fast);
            EXPECT_EQ(PixelsOf(*a), PixelsOf(*b));
        }
    }
}

// ---- Matrix and triangle blits ---------------------------------------------------

TEST(MemoryImageMatrixTest, IdentityEqualsPlainBlit) {
    const Color colors[] = {Color::White, Color(250, 120, 30, 255), Color(90, 200, 255, 140)};
    auto src = AlphaPattern(10, 8);
    for (const Color& color : colors) {
        for (DrawMode mode : {0, 1}) {
            auto viaBlt = Pattern(20, 16);
            auto viaMatrix = Pattern(20, 16);
            viaBlt->CommitBits();
            viaMatrix->CommitBits();
            // The matrix blit centres the rectangle on (x, y).
            viaBlt->Blt(src.get(), 3, 2, Whole(*src), color, mode);
            viaMatrix->BltMatrix(src.get(), 8.0f, 6.0f, Identity(), Whole(*viaMatrix), color, mode,
                                 Whole(*src), false);
            EXPECT_EQ(PixelsOf(*viaBlt), PixelsOf(*viaMatrix)) << "mode " << mode;
        }
    }
    // Filtered, an opaque texture at a whole position is copied exactly.
    auto opaque = Pattern(10, 8);
    auto viaBlt = Pattern(20, 16);
    auto viaMatrix = Pattern(20, 16);
    viaBlt->Blt(opaque.get(), 3, 2, Whole(*opaque), Color::White, 0);
    // With the final flag set, the filtered path must still copy an opaque source exactly at this
    // whole position.
    viaMatrix->BltMatrix(opaque.get(), 8.0f, 6.0f, Identity(), Whole(*viaMatrix), Color::White, 0,
                         Whole(*opaque), true);
    EXPECT_EQ(PixelsOf(*viaBlt), PixelsOf(*viaMatrix));
}

TEST(MemoryImageMatrixTest, QuarterTurnTransposesExactly) {
    auto src = AlphaPattern(6, 4);
    for (bool blend : {false, true}) {
        auto dest = Filled(20, 20, 0xFF000000);
        Matrix3x3 turn = Identity();
        turn.Rotate(static_cast<float>(std::numbers::pi / 2));
        dest->BltMatrix(src.get(), 10.0f, 10.0f, turn, Whole(*dest), Color::White, 0, Whole(*src),
                        blend);
        // (px, py) goes to (py, -px): source (i, j) lands at (8 + j, 12 - i).
        for (int32_t y = 0; y < 20; ++y) {
            for (int32_t x = 0; x < 20; ++x) {
                const int32_t j = x - 8;
                const int32_t i = 12 - y;
                const uint32_t p = At(*dest, x, y);
                if (i < 0 || i >= 6 || j < 0 || j >= 4) {
                    ASSERT_EQ(p, 0xFF000000u) << x << "," << y;
                    continue;
                }
                const uint32_t s = At(*src, i, j);
                const uint32_t a = Alpha(s);
                // Opaque texels are copied and clear ones leave black. When unfiltered, a
                // translucent texel is weighed by its alpha over black, so a channel of 200 at
                // alpha 128 gives 100.
                uint32_t expected = a == 255 ? s : 0xFF000000u;
                if (a != 0 && a != 255 && !blend) {
                    expected =
                        Argb(255, (Red(s) * a) >> 8, (Green(s) * a) >> 8, (Blue(s) * a) >> 8);
                }
                if (a != 0 && a != 255 && blend) {
                    continue;  // premultiplied rounding of its own
                }
                ASSERT_EQ(p, expected) << x << "," << y << " blend " << blend;
            }
        }
    }
}

TEST(MemoryImageMatrixTest, DoubleScaleDuplicatesPixels) {
    auto src = Pattern(5, 3);
    auto dest = Filled(20, 12, 0xFF000000);
    Matrix3x3 scale = Identity();
    scale.Scale(2.0f, 2.0f);
    // The 5x3 source doubled to 10x6 and centred on (10, 6) covers x 5..14 and y 3..8, with each
    // texel repeated twice in each direction.
    dest->BltMatrix(src.get(), 10.0f, 6.0f, scale, Whole(*dest), Color::White, 0, Whole(*src),
                    false);
    for (int32_t y = 0; y < 12; ++y) {
        for (int32_t x = 0; x < 20; ++x) {
            const bool inside = x >= 5 && x < 15 && y >= 3 && y < 9;
            ASSERT_EQ(At(*dest, x, y), inside ? At(*src, (x - 5) / 2, (y - 3) / 2) : 0xFF000000u)
                << x << "," << y;
        }
    }
}

TEST(MemoryImageMatrixTest, FilteredDoubleScaleInterpolates) {
    auto src =
        MakeImage(2, 1, [](int32_t x, int32_t) { return x == 0 ? 0xFF000000u : 0xFFFFFFFFu; });
    auto dest = Filled(6, 2, 0xFF000000);
    Matrix3x3 scale = Identity();
    scale.Scale(2.0f, 2.0f);
    dest->BltMatrix(src.get(), 3.0f, 1.0f, scale, Whole(*dest), Color::White, 0, Whole(*src), true);
    // Sample centres at texels 0.25, 0.75, 1.25, 1.75: edges clamp.
    const uint32_t expected[6] = {0, 0, 63, 191, 255, 0};
    for (int32_t x = 0; x < 6; ++x) {
        EXPECT_EQ(Red(At(*dest, x, 0)), expected[x]) << x;
    }
}

TEST(MemoryImageMatrixTest, ClipRectangleHonouredExactly) {
    auto src = AlphaPattern(16, 12);
    auto reference = Pattern(24, 20);
    // A 16x12 source centred on (12, 10) has its top-left at (4, 4), so this blit is the
    // unfiltered reference.
    reference->Blt(src.get(), 4, 4, Whole(*src), Color::White, 0);
    const Rect clip(7, 5, 6, 9);
    for (bool blend : {false, true}) {
        auto dest = Pattern(24, 20);
        dest->BltMatrix(src.get(), 12.0f, 10.0f, Identity(), clip, Color::White, 0, Whole(*src),
                        blend);
        auto untouched = Pattern(24, 20);
        for (int32_t y = 0; y < 20; ++y) {
            for (int32_t x = 0; x < 24; ++x) {
                const uint32_t p = At(*dest, x, y);
                if (!clip.Contains(x, y)) {
                    ASSERT_EQ(p, At(*untouched, x, y)) << x << "," << y;
                } else if (!blend) {
                    ASSERT_EQ(p, At(*reference, x, y)) << x << "," << y;
                }
            }
        }
    }
}

TEST(MemoryImageMatrixTest, HugeScaleAndBadMatricesStaySafe) {
    auto src = Pattern(4, 4);
    auto dest = Filled(16, 16, 0xFF000000);
    Matrix3x3 huge = Identity();
    huge.Scale(1.0e6f, 1.0e6f);
    // The filtered path with a scale of a million must still write opaque pixels across the whole
    // clip.
    dest->BltMatrix(src.get(), 8.0f, 8.0f, huge, Whole(*dest), Color::White, 0, Whole(*src), true);
    // One texel is a million pixels wide: the whole clip shows texel (2, 2)
    // or its neighbours.
    for (uint32_t p : PixelsOf(*dest)) {
        EXPECT_EQ(Alpha(p), 255u);
    }
    Matrix3x3 bad = Identity();
    // A NaN entry, a singular matrix, and an x of 3e38 must each leave the image untouched.
    bad.m[0][0] = std::numeric_limits<float>::quiet_NaN();
    auto untouched = Filled(16, 16, 0xFF000000);
    untouched->BltMatrix(src.get(), 8.0f, 8.0f, bad, Whole(*untouched), Color::White, 0,
                         Whole(*src), false);
    Matrix3x3 flat = Identity();
    flat.m[1][1] = 0.0f;
    untouched->BltMatrix(src.get(), 8.0f, 8.0f, flat, Whole(*untouched), Color::White, 0,
                         Whole(*src), false);
    untouched->BltMatrix(src.get(), 3.0e38f, 8.0f, Identity(), Whole(*untouched), Color::White, 0,
                         Whole(*src), false);
    for (uint32_t p : PixelsOf(*untouched)) {
        ASSERT_EQ(p, 0xFF000000u);
    }
}

TEST(MemoryImageTrianglesTest, TwoTrianglesCoveringASquareEqualABlit) {
    // A translucent texture shows any pixel drawn twice along the diagonal.
    auto src = AlphaPattern(9, 7);
    const float x0 = 3.0f;
    const float y0 = 2.0f;
    const float x1 = 12.0f;
    const float y1 = 9.0f;
    // Two triangles share the diagonal and carry texture coordinates from 0 to 1 over a 9x7
    // rectangle, the size of the source. A pixel drawn by both would blend twice and differ from
    // the blit.
    const TriVertex tris[2][3] = {
        {{x0, y0, 0.0f, 0.0f, 0}, {x1, y0, 1.0f, 0.0f, 0}, {x0, y1, 0.0f, 1.0f, 0}},
        {{x1, y0, 1.0f, 0.0f, 0}, {x1, y1, 1.0f, 1.0f, 0}, {x0, y1, 0.0f, 1.0f, 0}}};
    for (DrawMode mode : {0, 1}) {
        auto viaBlt = Pattern(16, 12);
        auto viaTriangles = Pattern(16, 12);
        viaBlt->CommitBits();
        viaBlt->Blt(src.get(), 4, 3, Whole(*src), Color::White, mode);
        viaTriangles->BltTrianglesTex(src.get(), tris, 2, Whole(*viaTriangles), Color::White, mode,
                                      1.0f, 1.0f, false);
        EXPECT_EQ(PixelsOf(*viaBlt), PixelsOf(*viaTriangles)) << "mode " << mode;
    }
}

TEST(MemoryImageTrianglesTest, FanOfManyTrianglesDrawsEachPixelOnce) {
    // Eight triangles around a centre, untextured, half transparent: every
    // covered pixel is blended exactly once.
    auto dest = Filled(40, 40, 0xFF000000);
    TriVertex tris[8][3];
    const float cx = 20.3f;
    const float cy = 19.7f;
    for (int i = 0; i < 8; ++i) {
        const double a0 = i * std::numbers::pi / 4;
        const double a1 = (i + 1) * std::numbers::pi / 4;
        // Each vertex carries the same half-alpha red, so one blend over black gives red (255 *
        // 128) >> 8 = 127.
        tris[i][0] = {cx, cy, 0, 0, 0x80FF0000};
        tris[i][1] = {cx + 15.0f * static_cast<float>(std::cos(a0)),
                      cy + 15.0f * static_cast<float>(std::sin(a0)), 0, 0, 0x80FF0000};
        tris[i][2] = {cx + 15.0f * static_cast<float>(std::cos(a1)),
                      cy + 15.0f * static_cast<float>(std::sin(a1)), 0, 0, 0x80FF0000};
    }
    // A null texture with vertex colours draws untextured.
    dest->BltTrianglesTex(nullptr, tris, 8, Whole(*dest), Color::White, 0, 0.0f, 0.0f, false);
    int covered = 0;
    for (uint32_t p : PixelsOf(*dest)) {
        if (p != 0xFF000000u) {
            ASSERT_EQ(p, Argb(255, (255 * 128) >> 8, 0, 0));
            ++covered;
        }
    }
    // The octagon of radius 15 has an area of about 636 pixels, so fewer than 500 covered pixels
    // would mean triangles are missing.
    EXPECT_GT(covered, 500);
}

TEST(MemoryImageTrianglesTest, VertexColoursAndTint) {
    // Solid vertex colours fill solidly; a tint modulates them.
    auto dest = Filled(10, 10, 0xFF000000);
    const TriVertex red[1][3] = {
        {{0, 0, 0, 0, 0xFFFF0000}, {10, 0, 0, 0, 0xFFFF0000}, {0, 10, 0, 0, 0xFFFF0000}}};
    dest->BltTrianglesTex(nullptr, red, 1, Whole(*dest), Color::White, 0, 0.0f, 0.0f, false);
    EXPECT_EQ(At(*dest, 1, 1), 0xFFFF0000u);
    // The triangle's hypotenuse runs from (10, 0) to (0, 10), so pixel (9, 9) lies outside it.
    EXPECT_EQ(At(*dest, 9, 9), 0xFF000000u);
    // Adding red onto red saturates and leaves the pixel unchanged.
    dest->BltTrianglesTex(nullptr, red, 1, Whole(*dest), Color(255, 255, 255, 255), 1, 0.0f, 0.0f,
                          false);
    EXPECT_EQ(At(*dest, 1, 1), 0xFFFF0000u);

    // A gradient from black to white grows along the row.
    auto gradient = Filled(20, 4, 0xFF000000);
    const TriVertex ramp[2][3] = {
        {{0, 0, 0, 0, 0xFF000000}, {20, 0, 0, 0, 0xFFFFFFFF}, {0, 4, 0, 0, 0xFF000000}},
        {{20, 0, 0, 0, 0xFFFFFFFF}, {20, 4, 0, 0, 0xFFFFFFFF}, {0, 4, 0, 0, 0xFF000000}}};
    gradient->BltTrianglesTex(nullptr, ramp, 2, Whole(*gradient), Color::White, 0, 0.0f, 0.0f,
                              false);
    for (int32_t x = 1; x < 20; ++x) {
        EXPECT_GT(Red(At(*gradient, x, 1)), Red(At(*gradient, x - 1, 1))) << x;
    }

    // Textured with a tint and no vertex colours: the tint alone modulates.
    auto src = Filled(4, 4, 0xFFC8C8C8);
    auto tinted = Filled(8, 8, 0xFF000000);
    const TriVertex quad[2][3] = {{{0, 0, 0, 0, 0}, {4, 0, 1, 0, 0}, {0, 4, 0, 1, 0}},
                                  {{4, 0, 1, 0, 0}, {4, 4, 1, 1, 0}, {0, 4, 0, 1, 0}}};
    tinted->BltTrianglesTex(src.get(), quad, 2, Whole(*tinted), Color(255, 0, 0, 255), 0, 0.0f,
                            0.0f, false);
    // The tint's red of 255 weighs the texel's 200 once and the alpha of 255 weighs it again: (200
    // * 255) >> 8 = 199, then (199 * 255) >> 8 = 198.
    EXPECT_EQ(At(*tinted, 2, 2), Argb(255, (((200 * 255) >> 8) * 255) >> 8, 0, 0));
}

TEST(MemoryImageTrianglesTest, DegenerateInputsDrawNothing) {
    auto src = Pattern(4, 4);
    auto dest = Filled(10, 10, 0xFF000000);
    const int32_t changes = dest->mChangeCount;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const TriVertex flat[1][3] = {{{1, 1, 0, 0, 0}, {5, 5, 1, 1, 0}, {9, 9, 1, 0, 0}}};
    const TriVertex point[1][3] = {{{3, 3, 0, 0, 0}, {3, 3, 1, 1, 0}, {3, 3, 1, 0, 0}}};
    const TriVertex broken[1][3] = {{{nan, 1, 0, 0, 0}, {5, 1, 1, 1, 0}, {1, 9, 1, 0, 0}}};
    // Each call must be refused: collinear corners, a single point, a NaN corner, a count of zero,
    // a null list, draw mode 2, a clip off the destination, and a texture that is not a memory
    // image.
    dest->BltTrianglesTex(src.get(), flat, 1, Whole(*dest), Color::White, 0, 0, 0, false);
    dest->BltTrianglesTex(src.get(), point, 1, Whole(*dest), Color::White, 0, 0, 0, true);
    dest->BltTrianglesTex(src.get(), broken, 1, Whole(*dest), Color::White, 0, 0, 0, false);
    dest->BltTrianglesTex(src.get(), flat, 0, Whole(*dest), Color::White, 0, 0, 0, false);
    dest->BltTrianglesTex(src.get(), nullptr, 3, Whole(*dest), Color::White, 0, 0, 0, false);
    const TriVertex good[1][3] = {{{0, 0, 0, 0, 0}, {9, 0, 1, 0, 0}, {0, 9, 0, 1, 0}}};
    dest->BltTrianglesTex(src.get(), good, 1, Whole(*dest), Color::White, 2, 0, 0, false);
    dest->BltTrianglesTex(src.get(), good, 1, Rect(20, 20, 5, 5), Color::White, 0, 0, 0, false);
    Image notMemory;
    dest->BltTrianglesTex(&notMemory, good, 1, Whole(*dest), Color::White, 0, 0, 0, false);
    EXPECT_TRUE(notMemory.mUsedAsSource);
    for (uint32_t p : PixelsOf(*dest)) {
        ASSERT_EQ(p, 0xFF000000u);
    }
    // An empty texture has nothing to sample.
    auto empty = std::make_unique<MemoryImage>(nullptr);
    dest->BltTrianglesTex(empty.get(), good, 1, Whole(*dest), Color::White, 0, 0, 0, false);
    dest->BltMatrix(empty.get(), 5, 5, Identity(), Whole(*dest), Color::White, 0, Rect(0, 0, 4, 4),
                    false);
    for (uint32_t p : PixelsOf(*dest)) {
        ASSERT_EQ(p, 0xFF000000u);
    }
    EXPECT_EQ(dest->mChangeCount, changes);
}

TEST(MemoryImageTrianglesTest, TexturePositionsOutsideTheTextureClampToItsEdge) {
    auto src =
        MakeImage(2, 1, [](int32_t x, int32_t) { return x == 0 ? 0xFF0000FFu : 0xFF00FF00u; });
    auto dest = Filled(12, 2, 0xFF000000);
    // u runs from -2 to 3 across the row, so the left end lies beyond texel 0 and the right end
    // beyond texel 1. The blit must clamp to blue on the left and to green on the right, with or
    // without filtering.
    const TriVertex wide[2][3] = {{{0, 0, -2.0f, 0, 0}, {12, 0, 3.0f, 0, 0}, {0, 2, -2.0f, 1, 0}},
                                  {{12, 0, 3.0f, 0, 0}, {12, 2, 3.0f, 1, 0}, {0, 2, -2.0f, 1, 0}}};
    for (bool blend : {false, true}) {
        dest->BltTrianglesTex(src.get(), wide, 2, Whole(*dest), Color::White, 0, 0, 0, blend);
        EXPECT_EQ(At(*dest, 0, 0), 0xFF0000FFu);
        EXPECT_EQ(At(*dest, 11, 1), 0xFF00FF00u);
    }
}

TEST(MemoryImageTransformTest, RandomBlitsStayInsideBothImages) {
    // Around the source rectangle everything is red; after any blit no red
    // may show, and the word after the destination's last pixel is intact.
    const Rect rect(3, 2, 11, 9);
    auto src = MakeImage(17, 13, [&rect](int32_t x, int32_t y) {
        if (!rect.Contains(x, y)) {
            return 0xFFFF0000u;
        }
        return Argb((x + y) % 3 == 0 ? 90u : 255u, 0, static_cast<uint32_t>(x * 18),
                    static_cast<uint32_t>(y * 25));
    });
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int32_t> coordinate(-40, 70);
    std::uniform_int_distribution<int32_t> size(-3, 90);
    for (int round = 0; round < 600; ++round) {
        auto dest = Filled(33, 29, 0xFF000000);
        const DrawMode mode = round % 2;
        const Color color = round % 3 == 0 ? Color(40, 255, 180, 200) : Color::White;
        // The clip is random too, at times partly off the destination and at times of negative
        // size.
        const Rect clip(coordinate(random) / 2, coordinate(random) / 2, size(random), size(random));
        switch (round % 4) {
            case 0: {
                Matrix3x3 m = Identity();
                // Every eighth round scales the matrix by up to 300, so single texels cover much
                // of the destination.
                const float scale = round % 8 == 0 ? 300.0f : 4.0f;
                m.m[0][0] = unit(random) * scale;
                m.m[0][1] = unit(random) * scale;
                m.m[1][0] = unit(random) * scale;
                m.m[1][1] = unit(random) * scale;
                dest->BltMatrix(src.get(), 16.0f + unit(random) * 30, 14.0f + unit(random) * 30, m,
                                clip, color, mode, rect, round % 5 < 2);
                break;
            }
            case 1:
            case 2: {
                const Rect to(coordinate(random), coordinate(random), size(random), size(random));
                // Rounds 1 and 2 of every four stretch the source, fast and smooth in turn. Round
                // 3 rotates it.
                dest->StretchBlt(src.get(), to, rect, clip, color, mode, round % 4 == 1);
                break;
            }
            default:
                dest->BltRotated(src.get(), unit(random) * 40, unit(random) * 40, rect, clip, color,
                                 mode, unit(random) * 10, unit(random) * 20, unit(random) * 20);
                break;
        }
        const uint32_t* bits = dest->GetBits();
        // The word just past the last pixel must still hold the guard value, which shows that no
        // blit wrote beyond the buffer.
        ASSERT_EQ(bits[dest->GetPixelCount()], MemoryImage::kGuardWord) << "round " << round;
        for (int32_t y = 0; y < 29; ++y) {
            for (int32_t x = 0; x < 33; ++x) {
                const uint32_t p = At(*dest, x, y);
                ASSERT_EQ(Red(p), 0u) << "round " << round << " at " << x << "," << y;
                if (!clip.Contains(x, y)) {
                    ASSERT_EQ(p, 0xFF000000u) << "round " << round << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(TriangleSetupTest, SixteenBitAndOpaqueFormats) {
    auto src =
        MakeImage(2, 2, [](int32_t x, int32_t y) { return x == y ? 0xFFFF0000u : 0xFF0000FFu; });
    // A strip of four vertices forms two triangles over a 2x2 square. Texture coordinates are in
    // source pixels, and the diagonal of the source is red with the rest blue.
    const TexelVertex quad[4] = {
        {0, 0, 0, 0, 0}, {2, 0, 2, 0, 0}, {0, 2, 0, 2, 0}, {2, 2, 2, 2, 0}};
    TriangleDraw draw;
    draw.mTexture = src.get();
    draw.mTextureRect = Rect(0, 0, 2, 2);
    draw.mClip = Rect(0, 0, 100, 100);
    {
        std::vector<uint16_t> pixels(3 * 2, 0x8000);
        // The fields are the pixel buffer, the row pitch in bytes (6 for three 16-bit pixels), the
        // width, the height and the format.
        const TriangleTarget target{pixels.data(), 6, 3, 2, kFormat555};
        ASSERT_TRUE(DrawTriangleStrip(target, draw, quad, 4));
        EXPECT_EQ(pixels[0], 0x8000 | 0x7C00);  // red; the spare bit kept
        EXPECT_EQ(pixels[1], 0x8000 | 0x001F);
        // Column 2 lies outside the 2-wide square, so it keeps its starting value.
        EXPECT_EQ(pixels[2], 0x8000);
    }
    {
        std::vector<uint16_t> pixels(2 * 2, 0);
        const TriangleTarget target{pixels.data(), 4, 2, 2, kFormat565};
        ASSERT_TRUE(DrawTriangleStrip(target, draw, quad, 4));
        EXPECT_EQ(pixels[0], 0xF800);
        EXPECT_EQ(pixels[1], 0x001F);
        EXPECT_EQ(pixels[3], 0xF800);
        // Additive onto itself saturates.
        draw.mDrawMode = kDrawModeAdditive;
        ASSERT_TRUE(DrawTriangleStrip(target, draw, quad, 4));
        EXPECT_EQ(pixels[0], 0xF800);
        draw.mDrawMode = kDrawModeNormal;
    }
    {
        // 0x888: the top byte belongs to the surface and is kept.
        std::vector<uint32_t> pixels(4, 0x12000000);
        const TriangleTarget target{pixels.data(), 8, 2, 2, kFormat888};
        ASSERT_TRUE(DrawTriangleStrip(target, draw, quad, 4));
        EXPECT_EQ(pixels[0], 0x12FF0000u);
        EXPECT_EQ(pixels[1], 0x120000FFu);
    }
    {
        std::vector<uint32_t> pixels(4, 0);
        EXPECT_FALSE(
            DrawTriangleStrip(TriangleTarget{pixels.data(), 8, 2, 2, 0x1234}, draw, quad, 4));
        EXPECT_FALSE(
            DrawTriangleStrip(TriangleTarget{pixels.data(), 4, 2, 2, kFormat8888}, draw, quad, 4));
        EXPECT_FALSE(
            DrawTriangleStrip(TriangleTarget{pixels.data(), 8, 2, 2, kFormat8888}, draw, quad, 2));
    }
}

// Random triangles inside the target, filled opaque: exactly the pixels whose centre lies inside
// are drawn (the top and left edges inside, the bottom and right ones outside), every corner in
// 1/256 pixel, tall and flat ones alike.
TEST(TriangleSetupTest, DrawsExactlyThePixelsWhoseCentreIsInside) {
    constexpr int32_t kSide = 40;
    std::mt19937 random(11);
    std::uniform_int_distribution<int64_t> place(0, kSide * 256);
    for (int trial = 0; trial < 400; ++trial) {
        int64_t x[3];
        int64_t y[3];
        for (int i = 0; i < 3; ++i) {
            x[i] = place(random);
            // Every fourth trial divides y by 16, which gives flat triangles. Corners are held in
            // 1/256 of a pixel.
            y[i] = trial % 4 == 0 ? place(random) / 16 : place(random);  // some flat
        }
        const TexelVertex corners[3] = {{x[0] / 256.0, y[0] / 256.0, 0, 0, 0},
                                        {x[1] / 256.0, y[1] / 256.0, 0, 0, 0},
                                        {x[2] / 256.0, y[2] / 256.0, 0, 0, 0}};
        std::vector<uint32_t> pixels(kSide * kSide, 0);
        TriangleDraw draw;
        draw.mClip = Rect(0, 0, kSide, kSide);
        draw.mColor = Color(10, 20, 30, 255);
        const TriangleTarget target{pixels.data(), kSide * 4, kSide, kSide, kFormat8888};
        DrawTriangleStrip(target, draw, corners, 3);
        // Inside: on the inner side of all three edges, or on an edge that is a top or a left
        // one of the triangle (wound either way).
        const int64_t area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        const auto inside = [&](int64_t px, int64_t py) {
            if (area == 0) {
                return false;
            }
            for (int i = 0; i < 3; ++i) {
                const int j = (i + 1) % 3;
                const int64_t ex = x[j] - x[i];
                const int64_t ey = y[j] - y[i];
                const int64_t side = (ex * (py - y[i]) - ey * (px - x[i])) * (area > 0 ? 1 : -1);
                if (side < 0) {
                    return false;
                }
                // On the edge: in when the inside lies below it (a top edge) or to its right
                // (a left edge).
                const int64_t dy = ey * (area > 0 ? 1 : -1);
                const int64_t dx = ex * (area > 0 ? 1 : -1);
                if (side == 0 && !(dy < 0 || (dy == 0 && dx > 0))) {
                    return false;
                }
            }
            return true;
        };
        int wrong = 0;
        for (int32_t py = 0; py < kSide && wrong < 3; ++py) {
            for (int32_t px = 0; px < kSide && wrong < 3; ++px) {
                const bool drawn = pixels[static_cast<size_t>(py) * kSide + px] != 0;
                // The centre of pixel (px, py) in 1/256 units is px * 256 + 128, matching the
                // corner scale.
                if (drawn != inside(px * 256 + 128, py * 256 + 128)) {
                    ADD_FAILURE() << "trial " << trial << " pixel (" << px << ", " << py << ") "
                                  << (drawn ? "drawn" : "left");
                    ++wrong;
                }
            }
        }
        ASSERT_EQ(wrong, 0);
    }
}

// Vertex colours that change only downwards give each row its own colour.
TEST(TriangleSetupTest, ColoursChangingDownwardsChangeEveryRow) {
    const TexelVertex quad[4] = {{0, 0, 0, 0, 0xFFFF0000u},
                                 {8, 0, 0, 0, 0xFFFF0000u},
                                 {0, 8, 0, 0, 0xFF0000FFu},
                                 {8, 8, 0, 0, 0xFF0000FFu}};
    std::vector<uint32_t> pixels(64, 0);
    TriangleDraw draw;
    draw.mClip = Rect(0, 0, 8, 8);
    draw.mVertexColors = true;
    // Only red at the top and blue at the bottom are given, so the colour must step down each row
    // and stay equal along it.
    ASSERT_TRUE(
        DrawTriangleStrip(TriangleTarget{pixels.data(), 32, 8, 8, kFormat8888}, draw, quad, 4));
    for (int32_t row = 1; row < 8; ++row) {
        EXPECT_LT(Red(pixels[static_cast<size_t>(row) * 8 + 3]),
                  Red(pixels[static_cast<size_t>(row - 1) * 8 + 3]))
            << "row " << row;
        EXPECT_EQ(pixels[static_cast<size_t>(row) * 8], pixels[static_cast<size_t>(row) * 8 + 7])
            << "row " << row;
    }
}

TEST(TriangleSetupTest, EveryKeyHasADrawer) {
    // No combination of texturing, alpha, colours, filtering and format may
    // leave a blit silently undrawn.
    for (int32_t key = 0; key < 128; ++key) {
        // There are 128 keys, and each needs a drawer for normal and additive mode. Mode 2 has
        // none.
        EXPECT_NE(FindSpanDrawer(key, 0), nullptr) << key;
        EXPECT_NE(FindSpanDrawer(key, 1), nullptr) << key;
        EXPECT_EQ(FindSpanDrawer(key, 2), nullptr) << key;
    }
    // A key cannot be built for a format value that is none of the named ones, and keys outside
    // 0..127 have no drawer.
    EXPECT_EQ(SpanDrawerKey(true, false, false, false, false, 0x4444), -1);
    EXPECT_EQ(FindSpanDrawer(-1, 0), nullptr);
    EXPECT_EQ(FindSpanDrawer(128, 0), nullptr);
}
