// The full-screen picture scaler against pixman's bilinear scaling of the same picture: the
// game's 800 x 600 screen, r5g6b5 or x8r8g8b8, scaled whole to the largest 4:3 size of a
// desktop into x8r8g8b8 (pixman SRC with a scale transform, BILINEAR, edges padded).
// MPix/s counts scaled pixels written per second.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/PeerTable.h"
#include "platform/PictureScaler.h"

namespace {

using namespace bench;

// The game's screen; every source picture and every pixman source image has exactly this size.
constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 600;

// One pixel layout named twice: for our scaler and as pixman's format code, so both sides read the
// same bytes.
struct Source {
    platform::PixelFormat format;
    pixman_format_code_t pixman;
};

const Source k565{platform::PixelFormat::Rgb565(), PIXMAN_r5g6b5};
const Source k8888{platform::PixelFormat::Xrgb8888(), PIXMAN_x8r8g8b8};

// Gradients under a fine pattern, so that neighbouring pixels differ as on a screen of sprites.
std::vector<uint32_t> PictureWords(const Source& source) {
    // Words per row: two 16-bit pixels share a word, so r5g6b5 needs 400 words per row and
    // x8r8g8b8 800, and each row stays a whole number of 32-bit words, as pixman_image_create_bits
    // wants for its stride.
    const int32_t perRow = source.format.bitsPerPixel == 16 ? kWidth / 2 : kWidth;
    std::vector<uint32_t> words(static_cast<size_t>(perRow) * kHeight);
    auto* bytes = reinterpret_cast<uint8_t*>(words.data());
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            // Only the top 8 bits of the product are kept, so noise stays in 0..255.
            const uint32_t noise = (static_cast<uint32_t>(x * 7 + y * 13) * 2654435761u) >> 24;
            // Red ramps across the row, e.g. x = 400 gives 400 * 255 / 799 = 127; green ramps
            // likewise down the picture.
            const uint32_t r = static_cast<uint32_t>(x * 255 / (kWidth - 1));
            const uint32_t g = static_cast<uint32_t>(y * 255 / (kHeight - 1));
            // The average of two values in 0..255 stays in 0..255, so blue needs no clamp.
            const uint32_t b = (noise + r) / 2;
            if (source.format.bitsPerPixel == 16) {
                // Keeps the top 5, 6 and 5 bits of red, green and blue; white 255, 255, 255 packs
                // to 0xFFFF.
                reinterpret_cast<uint16_t*>(bytes)[y * kWidth + x] =
                    static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
            } else {
                words[static_cast<size_t>(y * kWidth + x)] = 0xFF000000u | (r << 16) | (g << 8) | b;
            }
        }
    }
    return words;
}

// Row pitch in bytes: 800 * 2 = 1600 for r5g6b5, 800 * 4 = 3200 for x8r8g8b8.
platform::PixelView ViewOf(std::vector<uint32_t>& words, const Source& source) {
    const int32_t bytes = source.format.BytesPerPixel();
    return {reinterpret_cast<uint8_t*>(words.data()), kWidth * bytes, kWidth, kHeight, bytes};
}

struct Scaled {
    platform::PictureFit fit;
    std::vector<uint32_t> out;
};

Scaled MakeScaled(int32_t desktopWidth, int32_t desktopHeight) {
    Scaled scaled;
    scaled.fit = platform::PictureFit::Make(kWidth, kHeight, desktopWidth, desktopHeight);
    // Sized to the fitted picture, not to the desktop, with fit.width pixels per row and no gap
    // between rows.
    scaled.out.assign(static_cast<size_t>(scaled.fit.width) * scaled.fit.height, 0);
    return scaled;
}

void ScaleOurs(platform::PictureScaler& scaler, const platform::PixelView& view,
               const Source& source, Scaled& scaled) {
    const platform::PictureFit& fit = scaled.fit;
    // The whole fitted picture at its desktop position, so every output pixel is written each run.
    const platform::SurfaceRect area{fit.x, fit.y, fit.x + fit.width, fit.y + fit.height};
    scaler.Scale(fit, view, source.format, area, scaled.out.data(), static_cast<size_t>(fit.width));
}

