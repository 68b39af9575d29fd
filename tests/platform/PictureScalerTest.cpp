/*
 * Tests PictureScaler by checking it against PlainScaler, a straightforward per-pixel version of
 * the same truncating bilinear arithmetic in 1/256-pixel steps. The tests check small pictures
 * with known values and the widening of 16-bit pictures. They check that AreaChangedBy covers
 * every output pixel a change can affect, and that Scale matches the plain arithmetic exactly,
 * both for the whole picture and for arbitrary parts, without writing outside the area asked for.
 * A last test keeps an output up to date through ScaleChanges alone, in ARGB, 10-bit and r5g6b5
 * output, and checks every pixel and every write. One scaler is reused across fits, formats and
 * pictures, so any state it keeps must follow those changes.
 */
#include "platform/PictureScaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <vector>

namespace platform {
namespace {

// A 2x2 picture doubled: corners keep their colours, the pixels between mix them.
TEST(PictureScaler, DoublesATwoByTwoPictureWithFilteredInnerPixels) {
    // Read as XRGB: black, red, blue and white, in row order.
    uint32_t pixels[4] = {0x000000, 0xFF0000, 0x0000FF, 0xFFFFFF};
    // A pitch of 8 bytes is exactly two 4-byte pixels, with no padding.
    const PixelView view{reinterpret_cast<uint8_t*>(pixels), 8, 2, 2, 4};
    const PictureFit fit = PictureFit::Make(2, 2, 4, 4);
    PictureScaler scaler;
    const SurfaceRect area = scaler.AreaChangedBy(fit, {0, 0, 2, 2});
    // A change covering the whole 2x2 picture affects the whole 4x4 fit.
    ASSERT_EQ(area, (SurfaceRect{0, 0, 4, 4}));
    std::vector<uint32_t> out(16, 0);
    scaler.Scale(fit, view, PixelFormat::Xrgb8888(), area, out.data(), 4);
    // Output alpha is always opaque, and a corner samples only its own source pixel.
    EXPECT_EQ(out[0], 0xFF000000u);
    EXPECT_EQ(out[3], 0xFFFF0000u);
    EXPECT_EQ(out[12], 0xFF0000FFu);
    EXPECT_EQ(out[15], 0xFFFFFFFFu);
    // A quarter of the way from black to red.
    EXPECT_EQ(out[1], 0xFF3F0000u);
    // Between all four: a quarter of red and blue, a sixteenth of white's green.
    EXPECT_EQ(out[5], 0xFF3F0F3Fu);
}

// A 16-bit picture is widened first: white stays white when scaled.
TEST(PictureScaler, SixteenBitPicturesAreWidenedBeforeFiltering) {
    // In r5g6b5 every channel is at its maximum, so every widened channel must reach 255.
    uint16_t pixels[2] = {0xFFFF, 0xFFFF};
    const PixelView view{reinterpret_cast<uint8_t*>(pixels), 4, 2, 1, 2};
    // A 2x1 picture on a 6x3 area, scaled three times in each direction.
    const PictureFit fit = PictureFit::Make(2, 1, 6, 3);
    PictureScaler scaler;
    std::vector<uint32_t> out(18, 0);
    scaler.Scale(fit, view, PixelFormat::Rgb565(), scaler.AreaChangedBy(fit, {0, 0, 2, 1}),
                 out.data(), 6);
    // Each of the 18 output pixels must come out opaque white, edges and inner mixes alike.
    for (uint32_t pixel : out) {
        EXPECT_EQ(pixel, 0xFFFFFFFFu);
    }
}

// The scaled picture written plainly, one area pixel at a time: pixel i of `shown` samples the
// picture at (i + 0.5) * picture / shown - 0.5 in 1/256 pixels, each row is filtered across
// first, then the two rows down, and every step truncates.
class PlainScaler {
public:
    // Works out one sample per fit column and one per fit row, then widens the whole picture to
    // ARGB once, so At only looks values up and mixes them.
    PlainScaler(const PixelView& picture, const PixelFormat& format, const PictureFit& fit)
        : mWidth(picture.width) {
        for (int32_t x = 0; x < fit.width; ++x) {
            mColumns.push_back(SampleAt(x, fit.width, fit.pictureWidth));
        }
        for (int32_t y = 0; y < fit.height; ++y) {
            mRows.push_back(SampleAt(y, fit.height, fit.pictureHeight));
        }
        // Each channel's values widened once.
        const uint32_t masks[3] = {format.redMask, format.greenMask, format.blueMask};
        std::vector<uint32_t> widened[3];
        for (int c = 0; c < 3; ++c) {
            // A channel's width is the number of bits in its mask, so its table has 2^bits
            // entries. For example, a 6-bit green gives 64 entries.
            const int bits = std::popcount(masks[c]);
            for (uint32_t value = 0; value < (1u << bits); ++value) {
                // Each entry is shifted into its ARGB byte: red to bits 16-23, green to 8-15, blue
                // to 0-7.
                widened[c].push_back(WidenChannel(value, bits) << (16 - 8 * c));
            }
        }
        for (int32_t y = 0; y < picture.height; ++y) {
            for (int32_t x = 0; x < picture.width; ++x) {
                const uint8_t* at = picture.bits + static_cast<ptrdiff_t>(y) * picture.pitch +
                                    static_cast<ptrdiff_t>(x) * picture.bytesPerPixel;
                // Two-byte pixels are read as 16 bits and all others as 32. Bits outside the three
                // masks are dropped by the masking below.
                const uint32_t pixel = picture.bytesPerPixel == 2
                                           ? *reinterpret_cast<const uint16_t*>(at)
                                           : *reinterpret_cast<const uint32_t*>(at);
                uint32_t argb = 0xFF000000u;
                for (int c = 0; c < 3; ++c) {
                    // The channel is masked and shifted down by its lowest set bit to index its
                    // table. For example, with mask 0x07E0 it is shifted right by 5.
                    argb |= widened[c][(pixel & masks[c]) >> std::countr_zero(masks[c])];
                }
                mArgb.push_back(argb);
            }
        }
    }

