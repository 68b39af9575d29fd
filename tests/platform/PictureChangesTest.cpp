#include "platform/PictureChanges.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace platform {
namespace {

bool Inside(const SurfaceRect& rect, int32_t x, int32_t y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

struct ChangesCase {
    const char* name;
    int32_t width;
    int32_t height;
    int32_t bytesPerPixel;
};

// Rounds of scattered changes, each presented inside a larger area that also holds pixels
// rewritten with their own values: every pixel that differs from the round before lies in a
// reported rectangle, every rectangle inside the area presented, and an unchanged area gives
// none. Widths off the chunk size leave short chunks at the rows' ends.
TEST(PictureChanges, ReportsEveryChangedPixelAndNothingElse) {
    const ChangesCase cases[] = {{"16-bit", 160, 120, 2},
                                 {"32-bit", 160, 120, 4},
                                 {"16-bit odd", 83, 37, 2},
                                 {"32-bit odd", 83, 37, 4}};
    for (const ChangesCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PixelFormat format =
            c.bytesPerPixel == 2 ? PixelFormat::Rgb565() : PixelFormat::Xrgb8888();
        const int32_t pitch = c.width * c.bytesPerPixel + 12;
        std::vector<uint8_t> bits(static_cast<size_t>(pitch) * c.height);
        std::mt19937 random(7);
        for (uint8_t& byte : bits) {
            byte = static_cast<uint8_t>(random());
        }
        const PixelView view{bits.data(), pitch, c.width, c.height, c.bytesPerPixel};
        PictureChanges changes;
        std::vector<SurfaceRect> out;
        // Known nothing yet: all of it.
        changes.Take(view, format, {3, 3, 5, 5}, false, out);
        ASSERT_EQ(out, (std::vector<SurfaceRect>{{0, 0, c.width, c.height}}));
        const auto pixelAt = [&](int32_t x, int32_t y) {
            return bits.data() + static_cast<size_t>(y) * pitch +
                   static_cast<size_t>(x) * c.bytesPerPixel;
        };
        for (int round = 0; round < 40; ++round) {
            const std::vector<uint8_t> before = bits;
            const int32_t left = static_cast<int32_t>(random() % c.width);
            const int32_t top = static_cast<int32_t>(random() % c.height);
            const SurfaceRect presented{left, top,
                                        left + 1 + static_cast<int32_t>(random() % c.width),
                                        top + 1 + static_cast<int32_t>(random() % c.height)};
            const int spots = round % 5 == 0 ? 0 : static_cast<int>(random() % 12);
            for (int i = 0; i < spots; ++i) {
                const int32_t x = left + static_cast<int32_t>(
                                             random() % static_cast<uint32_t>(presented.Width()));
                const int32_t y = top + static_cast<int32_t>(
                                            random() % static_cast<uint32_t>(presented.Height()));
                if (x < c.width && y < c.height) {
                    // One byte of the pixel: a change the chunks must not round away.
                    pixelAt(x, y)[random() % c.bytesPerPixel] ^= 0x10;
                }
            }
            out.clear();
            changes.Take(view, format, presented, false, out);
            bool any = false;
            for (int32_t y = 0; y < c.height; ++y) {
                for (int32_t x = 0; x < c.width; ++x) {
                    const size_t at =
                        static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * c.bytesPerPixel;
                    if (std::equal(bits.begin() + at, bits.begin() + at + c.bytesPerPixel,
                                   before.begin() + at)) {
                        continue;
                    }
                    any = true;
                    bool reported = false;
                    for (const SurfaceRect& rect : out) {
                        reported = reported || Inside(rect, x, y);
                    }
                    ASSERT_TRUE(reported) << "round " << round << " (" << x << ", " << y << ")";
                }
            }
            for (const SurfaceRect& rect : out) {
                EXPECT_GT(rect.Width(), 0);
                EXPECT_GT(rect.Height(), 0);
                EXPECT_GE(rect.left, presented.left);
                EXPECT_GE(rect.top, presented.top);
                EXPECT_LE(rect.right, std::min(presented.right, c.width));
                EXPECT_LE(rect.bottom, std::min(presented.bottom, c.height));
                EXPECT_LE(rect.Height(), PictureChanges::kBandRows);
            }
            if (!any) {
                EXPECT_TRUE(out.empty()) << "round " << round;
            }
            // The copy took the change in: the same picture again differs nowhere.
            out.clear();
            changes.Take(view, format, {0, 0, c.width, c.height}, false, out);
            EXPECT_TRUE(out.empty()) << "round " << round;
        }
        // Everything asked for, another format, or after Forget: all of it again.
        const std::vector<SurfaceRect> whole{{0, 0, c.width, c.height}};
        out.clear();
        changes.Take(view, format, {1, 1, 2, 2}, true, out);
        EXPECT_EQ(out, whole);
        out.clear();
        changes.Take(view, c.bytesPerPixel == 2 ? PixelFormat::Rgb555() : format, {1, 1, 2, 2},
                     false, out);
        EXPECT_EQ(out, c.bytesPerPixel == 2 ? whole : std::vector<SurfaceRect>{});
        changes.Forget();
        out.clear();
        changes.Take(view, format, {1, 1, 2, 2}, false, out);
        EXPECT_EQ(out, whole);
    }
}

// Changes a few pixels apart in a band come back as one rectangle; far apart, as two.
TEST(PictureChanges, RunsJoinAcrossSmallGapsWithinABand) {
    std::vector<uint32_t> pixels(200 * 20, 0);
    const PixelView view{reinterpret_cast<uint8_t*>(pixels.data()), 800, 200, 20, 4};
    PictureChanges changes;
    std::vector<SurfaceRect> out;
    changes.Take(view, PixelFormat::Xrgb8888(), {0, 0, 200, 20}, false, out);
    pixels[1 * 200 + 10] = 1;
    pixels[2 * 200 + 20] = 1;   // near: joined
    pixels[1 * 200 + 150] = 1;  // far: apart
    out.clear();
    changes.Take(view, PixelFormat::Xrgb8888(), {0, 0, 200, 20}, false, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(Inside(out[0], 10, 1) && Inside(out[0], 20, 2));
    EXPECT_TRUE(Inside(out[1], 150, 1));
    EXPECT_LT(out[1].Width(), 16);
    EXPECT_EQ(out[0].top, 1);
    EXPECT_EQ(out[0].bottom, 3);
}

}  // namespace
}  // namespace platform