// pixman's picture, 0xFFRRGGBB.
std::vector<uint32_t> ScalePixman(std::vector<uint32_t>& words, const Source& source,
                                  const platform::PictureFit& fit, benchmark::State* state) {
    std::vector<uint32_t> out(static_cast<size_t>(fit.width) * fit.height, 0);
    pixman_image_t* from = pixman_image_create_bits(source.pixman, kWidth, kHeight, words.data(),
                                                    kWidth * source.format.BytesPerPixel());
    pixman_image_t* to =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, fit.width, fit.height, out.data(), fit.width * 4);
    pixman_f_transform reverse;
    // pixman's transform maps destination to source, hence source over destination: a
    // 1440-pixel-wide fit steps 800 / 1440, about 0.556, source pixels per output pixel.
    pixman_f_transform_init_scale(&reverse, static_cast<double>(kWidth) / fit.width,
                                  static_cast<double>(kHeight) / fit.height);
    pixman_transform_t fixed;
    pixman_transform_from_pixman_f_transform(&fixed, &reverse);
    pixman_image_set_transform(from, &fixed);
    pixman_image_set_filter(from, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // Pad repeats the edge pixels, so bilinear samples past the last row or column blend with the
    // picture's own edge instead of anything outside it.
    pixman_image_set_repeat(from, PIXMAN_REPEAT_PAD);
    const auto draw = [&] {
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, fit.width,
                                 fit.height);
    };
    // With a state the draw is timed in its loop; without one it runs once to give the reference
    // picture for the check.
    if (state != nullptr) {
        for (auto _ : *state) {
            draw();
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    } else {
        draw();
    }
    pixman_image_unref(from);
    pixman_image_unref(to);
    // x8r8g8b8 leaves the top byte unspecified, so it is set to make every word comparable
    // whatever pixman put there.
    for (uint32_t& pixel : out) {
        pixel |= 0xFF000000u;
    }
    return out;
}

void PixmanBench(benchmark::State& state, const Source& source, int32_t width, int32_t height) {
    std::vector<uint32_t> words = PictureWords(source);
    const platform::PictureFit fit = platform::PictureFit::Make(kWidth, kHeight, width, height);
    ScalePixman(words, source, fit, &state);
    // Pixels written per iteration: a 1440 x 1080 fit counts 1,555,200.
    SetRate(state, static_cast<double>(fit.width) * fit.height);
}

void VeskBench(benchmark::State& state, const Source& source, int32_t width, int32_t height,
               const std::string& work) {
    std::vector<uint32_t> words = PictureWords(source);
    const platform::PixelView view = ViewOf(words, source);
    Scaled scaled = MakeScaled(width, height);
    platform::PictureScaler scaler;
    // The first run fills scaled.out for the check below.
    ScaleOurs(scaler, view, source, scaled);
    // pixman weighs with 7-bit fractions and rounds once; ours weighs with 8 bits and truncates
    // after each direction. The larger the scale, the more its 1/256-pixel sample positions
    // stray from pixman's 16.16 ones.
    if (!CheckPictures(state, work, scaled.out, ScalePixman(words, source, scaled.fit, nullptr), 5,
                       0.0, "by design: 8-bit weights truncated per direction")) {
        return;
    }
    for (auto _ : state) {
        ScaleOurs(scaler, view, source, scaled);
        benchmark::DoNotOptimize(scaled.out.data());
        benchmark::ClobberMemory();
    }
    SetRate(state, static_cast<double>(scaled.fit.width) * scaled.fit.height);
}

struct Pair {
    const char* work;
    const Source* source;
    int32_t width;
    int32_t height;
};

const Pair kPairs[] = {
    {"PictureScale/r5g6b5/1920x1080", &k565, 1920, 1080},
    {"PictureScale/x8r8g8b8/1920x1080", &k8888, 1920, 1080},
    {"PictureScale/r5g6b5/1024x768", &k565, 1024, 768},
    {"PictureScale/r5g6b5/3840x2160", &k565, 3840, 2160},
};

// Runs during static initialisation, so each pair is registered twice, ours and pixman's, before
// the benchmark runner starts.
[[maybe_unused]] const bool kRegistered = [] {
    for (const Pair& p : kPairs) {
        const std::string work = p.work;
        benchmark::RegisterBenchmark((work + "/Vesk").c_str(), [p](benchmark::State& state) {
            VeskBench(state, *p.source, p.width, p.height, p.work);
        });
        benchmark::RegisterBenchmark((work + "/pixman").c_str(), [p](benchmark::State& state) {
            PixmanBench(state, *p.source, p.width, p.height);
        });
    }
    return true;
}();

}  // namespace