    // `x`, `y` in the fit's own pixels.
    uint32_t At(int32_t x, int32_t y) const {
        const Sample& column = mColumns[static_cast<size_t>(x)];
        const Sample& row = mRows[static_cast<size_t>(y)];
        // Each of the two source rows is mixed across with the column weight, then the two results
        // are mixed down with the row weight. The truncation at each step is part of the expected
        // values.
        const uint32_t upper =
            Mix(Argb(column.first, row.first), Argb(column.second, row.first), column.weight);
        const uint32_t lower =
            Mix(Argb(column.first, row.second), Argb(column.second, row.second), column.weight);
        return Mix(upper, lower, row.weight);
    }

private:
    // Two neighbouring source pixels and the weight, in 1/256, given to the second.
    struct Sample {
        int32_t first;
        int32_t second;
        uint32_t weight;
    };

    // Computes the centre of output pixel i in source space, in 1/256 pixels, minus half a pixel.
    // Integer division truncates before the subtraction. For example, with shown 4 and source 2,
    // i=1 gives 3*2*256/8-128 = 64, so pixel 0 and pixel 1 weighted 64. i=0 gives -64, which is
    // clamped to pixel 0 alone.
    static Sample SampleAt(int32_t i, int32_t shown, int32_t source) {
        const int64_t at = (int64_t{2} * i + 1) * source * 256 / (int64_t{2} * shown) - 128;
        if (at <= 0) {
            return {0, 0, 0};
        }
        const auto first = static_cast<int32_t>(at >> 8);
        // From the last source pixel onward there is no neighbour, so the sample is held at the
        // last pixel. A one-pixel source always lands here or above.
        if (first >= source - 1) {
            return {source - 1, source - 1, 0};
        }
        return {first, first + 1, static_cast<uint32_t>(at & 255)};
    }

    // Mixes each channel as (a*(256-w) + b*w) >> 8 and forces alpha opaque. A weight of 0 returns
    // a's channels exactly.
    static uint32_t Mix(uint32_t a, uint32_t b, uint32_t weight) {
        uint32_t out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t mixed =
                (((a >> shift) & 255) * (256 - weight) + ((b >> shift) & 255) * weight) >> 8;
            out |= mixed << shift;
        }
        return out;
    }

    // The widened picture is stored row-major with no padding, so it is indexed by the picture's
    // width.
    uint32_t Argb(int32_t x, int32_t y) const {
        return mArgb[static_cast<size_t>(y) * static_cast<size_t>(mWidth) + x];
    }

    int32_t mWidth;
    std::vector<Sample> mColumns;
    std::vector<Sample> mRows;
    std::vector<uint32_t> mArgb;  // the picture widened, row after row
};

// A picture of random bits, the bits outside the format's masks too, rows padded.
struct RandomPicture {
    RandomPicture(int32_t width, int32_t height, int32_t bytesPerPixel, std::mt19937& random) {
        // Rows are 10 or 12 bytes longer than their pixels and a multiple of 4 bytes, so padding
        // is always present and 32-bit rows stay aligned.
        const int32_t pitch = (width * bytesPerPixel + 12) & ~3;
        bytes.resize(static_cast<size_t>(pitch) * static_cast<size_t>(height));
        // Padding and unmasked bits are random too, so a scaler that read them would give wrong
        // pixels.
        for (uint8_t& byte : bytes) {
            byte = static_cast<uint8_t>(random());
        }
        view = {bytes.data(), pitch, width, height, bytesPerPixel};
    }
    std::vector<uint8_t> bytes;
    PixelView view;
};

// Returns a non-empty rectangle inside width by height: left is below width and right lies from
// left+1 to width. Both sizes must be positive.
SurfaceRect RandomPart(int32_t width, int32_t height, std::mt19937& random) {
    const auto pick = [&random](int32_t below) {
        return static_cast<int32_t>(random() % static_cast<uint32_t>(below));
    };
    const int32_t left = pick(width);
    const int32_t top = pick(height);
    return {left, top, left + 1 + pick(width - left), top + 1 + pick(height - top)};
}

// Scaled whole before and after a change, the two pictures differ only inside the change's area,
// at any scale; a change outside the picture has none.
TEST(PictureScaler, AChangeAltersNothingOutsideItsArea) {
    struct Case {
        int32_t pictureWidth;
        int32_t pictureHeight;
        int32_t areaWidth;
        int32_t areaHeight;
    };
    // The cases cover enlarging, shrinking, sizes that do not divide evenly, and a picture only
    // one row high.
    const Case cases[] = {{800, 600, 1280, 1024}, {160, 120, 1024, 768}, {200, 150, 720, 540},
                          {800, 600, 640, 480},   {37, 23, 19, 11},      {3, 1, 17, 2}};
    std::mt19937 random(77);
    PictureScaler scaler;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pictureWidth << "x" << c.pictureHeight << " on "
                                        << c.areaWidth << "x" << c.areaHeight);
        RandomPicture picture(c.pictureWidth, c.pictureHeight, 4, random);
        const PictureFit fit =
            PictureFit::Make(c.pictureWidth, c.pictureHeight, c.areaWidth, c.areaHeight);
        // The fit's rectangle in area coordinates, offset by fit.x and fit.y.
        const SurfaceRect whole{fit.x, fit.y, fit.x + fit.width, fit.y + fit.height};
        // A change reaching past the picture on every side is clamped to the whole fit.
        ASSERT_EQ(scaler.AreaChangedBy(fit, {-5, -5, c.pictureWidth + 5, c.pictureHeight + 5}),
                  whole);
        // A change wholly to the right of the picture affects nothing and gives an empty
        // rectangle.
        EXPECT_EQ(scaler.AreaChangedBy(fit, {c.pictureWidth, 0, c.pictureWidth + 9, 9}),
                  SurfaceRect{});
        const auto scaleWhole = [&] {
            std::vector<uint32_t> out(static_cast<size_t>(fit.width) * fit.height);
            // The buffer holds only the fit, so it starts at the fit's origin with a stride of
            // fit.width.
            scaler.Scale(fit, picture.view, PixelFormat::Xrgb8888(), whole, out.data(),
                         static_cast<size_t>(fit.width));
            return out;
        };
        std::vector<uint32_t> before = scaleWhole();
        for (int round = 0; round < 12; ++round) {
            const SurfaceRect changed = RandomPart(c.pictureWidth, c.pictureHeight, random);
            for (int32_t y = changed.top; y < changed.bottom; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(
                    picture.view.bits + static_cast<ptrdiff_t>(y) * picture.view.pitch);
                for (int32_t x = changed.left; x < changed.right; ++x) {
                    row[x] = random();
                }
            }
            // The area is in area coordinates, so output pixels are shifted by fit.x and fit.y
            // before the comparison below.
            const SurfaceRect area = scaler.AreaChangedBy(fit, changed);
            const std::vector<uint32_t> after = scaleWhole();
            for (int32_t y = 0; y < fit.height; ++y) {
                for (int32_t x = 0; x < fit.width; ++x) {
                    const size_t i = static_cast<size_t>(y) * fit.width + x;
                    const bool inside = x + fit.x >= area.left && x + fit.x < area.right &&
                                        y + fit.y >= area.top && y + fit.y < area.bottom;
                    if (!inside && before[i] != after[i]) {
                        FAIL() << "(" << x << ", " << y << ") changed outside the area of ("
                               << changed.left << ", " << changed.top << ")-(" << changed.right
                               << ", " << changed.bottom << ")";
                    }
                }
            }
            // Each round compares against the picture as scaled after the round before.
            before = after;
        }
    }
}

// Scales `area` (area pixels) into a buffer ringed by marker pixels and holds it to the plain
// scaler; false at the first difference, which is reported.
bool ScalesAsPlainly(PictureScaler& scaler, const PictureFit& fit, const PixelView& picture,
                     const PixelFormat& format, const SurfaceRect& area) {
    // The output is ringed by three marker pixels on every side, so any write outside the area
    // shows up as a changed marker.
    constexpr uint32_t kMarker = 0x12345678u;
    constexpr int32_t kRing = 3;
    const int32_t stride = area.Width() + 2 * kRing;
    std::vector<uint32_t> out(static_cast<size_t>(stride) * (area.Height() + 2 * kRing), kMarker);
    // Points at the area's top-left pixel, inside the ring.
    uint32_t* first = out.data() + static_cast<size_t>(kRing) * stride + kRing;
    scaler.Scale(fit, picture, format, area, first, static_cast<size_t>(stride));
    const PlainScaler plain(picture, format, fit);
    for (int32_t y = -kRing; y < area.Height() + kRing; ++y) {
        for (int32_t x = -kRing; x < area.Width() + kRing; ++x) {
            const bool inside = x >= 0 && y >= 0 && x < area.Width() && y < area.Height();
            const uint32_t expected =
                inside ? plain.At(area.left + x - fit.x, area.top + y - fit.y) : kMarker;
            const uint32_t got = first[static_cast<ptrdiff_t>(y) * stride + x];
            if (got != expected) {
                ADD_FAILURE() << "area (" << area.left << ", " << area.top << ")-(" << area.right
                              << ", " << area.bottom << ") pixel (" << x << ", " << y
                              << "): " << std::hex << got << " instead of " << expected;
                // The check stops at the first difference, so one fault reports a single pixel
                // rather than thousands.
                return false;
            }
        }
    }
    return true;
}

// A picture of a format and size shown on an area of a size.
struct ScaleCase {
    PixelFormat format;
    int32_t pictureWidth;
    int32_t pictureHeight;
    int32_t areaWidth;
    int32_t areaHeight;
    int parts = 0;  // random parts scaled after the whole
};

// Every fit and format gives the plain scaler's pixels exactly, for the whole picture and for
// parts of it, with one scaler kept across fits, formats and pictures that change between calls.
TEST(PictureScaler, ScalesExactlyAsThePlainArithmetic) {
    // Channel orders and widths other than the named formats: blue in the high byte, 10 bits per
    // channel, and 4 bits per channel in 16 bits.
    const PixelFormat bgr32{32, 0x000000FF, 0x0000FF00, 0x00FF0000};
    const PixelFormat wide32{32, 0x3FF00000, 0x000FFC00, 0x000003FF};
    const PixelFormat rgb444{16, 0x0F00, 0x00F0, 0x000F};
    // The cases cover enlarging, shrinking, near 1:1 (801x599), one-pixel pictures, and fits
    // narrower or taller than the picture.
    const ScaleCase cases[] = {
        {PixelFormat::Rgb565(), 800, 600, 1920, 1080, 30},
        {PixelFormat::Xrgb8888(), 800, 600, 1920, 1080, 30},
        {PixelFormat::Rgb565(), 800, 600, 1024, 768, 10},
        {PixelFormat::Xrgb8888(), 800, 600, 3840, 2160, 4},
        {PixelFormat::Rgb565(), 800, 600, 3840, 2160, 4},
        {PixelFormat::Rgb555(), 800, 600, 1280, 1024, 10},
        {PixelFormat::Rgb565(), 800, 600, 640, 480, 10},
        {PixelFormat::Xrgb8888(), 800, 600, 801, 599, 10},
        {bgr32, 64, 48, 200, 90, 20},
        {wide32, 33, 17, 70, 70, 20},
        {rgb444, 5, 7, 64, 9, 20},
        {PixelFormat::Rgb565(), 1, 1, 5, 3, 5},
        {PixelFormat::Xrgb8888(), 1, 1, 7, 7, 5},
        {PixelFormat::Xrgb8888(), 3, 1, 17, 2, 10},
        {PixelFormat::Rgb565(), 2, 9, 3, 40, 10},
        {PixelFormat::Xrgb8888(), 37, 23, 19, 11, 10},
    };
    std::mt19937 random(20240613);
    // A single scaler serves every case, so nothing it keeps from one fit, format or picture may
    // leak into the next.
    PictureScaler scaler;
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.pictureWidth << "x" << c.pictureHeight << " on " << c.areaWidth << "x"
                     << c.areaHeight << ", " << c.format.bitsPerPixel << " bits, red "
                     << c.format.redMask);
        // The picture's pixel size follows the format, so 16-bit formats get 2-byte pixels.
        RandomPicture picture(c.pictureWidth, c.pictureHeight, c.format.BytesPerPixel(), random);
        const PictureFit fit =
            PictureFit::Make(c.pictureWidth, c.pictureHeight, c.areaWidth, c.areaHeight);
        // The whole fit, taken from the area a whole-picture change affects.
        const SurfaceRect whole =
            scaler.AreaChangedBy(fit, {0, 0, c.pictureWidth, c.pictureHeight});
        ASSERT_TRUE(ScalesAsPlainly(scaler, fit, picture.view, c.format, whole));
        for (int part = 0; part < c.parts; ++part) {
            // A changed part of the picture, then its scaled place, or any part of the fit.
            const SurfaceRect changed = RandomPart(c.pictureWidth, c.pictureHeight, random);
            for (int32_t y = changed.top; y < changed.bottom; ++y) {
                uint8_t* row = picture.view.bits + static_cast<ptrdiff_t>(y) * picture.view.pitch;
                // Bytes are rewritten across the changed columns, so the loop serves 2- and 4-byte
                // pixels alike.
                for (int32_t x = changed.left * picture.view.bytesPerPixel;
                     x < changed.right * picture.view.bytesPerPixel; ++x) {
                    row[x] = static_cast<uint8_t>(random());
                }
            }
            SurfaceRect area = scaler.AreaChangedBy(fit, changed);
            // Odd parts scale an arbitrary rectangle of the fit, moved into area coordinates,
            // instead of the changed area.
            if (part % 2 == 1) {
                area = RandomPart(fit.width, fit.height, random);
                area = {area.left + fit.x, area.top + fit.y, area.right + fit.x,
                        area.bottom + fit.y};
            }
            ASSERT_TRUE(ScalesAsPlainly(scaler, fit, picture.view, c.format, area));
        }
    }
}

// Kept up to date by its changes alone, the area shows what the plain arithmetic gives for the
// picture now, every pixel written lies in a rectangle reported, and the bars stay untouched:
// scattered dots, small blocks, rewrites of the same values and changes reaching past the picture.
TEST(PictureScaler, ScalingOnlyTheChangesShowsThePictureScaledWhole) {
    const ScaleCase cases[] = {
        {PixelFormat::Rgb565(), 800, 600, 1920, 1080},
        {PixelFormat::Xrgb8888(), 800, 600, 1024, 768},
        {PixelFormat::Rgb555(), 160, 120, 333, 250},
        {PixelFormat::Rgb565(), 64, 48, 50, 40},
        {PixelFormat::Xrgb8888(), 3, 2, 17, 9},
        {PixelFormat::Rgb565(), 1, 1, 5, 3},
    };
    // The area buffers are filled with this marker once per case, so any pixel outside the fit
    // must still hold it after every round.
    constexpr uint32_t kMarker = 0x12345678u;
    std::mt19937 random(31337);
    PictureScaler scaler;
    // And written in a 10-bit window's own pixels: each level's top bits repeated below it.
    const std::optional<WideChannels> tenBits = WideChannelsOf(0x3FF00000u, 0xFFC00u, 0x3FFu);
    ASSERT_TRUE(tenBits);
    const auto inTenBits = [](uint32_t argb) {
        // Widens an 8-bit level by repeating its top two bits below it. For example, 0xFF gives
        // 0x3FF and 0x80 gives 0x202.
        const auto ten = [](uint32_t level) { return level << 2 | level >> 6; };
        return ten(argb >> 16 & 0xFF) << 20 | ten(argb >> 8 & 0xFF) << 10 | ten(argb & 0xFF);
    };
    // And in a 16-bit window's own: each channel's top bits.
    const auto in565 = [](uint32_t argb) {
        // Keeps the top 5, 6 and 5 bits of red, green and blue, with no rounding.
        return (argb >> 19 & 0x1F) << 11 | (argb >> 10 & 0x3F) << 5 | (argb >> 3 & 0x1F);
    };
    enum class Output { kArgb, kTenBits, kRgb565 };
    for (const Output output : {Output::kArgb, Output::kTenBits, Output::kRgb565}) {
        const bool wide = output == Output::kTenBits;
        const bool narrow = output == Output::kRgb565;
        for (const ScaleCase& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.pictureWidth << "x" << c.pictureHeight << " on " << c.areaWidth << "x"
                         << c.areaHeight << ", " << c.format.bitsPerPixel << " bits"
                         << (wide     ? ", into 10-bit channels"
                             : narrow ? ", into r5g6b5"
                                      : ""));
            // Only the 10-bit pass asks for wide output, and each other pass clears it again, so
            // the scaler must not keep it across cases.
            scaler.SetWideOutput(wide ? tenBits : std::nullopt);
            RandomPicture picture(c.pictureWidth, c.pictureHeight, c.format.BytesPerPixel(),
                                  random);
            const PictureFit fit =
                PictureFit::Make(c.pictureWidth, c.pictureHeight, c.areaWidth, c.areaHeight);
            // The stride is five pixels wider than the area, so rows do not start right after one
            // another.
            const auto stride = static_cast<size_t>(c.areaWidth + 5);
            std::vector<uint32_t> area(stride * static_cast<size_t>(c.areaHeight), kMarker);
            // The 16-bit buffer starts with the marker's low 16 bits, and that value is what its
            // bars must keep.
            std::vector<uint16_t> area16(area.size(), static_cast<uint16_t>(kMarker));
            std::vector<SurfaceRect> written;
            const auto scale = [&](const SurfaceRect& changed) {
                if (narrow) {
                    scaler.ScaleChanges(fit, picture.view, c.format, changed, false, area16.data(),
                                        stride, PixelFormat::Rgb565(), written);
                    // The 16-bit result is copied into the 32-bit buffer, so the checks below
                    // serve all three outputs.
                    std::copy(area16.begin(), area16.end(), area.begin());
                } else {
                    scaler.ScaleChanges(fit, picture.view, c.format, changed, false, area.data(),
                                        stride, written);
                }
            };
            // Everything over a picture of another size first: it must be scaled whole.
            scale({0, 0, 1, 1});
            for (int round = 0; round < 6; ++round) {
                const std::vector<uint32_t> before = area;
                SurfaceRect changed{};
                const int marks = 1 + static_cast<int>(random() % 40);
                for (int mark = 0; mark < marks; ++mark) {
                    // A dot, a small block or, now and then, a larger one; some keep their values.
                    SurfaceRect block = RandomPart(c.pictureWidth, c.pictureHeight, random);
                    // Every third mark is a single dot. Others are 40 pixels when the mark is a
                    // multiple of 7, else 6. For example, mark 7 gives 40 and mark 21 gives 1.
                    const int32_t size = mark % 3 == 0 ? 1 : (mark % 7 == 0 ? 40 : 6);
                    block.right = std::min(block.right, block.left + size);
                    block.bottom = std::min(block.bottom, block.top + size);
                    // Every fifth mark, from the fifth on, rewrites each byte with its own value:
                    // it is part of the change but alters nothing.
                    const bool same = mark % 5 == 4;
                    for (int32_t y = block.top; y < block.bottom; ++y) {
                        uint8_t* row =
                            picture.view.bits + static_cast<ptrdiff_t>(y) * picture.view.pitch;
                        for (int32_t x = block.left * picture.view.bytesPerPixel;
                             x < block.right * picture.view.bytesPerPixel; ++x) {
                            row[x] = same ? row[x] : static_cast<uint8_t>(random());
                        }
                    }
                    // The change reported is the bounding box of all the round's marks.
                    changed = mark == 0 ? block
                                        : SurfaceRect{std::min(changed.left, block.left),
                                                      std::min(changed.top, block.top),
                                                      std::max(changed.right, block.right),
                                                      std::max(changed.bottom, block.bottom)};
                }
                // Every third round reports a change reaching 4 pixels past the picture on each
                // side.
                if (round % 3 == 2) {
                    changed = {-4, -4, c.pictureWidth + 4, c.pictureHeight + 4};
                }
                written.clear();
                scale(changed);
                // The expected pixels come from the picture as it is now, scaled whole by the
                // plain arithmetic.
                const PlainScaler plain(picture.view, c.format, fit);
                for (int32_t y = 0; y < c.areaHeight; ++y) {
                    for (int32_t x = 0; x < c.areaWidth; ++x) {
                        const size_t i = static_cast<size_t>(y) * stride + static_cast<size_t>(x);
                        const bool shown = x >= fit.x && y >= fit.y && x < fit.x + fit.width &&
                                           y < fit.y + fit.height;
                        const uint32_t argb = shown ? plain.At(x - fit.x, y - fit.y) : 0;
                        // Outside the fit the marker must survive. Inside it, the plain result is
                        // converted to the output's own pixel layout.
                        const uint32_t expected = !shown   ? (narrow ? kMarker & 0xFFFF : kMarker)
                                                  : wide   ? inTenBits(argb)
                                                  : narrow ? in565(argb)
                                                           : argb;
                        ASSERT_EQ(area[i], expected)
                            << "at (" << x << ", " << y << ") in round " << round;
                        const bool reported =
                            std::any_of(written.begin(), written.end(), [&](const SurfaceRect& r) {
                                return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                            });
                        // Any pixel that changed must lie in a rectangle reported as written. An
                        // unchanged pixel may lie outside them.
                        ASSERT_TRUE(area[i] == before[i] || reported)
                            << "(" << x << ", " << y << ") written outside the rectangles reported";
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace platform
