/*
 * Draws prepared source pixels onto a locked 16- or 32-bit surface whose channel layout is
 * described by three masks, by four roads: opaque copy, premultiplied alpha, saturating additive,
 * and straight-alpha "volatile" blending. Each public entry looks at the destination layout and
 * the colour and builds one small operation object (Kind, Direct and Blend, sometimes also
 * DirectRow or BlendRow). It then hands that object to a walker: WalkRuns for native sources,
 * which carry run bytes and optional row spans, or WalkStraight for straight sources. Where an
 * operation has a row kernel, the SSE2 or AVX2 kernel does the leading whole groups of a run and
 * the scalar formula finishes the rest. Callers cut the area with ClipBlitArea first: the walkers
 * index source and destination rows without checking them against either image.
 */
#include "graphics/SurfaceBlitters.h"

#include "graphics/PixelSimd.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "graphics/PixelBlend.h"

namespace Vesk {

namespace {

using PixelBlend::ClampByte;
using PixelBlend::Div255;
using PixelBlend::kG;
using PixelBlend::kRB;

// Pitch is in bytes and is multiplied in ptrdiff_t, so a tall surface's byte offset doesn't
// overflow 32 bits before it is added to the base pointer.
template <typename P>
inline P* RowAt(const SurfacePixels& surface, int32_t y) {
    return reinterpret_cast<P*>(surface.mBits + static_cast<ptrdiff_t>(surface.mPitch) * y);
}

// One clamp table per channel width from 1 to 8 bits, indexed by the sum of two channel values (0
// to 2 * max), giving min(sum, max). With 5 bits, max is 31, so entry 20 is 20 and entry 40 is 31.
// The 511 entries cover 255 + 255 for 8 bits. Row 0 is never filled or used.
constexpr std::array<std::array<uint8_t, 511>, 9> kSaturation = [] {
    std::array<std::array<uint8_t, 511>, 9> tables{};
    for (int bits = 1; bits <= 8; ++bits) {
        const int max = (1 << bits) - 1;
        for (int i = 0; i <= 2 * max; ++i) {
            tables[static_cast<size_t>(bits)][static_cast<size_t>(i)] =
                static_cast<uint8_t>(i < max ? i : max);
        }
    }
    return tables;
}();

// The tint of a colour: each channel times its alpha / 255.
struct Tint {
    uint32_t red;
    uint32_t green;
    uint32_t blue;
    // The colour's own alpha after ClampByte, unscaled; the three colour fields are already
    // multiplied by it.
    uint32_t alpha;
};

// Each channel is clamped, then scaled by alpha with truncation. For colour (200, 100, 0) at alpha
// 128: red 200 * 128 / 255 = 100, green 12800 / 255 = 50, blue 0, alpha 128.
Tint TintOf(const Color& color) {
    const uint32_t ca = ClampByte(color.mAlpha);
    return Tint{ClampByte(color.mRed) * ca / 255, ClampByte(color.mGreen) * ca / 255,
                ClampByte(color.mBlue) * ca / 255, ca};
}

// Skip leaves the destination alone for the whole run, Direct writes the operation's value without
// reading the destination, and Blend reads the destination and combines it with the source.
enum class RunKind { Skip, Direct, Blend };

// A palette source's run looked up a piece at a time into a buffer, so that the row forms
// serve it too; the pixels done, as the row form returns them.
template <typename P, typename Row>
int32_t GatheredRows(P* out, const uint32_t* palette, const uint8_t* indices, int32_t count,
                     const Row& row) {
    // The palette entries are looked up into a 64-word stack buffer one piece at a time, so the
    // row kernels, which need contiguous words, can run on indexed sources too.
    constexpr int32_t kPiece = 64;
    uint32_t buffer[kPiece];
    int32_t done = 0;
    while (done < count) {
        const int32_t piece = std::min(count - done, kPiece);
        for (int32_t k = 0; k < piece; ++k) {
            buffer[k] = palette[indices[done + k]];
        }
        // The row form may do fewer pixels than asked; kernels do whole groups of 4 or 8, and a
        // form without AVX2 may return 0.
        const int32_t rowDone = row(out + done, buffer, piece);
        done += rowDone;
        // Stop at the first short piece and return the count done, so the caller's scalar loop
        // finishes from there. For a run of 70 with a 4-wide kernel, the first piece does 64 and
        // the second does 4 of 6. The result is 68, and the scalar loop does the last two.
        if (rowDone < piece) {
            break;
        }
    }
    return done;
}

// Walks each row of the area in runs: the run byte at the current pixel,
// cut to what is left of the row, and the kind the operation gives the run's
// first pixel. Direct runs take op.Direct(n), blended runs op.Blend(d, n).
template <typename P, bool kPalette, bool kMirror, typename Op>
void WalkRuns(const SurfacePixels& dest, const BlitArea& area, const NativeBlitSource& source,
              const Op& op) {
    // One stride, in pixels, indexes the run bytes, the native words and the palette indices
    // alike, so all three buffers must share the same row layout.
    const size_t stride = static_cast<size_t>(source.mStride);
    const int32_t width = area.mWidth;
    for (int32_t j = 0; j < area.mHeight; ++j) {
        const size_t srcRow =
            static_cast<size_t>(area.mSrcY + j) * stride + static_cast<size_t>(area.mSrcX);
        const uint8_t* runs = source.mRuns + srcRow;
        // For a palette source the native pointer stays at the palette itself; only the indices
        // advance with the row.
        const uint32_t* native = kPalette ? source.mNative : source.mNative + srcRow;
        const uint8_t* indices = kPalette ? source.mIndices + srcRow : nullptr;
        // Mirrored, out points at the area's last destination pixel and destAt counts leftwards,
        // so source column i lands at width - 1 - i.
        P* out = RowAt<P>(dest, area.mDestY + j) + area.mDestX + (kMirror ? width - 1 : 0);
        auto nativeAt = [native, indices](int32_t i) {
            if constexpr (kPalette) {
                return native[indices[i]];
            } else {
                (void)indices;
                return native[i];
            }
        };
        auto destAt = [out](int32_t i) -> P& {
            if constexpr (kMirror) {
                return out[-i];
            } else {
                return out[i];
            }
        };
        int32_t x = 0;
        int32_t stop = width;
        // Two ints per source row give its first drawn column and the column after its last. They
        // are clamped into the area, so columns outside are never visited. For span [10, 30) with
        // mSrcX 15 and width 40, the row runs x = 0 to 15.
        if (source.mSpans != nullptr) {
            const int32_t* span = source.mSpans + 2 * static_cast<size_t>(area.mSrcY + j);
            x = std::clamp(span[0] - area.mSrcX, 0, width);
            stop = std::clamp(span[1] - area.mSrcX, x, width);
        }
        while (x < stop) {
            // A run byte of 0 is raised to 1 so the walk always advances, and a run longer than
            // the rest of the row is cut. A run of 200 at x = 30 in a 40-wide area covers 10
            // pixels.
            int32_t run = runs[x];
            run = std::clamp(run, 1, width - x);
            const int32_t end = x + run;
            // The kind is taken from the run's first pixel only, and every pixel of the run gets
            // that treatment.
            switch (op.Kind(nativeAt(x))) {
                case RunKind::Skip:
                    break;
                case RunKind::Direct: {
                    int32_t i = x;
                    // Only an operation that has a DirectRow member takes this path, and never
                    // when mirrored, since the kernels write forwards. The kernel does a prefix of
                    // the run and the loop below does the rest from i.
                    if constexpr (!kPalette && !kMirror &&
                                  requires { op.DirectRow(out, native, width); }) {
                        i += op.DirectRow(out + x, native + x, run);
                    } else if constexpr (kPalette && !kMirror &&
                                         requires { op.DirectRow(out, native, width); }) {
                        // An indexed source is gathered through its palette first; see
                        // GatheredRows.
                        i += GatheredRows(out + x, native, indices + x, run,
                                          [&op](auto* d, const uint32_t* n, int32_t count) {
                                              return op.DirectRow(d, n, count);
                                          });
                    }
                    for (; i < end; ++i) {
                        destAt(i) = static_cast<P>(op.Direct(nativeAt(i)));
                    }
                    break;
                }
                case RunKind::Blend: {
                    int32_t i = x;
                    // Same split as the direct case: a BlendRow kernel takes the run's prefix,
                    // then the scalar Blend takes what it left.
                    if constexpr (!kPalette && !kMirror &&
                                  requires { op.BlendRow(out, native, width); }) {
                        i += op.BlendRow(out + x, native + x, run);
                    } else if constexpr (kPalette && !kMirror &&
                                         requires { op.BlendRow(out, native, width); }) {
                        i += GatheredRows(out + x, native, indices + x, run,
                                          [&op](auto* d, const uint32_t* n, int32_t count) {
                                              return op.BlendRow(d, n, count);
                                          });
                    }
                    for (; i < end; ++i) {
                        P& d = destAt(i);
                        d = static_cast<P>(op.Blend(d, nativeAt(i)));
                    }
                    break;
                }
            }
            // The next run starts right after this one, whatever its kind, so a skipped run costs
            // only its first lookup.
            x = end;
        }
    }
}

template <typename P, typename Op>
void WalkRunsAnyForm(const SurfacePixels& dest, const BlitArea& area,
                     const NativeBlitSource& source, const Op& op) {
    // The palette and mirror choices are made once per blit, so each of the four WalkRuns
    // instantiations tests them at compile time rather than per pixel.
    const bool palette = source.mIndices != nullptr;
    if (palette) {
        if (area.mMirror) {
            WalkRuns<P, true, true>(dest, area, source, op);
        } else {
            WalkRuns<P, true, false>(dest, area, source, op);
        }
    } else if (area.mMirror) {
        WalkRuns<P, false, true>(dest, area, source, op);
    } else {
        WalkRuns<P, false, false>(dest, area, source, op);
    }
}

// Per-channel helpers over the destination's masks, for layouts the packed
// forms don't cover.
struct Masks {
    // Red, green, blue, in that order.
    uint32_t m[3];
};

Masks MasksOf(const SurfacePixels& dest) {
    return Masks{{dest.mRedMask, dest.mGreenMask, dest.mBlueMask}};
}

// Each colour channel fills one byte of a 32-bit pixel: the layouts whose
// per-channel formulas can run in 16-bit lanes, two pixels per register.
bool HasByteChannels(const SurfacePixels& dest) {
    // Every colour mask must be one whole byte, in any order, so the top byte is never a colour.
    // The kernels rely on this when they clear it with 0x00FFFFFF.
    auto isByte = [](uint32_t m) { return m == 0xFF || m == 0xFF00 || m == 0xFF0000; };
    return dest.mBitsPerPixel == 32 && isByte(dest.mRedMask) && isByte(dest.mGreenMask) &&
           isByte(dest.mBlueMask);
}

// A per-byte factor (the tint of the channel in that byte, 0 for the unused
// byte) for each byte of a pixel, low byte first.
struct ByteFactors {
    uint16_t f[4];
};

ByteFactors FactorsByByte(const SurfacePixels& dest, const uint32_t t[3]) {
    // The byte a channel occupies is its mask's trailing zero count / 8. With blue 0xFF, green
    // 0xFF00 and red 0xFF0000 this gives {blue, green, red, 0}. The top byte's factor stays 0, so
    // its product is always 0.
    ByteFactors out{{0, 0, 0, 0}};
    const uint32_t masks[3] = {dest.mRedMask, dest.mGreenMask, dest.mBlueMask};
    for (int c = 0; c < 3; ++c) {
        out.f[std::countr_zero(masks[c]) / 8] = static_cast<uint16_t>(t[c]);
    }
    return out;
}

#if defined(__SSE2__)
// Row kernels: exactly the scalar formulas, four pixels at a time; each
// returns how many pixels it did (a multiple of 4) and leaves the rest.

inline __m128i Load(const uint32_t* p) {
    // Unaligned loads and stores, since rows and area offsets carry no alignment.
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(uint32_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
// Each pixel's alpha lane copied to its four lanes.
inline __m128i AlphaLanes(__m128i px16) {
    // After widening bytes to 16-bit lanes, a pixel's alpha is its lane 3, and lane 7 for the
    // second pixel. Both shuffles copy it across that pixel's four lanes.
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, _MM_SHUFFLE(3, 3, 3, 3)),
                               _MM_SHUFFLE(3, 3, 3, 3));
}
// The four byte factors repeated for the two pixels one 128-bit register holds once widened;
// _mm_set_epi16 takes the highest lane first.
inline __m128i FactorLanes(const ByteFactors& f) {
    return _mm_set_epi16(static_cast<int16_t>(f.f[3]), static_cast<int16_t>(f.f[2]),
                         static_cast<int16_t>(f.f[1]), static_cast<int16_t>(f.f[0]),
                         static_cast<int16_t>(f.f[3]), static_cast<int16_t>(f.f[2]),
                         static_cast<int16_t>(f.f[1]), static_cast<int16_t>(f.f[0]));
}
// a * ca / 255 rounded down, for products up to 255 * 255.
inline __m128i Div255Lanes(__m128i x) {
    return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<int16_t>(0x8081))), 7);
}

// (d * (256 - a)) >> 8 per colour byte, plus n as a 32-bit word.
int32_t AlphaPlainRow32(uint32_t* d, const uint32_t* n, int32_t count) {
    // Works on four pixels at a time in two halves of two pixels: widen the bytes to 16 bits,
    // multiply by 256 - a, shift down, pack.
    const __m128i zero = _mm_setzero_si128();
    const __m128i k256 = _mm_set1_epi16(256);
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i np = Load(n + i);
        const __m128i dp = Load(d + i);
        const __m128i klo = _mm_sub_epi16(k256, AlphaLanes(_mm_unpacklo_epi8(np, zero)));
        const __m128i khi = _mm_sub_epi16(k256, AlphaLanes(_mm_unpackhi_epi8(np, zero)));
        // The largest product, 255 * 256 = 65280, still fits an unsigned 16-bit lane, and the
        // logical shift brings it back to at most 255.
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dp, zero), klo), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dp, zero), khi), 8);
        // The packed values are at most 255, so packus doesn't clip them. The destination's top
        // byte is cleared and the source word added, so the top byte comes from the source.
        Store(d + i, _mm_add_epi32(_mm_and_si128(_mm_packus_epi16(lo, hi), colour), np));
    }
    return i;
}

// AlphaPlainRow32 eight pixels at a time, red and blue in one 16-bit lane
// pair, green in the other.
__attribute__((target("avx2"))) int32_t AlphaPlainRow32Avx2(uint32_t* d, const uint32_t* n,
                                                            int32_t count) {
    // Red and blue each sit in the low byte of their own 16-bit half, and green, shifted down by
    // 8, sits alone in the other.
    const __m256i rbMask = _mm256_set1_epi32(0x00FF00FF);
    const __m256i gMask = _mm256_set1_epi32(0x0000FF00);
    const __m256i k256 = _mm256_set1_epi32(256);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i np = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(n + i));
        const __m256i dp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        // 256 - a per pixel, from the source's top byte, copied into both 16-bit halves of the
        // 32-bit lane so one 16-bit multiply scales both halves.
        const __m256i k32 = _mm256_sub_epi32(k256, _mm256_srli_epi32(np, 24));
        const __m256i k = _mm256_or_si256(k32, _mm256_slli_epi32(k32, 16));
        const __m256i rb =
            _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_and_si256(dp, rbMask), k), 8);
        // Green times k has its high byte already at bits 8 to 15, the place of (g * k) >> 8. The
        // 0xFF00 mask keeps just that and drops the top byte's product.
        const __m256i g = _mm256_and_si256(_mm256_mullo_epi16(_mm256_srli_epi16(dp, 8), k), gMask);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                            _mm256_add_epi32(_mm256_or_si256(rb, g), np));
    }
    return i;
}

// AlphaPlainSpread's blend eight pixels at a time, the spread form in 32-bit lanes; the same
// arithmetic, so the same pixels.
template <uint32_t K>
__attribute__((target("avx2"))) int32_t AlphaSpreadRowAvx2(uint16_t* d, const uint32_t* n,
                                                           int32_t count) {
    // Eight 16-bit destination pixels are widened to 32-bit lanes. There they are spread with (d |
    // d << 16) & K, scaled with a full 32-bit multiply, and folded back into 16 bits.
    const __m256i spread = _mm256_set1_epi32(static_cast<int32_t>(K));
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    const __m256i k256 = _mm256_set1_epi32(256);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i np = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(n + i));
        const __m256i dp =
            _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i)));
        // The weight runs from 32 at alpha 0, where the whole destination is kept, down to 0 at
        // alpha 255, where (256 - 255) >> 3 is 0 and nothing of it is kept.
        const __m256i f = _mm256_srli_epi32(_mm256_sub_epi32(k256, _mm256_srli_epi32(np, 24)), 3);
        const __m256i ds = _mm256_and_si256(_mm256_or_si256(dp, _mm256_slli_epi32(dp, 16)), spread);
        const __m256i kept =
            _mm256_and_si256(_mm256_srli_epi32(_mm256_mullo_epi32(ds, f), 5), spread);
        const __m256i folded =
            _mm256_and_si256(_mm256_or_si256(kept, _mm256_srli_epi32(kept, 16)), low16);
        // The sum is cut to 16 bits, as the scalar form's & 0xFFFF does, dropping the source's
        // alpha byte.
        const __m256i out = _mm256_and_si256(_mm256_add_epi32(folded, np), low16);
        // The pack works within each half: pixels 0-3 and 4-7 sit in its quarters 0 and 2.
        const __m256i packed =
            _mm256_permute4x64_epi64(_mm256_packus_epi32(out, out), _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm256_castsi256_si128(packed));
    }
    return i;
}

// The low 16 bits of each source pixel, eight at a time.
__attribute__((target("avx2"))) int32_t LowHalvesRowAvx2(uint16_t* d, const uint32_t* n,
                                                         int32_t count) {
    // Masking to 16 bits first keeps every value within the unsigned saturating pack's range, so
    // the pack returns them exactly.
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i np =
            _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(n + i)), low16);
        const __m256i packed =
            _mm256_permute4x64_epi64(_mm256_packus_epi32(np, np), _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm256_castsi256_si128(packed));
    }
    return i;
}

// AddTintRow32 eight pixels at a time; the unpacks and the pack keep to each 128-bit half, so
// the factors repeat there as in the narrow form.
__attribute__((target("avx2"))) int32_t AddTintRow32Avx2(uint32_t* d, const uint32_t* n,
                                                         int32_t count, __m128i t16) {
    // Tint factors are at most 256, so a byte times its factor is at most 65280 and stays within
    // 16 bits. Factor 0 on the top byte, together with clearing the destination's top byte, leaves
    // the result's top byte 0.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i t = _mm256_broadcastsi128_si256(t16);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i np = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(n + i));
        const __m256i dp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        const __m256i lo =
            _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(np, zero), t), 8);
        const __m256i hi =
            _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(np, zero), t), 8);
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(d + i),
            _mm256_adds_epu8(_mm256_packus_epi16(lo, hi), _mm256_and_si256(dp, colour)));
    }
    return i;
}

// AddTintRow32Avx2's sum for eight pixels, except that a pixel whose colour bytes are black keeps
// the destination word whole, as a skipped run would.
__attribute__((target("avx2"))) inline __m256i AddTintOrKeep8(__m256i np, __m256i dp, __m256i t) {
    // Black is judged on the colour bytes alone, as AdditiveKind does. blendv takes the whole
    // destination word wherever the compare set all ones, so a black pixel keeps even its top
    // byte.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(np, zero), t), 8);
    const __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(np, zero), t), 8);
    const __m256i sum = _mm256_adds_epu8(_mm256_packus_epi16(lo, hi), _mm256_and_si256(dp, colour));
    const __m256i black = _mm256_cmpeq_epi32(_mm256_and_si256(np, colour), zero);
    return _mm256_blendv_epi8(sum, dp, black);
}

// The first count (0 to 7) words at p, the rest zero; and their store back. Masked moves cost
// many times a plain one on some processors, and glows end nearly every row with a few pixels.
__attribute__((target("avx2"))) inline __m128i LoadUpTo3(const int* p, int32_t count) {
    // Only count words are read, so nothing past the row's end is touched. A count of 0 or more
    // than 3 gives zeros.
    switch (count) {
        case 1:
            return _mm_cvtsi32_si128(p[0]);
        case 2:
            return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        case 3:
            return _mm_insert_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), p[2], 2);
        default:
            return _mm_setzero_si128();
    }
}
__attribute__((target("avx2"))) inline void StoreUpTo3(int* p, __m128i v, int32_t count) {
    // Two or three words go out as one 64-bit store, the third one separately; one word goes out
    // alone. Exactly count words are written.
    if (count >= 2) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    }
    if (count == 1) {
        p[0] = _mm_cvtsi128_si32(v);
    } else if (count == 3) {
        p[2] = _mm_extract_epi32(v, 2);
    }
}
__attribute__((target("avx2"))) inline __m256i LoadPart8(const int* p, int32_t count) {
    // From 4 to 7 words: four as a full 128-bit load, the rest through LoadUpTo3 into the upper
    // half. Fewer than 4 words are zero-extended into the low half. A count of 6 loads 4 and then
    // 2.
    if (count >= 4) {
        return _mm256_set_m128i(LoadUpTo3(p + 4, count - 4),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    return _mm256_zextsi128_si256(LoadUpTo3(p, count));
}
__attribute__((target("avx2"))) inline void StorePart8(int* p, __m256i v, int32_t count) {
    if (count >= 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
        StoreUpTo3(p + 4, _mm256_extracti128_si256(v, 1), count - 4);
    } else {
        StoreUpTo3(p, _mm256_castsi256_si128(v), count);
    }
}

// The additive blit of a whole area on byte channels without the run walk: small glows drawn
// thousands of times a frame have runs of a few pixels, too short for the walk to pay. Eight
// pixels at a time, the row's rest in pieces of four, two and one; a palette source is gathered
// through its indices. Not mirrored.
__attribute__((target("avx2"))) void AddTintArea32Avx2(const SurfacePixels& dest,
                                                       const BlitArea& area,
                                                       const NativeBlitSource& source,
                                                       __m128i t16) {
    // The width is split into whole groups of eight and a rest; width 13 gives 8 and 5. Neither
    // run bytes nor spans are read here: a black source pixel keeps its destination word through
    // AddTintOrKeep8 instead of being skipped.
    const __m256i t = _mm256_broadcastsi128_si256(t16);
    const int32_t whole = area.mWidth & ~7;
    const int32_t rest = area.mWidth - whole;
    // mNative is the palette for an indexed source and the pixel buffer otherwise. It is read as
    // ints because the AVX2 gather takes int offsets scaled by 4 bytes.
    const auto* table = reinterpret_cast<const int*>(source.mNative);
    const size_t stride = static_cast<size_t>(source.mStride);
    for (int32_t j = 0; j < area.mHeight; ++j) {
        const size_t srcRow =
            static_cast<size_t>(area.mSrcY + j) * stride + static_cast<size_t>(area.mSrcX);
        auto* out = reinterpret_cast<int*>(RowAt<uint32_t>(dest, area.mDestY + j) + area.mDestX);
        if (source.mIndices != nullptr) {
            const uint8_t* indices = source.mIndices + srcRow;
            int32_t i = 0;
            for (; i < whole; i += 8) {
                // Eight index bytes are zero-extended to 32-bit lanes and used as the gather's
                // offsets into the palette.
                const __m256i at = _mm256_cvtepu8_epi32(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(indices + i)));
                const __m256i dp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                                    AddTintOrKeep8(_mm256_i32gather_epi32(table, at, 4), dp, t));
            }
            if (rest != 0) {
                // Only rest index bytes are copied into a zeroed word, so no index past the row is
                // read. The unused lanes gather palette entry 0, but StorePart8 never stores those
                // lanes.
                uint64_t bytes = 0;
                std::memcpy(&bytes, indices + i, static_cast<size_t>(rest));
                const __m256i at =
                    _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<int64_t>(bytes)));
                const __m256i dp = LoadPart8(out + i, rest);
                StorePart8(out + i, AddTintOrKeep8(_mm256_i32gather_epi32(table, at, 4), dp, t),
                           rest);
            }
        } else {
            const int* native = table + srcRow;
            int32_t i = 0;
            for (; i < whole; i += 8) {
                const __m256i np = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(native + i));
                const __m256i dp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), AddTintOrKeep8(np, dp, t));
            }
            if (rest != 0) {
                const __m256i np = LoadPart8(native + i, rest);
                const __m256i dp = LoadPart8(out + i, rest);
                StorePart8(out + i, AddTintOrKeep8(np, dp, t), rest);
            }
        }
    }
}

// ((d * (256 - a')) + (n * t)) >> 8 per colour byte, a' = a * ca / 255.
int32_t AlphaTintRow32(uint32_t* d, const uint32_t* n, int32_t count, __m128i t16, uint32_t ca) {
    // Each half of four pixels computes keep = 256 - a * ca / 255 in every lane, adds d * keep to
    // n * t, and shifts the sum down by 8, the scalar AlphaTintMasks formula done per byte.
    const __m128i zero = _mm_setzero_si128();
    const __m128i k256 = _mm_set1_epi16(256);
    const __m128i ca16 = _mm_set1_epi16(static_cast<int16_t>(ca));
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i np = Load(n + i);
        const __m128i dp = Load(d + i);
        __m128i half[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i n16 = h == 0 ? _mm_unpacklo_epi8(np, zero) : _mm_unpackhi_epi8(np, zero);
            const __m128i d16 = h == 0 ? _mm_unpacklo_epi8(dp, zero) : _mm_unpackhi_epi8(dp, zero);
            const __m128i keep =
                _mm_sub_epi16(k256, Div255Lanes(_mm_mullo_epi16(AlphaLanes(n16), ca16)));
            const __m128i sum =
                _mm_add_epi16(_mm_mullo_epi16(d16, keep), _mm_mullo_epi16(n16, t16));
            half[h] = _mm_srli_epi16(sum, 8);
        }
        // The top byte is cleared, since the scalar Blend only sums the three masked channels.
        Store(d + i, _mm_and_si128(_mm_packus_epi16(half[0], half[1]), colour));
    }
    return i;
}

// (n * t) >> 8 per colour byte.
int32_t TintDirectRow32(uint32_t* d, const uint32_t* n, int32_t count, __m128i t16) {
    // The top byte's factor is 0, so it comes out 0, as the scalar Direct's masked sum does.
    const __m128i zero = _mm_setzero_si128();
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i np = Load(n + i);
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(np, zero), t16), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(np, zero), t16), 8);
        Store(d + i, _mm_packus_epi16(lo, hi));
    }
    return i;
}

// Saturating sums of the colour bytes (the saturation tables of 8-bit
// channels); the unused byte becomes 0.
int32_t AddPlainRow32(uint32_t* d, const uint32_t* n, int32_t count) {
    // A byte-wise saturating add gives min(d + n, 255) per channel, the same as the 8-bit
    // saturation table: 200 + 100 gives 255. Both operands lose their top byte first, so the
    // result's is 0.
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        Store(d + i, _mm_adds_epu8(_mm_and_si128(Load(d + i), colour),
                                   _mm_and_si128(Load(n + i), colour)));
    }
    return i;
}

// The same with the source first scaled by the tint: ((n * t) >> 8) + d.
int32_t AddTintRow32(uint32_t* d, const uint32_t* n, int32_t count, __m128i t16) {
    // Each source byte times its factor, shifted down by 8, then saturating-added to the
    // destination's colour bytes. With factor 128 a source byte 200 adds 100.
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i np = Load(n + i);
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(np, zero), t16), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(np, zero), t16), 8);
        Store(d + i, _mm_adds_epu8(_mm_packus_epi16(lo, hi), _mm_and_si128(Load(d + i), colour)));
    }
    return i;
}
#endif

// ---- Alpha road operations -------------------------------------------------

inline RunKind AlphaKind(uint32_t n, bool opaqueDirect) {
    // Alpha 0 is skipped, and alpha 255 is written directly only when opaqueDirect holds. The
    // tinted forms pass ca == 255 because under a partly transparent colour even an opaque source
    // pixel lets some destination show through.
    const uint32_t a = n >> 24;
    if (a == 0) {
        return RunKind::Skip;
    }
    return (a == 255 && opaqueDirect) ? RunKind::Direct : RunKind::Blend;
}

// Untinted, 32 bits: the destination keeps (256 - a) / 256, the premultiplied
// source is added.
struct AlphaPlain32 {
    RunKind Kind(uint32_t n) const { return AlphaKind(n, true); }
    uint32_t Direct(uint32_t n) const { return n; }
    int32_t DirectRow(uint32_t* d, const uint32_t* n, int32_t count) const {
        std::memcpy(d, n, static_cast<size_t>(count) * sizeof(uint32_t));
        return count;
    }
    uint32_t Blend(uint32_t d, uint32_t n) const {
        // k runs from 1 at alpha 255 to 256 at alpha 0. At alpha 128, k = 128, so a destination
        // channel of 200 keeps 100 before the premultiplied source is added.
        const uint32_t k = 256 - (n >> 24);
        return ((((d & kRB) * k) >> 8) & kRB) + ((((d & kG) * k) >> 8) & kG) + n;
    }
#if defined(__SSE2__)
    int32_t BlendRow(uint32_t* d, const uint32_t* n, int32_t count) const {
        // AVX2 does the first multiple of 8, SSE2 the next multiple of 4, and the rest returns to
        // the scalar loop. A count of 21 gives 16 + 4, returns 20, and leaves 1.
        const int32_t wide = avx2 ? AlphaPlainRow32Avx2(d, n, count) : 0;
        return wide + AlphaPlainRow32(d + wide, n + wide, count - wide);
    }
    // Queried once per operation object, that is once per blit, not per run.
    bool avx2 = PixelSimd::HasAvx2();
#endif
};

// Untinted, 5-6-5 or 5-5-5: 5-bit weight on the spread form.
template <uint32_t K>
struct AlphaPlainSpread {
    RunKind Kind(uint32_t n) const { return AlphaKind(n, true); }
    // The low 16 bits of a native word are already the destination-format pixel, and the top byte
    // is its alpha.
    uint32_t Direct(uint32_t n) const { return n & 0xFFFF; }
    uint32_t Blend(uint32_t d, uint32_t n) const {
        // f goes from 32 at alpha 0 to 0 at alpha 255, the same 5-bit weight the AVX2 row form
        // uses.
        const uint32_t f = (256 - (n >> 24)) >> 3;
        return (Fold(((Spread<K>(d) * f) >> 5) & K) + n) & 0xFFFF;
    }
#if defined(__SSE2__)
    // The rest of a row is left to the single pixels.
    int32_t DirectRow(uint16_t* d, const uint32_t* n, int32_t count) const {
        // Without AVX2 this returns 0, so the scalar loop does the whole run.
        return avx2 ? LowHalvesRowAvx2(d, n, count) : 0;
    }
    int32_t BlendRow(uint16_t* d, const uint32_t* n, int32_t count) const {
        return avx2 ? AlphaSpreadRowAvx2<K>(d, n, count) : 0;
    }
    bool avx2 = PixelSimd::HasAvx2();
#endif
};

// Untinted, any other 16-bit layout: channel by channel.
struct AlphaPlainMasks16 {
    Masks masks;
    RunKind Kind(uint32_t n) const { return AlphaKind(n, true); }
    uint32_t Direct(uint32_t n) const { return n & 0xFFFF; }
    uint32_t Blend(uint32_t d, uint32_t n) const {
        const uint32_t k = 256 - (n >> 24);
        uint32_t out = 0;
        for (uint32_t m : masks.m) {
            // A 16-bit channel times at most 256 fits 32 bits. Masking after the shift drops what
            // spilled out of the channel's field.
            out += (((d & m) * k) >> 8) & m;
        }
        // Adding the whole native word and keeping the low 16 bits leaves the source's alpha byte
        // out of the pixel.
        return (out + n) & 0xFFFF;
    }
};

// Grey tint on the spread form: k5 = tint >> 3 scales the source, the
// destination keeps (256 - a') >> 3 with a' = a * ca / 255.
template <uint32_t K>
struct AlphaGreySpread {
    // k5 is the grey tint in 5 bits (0 to 31), applied to the spread source; ca is the colour's
    // alpha.
    uint32_t k5;
    uint32_t ca;
    RunKind Kind(uint32_t n) const { return AlphaKind(n, ca == 255); }
    uint32_t Direct(uint32_t n) const { return Fold(((Spread<K>(n & 0xFFFF) * k5) >> 5) & K); }
    uint32_t Blend(uint32_t d, uint32_t n) const {
        // The source alpha is first scaled by the colour's alpha. At a = 255 and ca = 128, a' =
        // 128 and f = (256 - 128) >> 3 = 16, so half the destination is kept.
        const uint32_t f = (256 - Div255((n >> 24) * ca)) >> 3;
        return Fold((((Spread<K>(n & 0xFFFF) * k5) + (Spread<K>(d) * f)) >> 5) & K);
    }
};

// Grey tint, 32 bits, on the channel pairs.
struct AlphaGrey32 {
    // k is the single grey tint (0 to 255), the same for both channel pairs.
    uint32_t k;
    uint32_t ca;
    RunKind Kind(uint32_t n) const { return AlphaKind(n, ca == 255); }
    uint32_t Direct(uint32_t n) const {
        return ((((n & kRB) * k) >> 8) & kRB) + ((((n & kG) * k) >> 8) & kG);
    }
    uint32_t Blend(uint32_t d, uint32_t n) const {
        // w is the destination's weight, 256 - a * ca / 255; at ca = 255 it matches the untinted
        // k.
        const uint32_t w = 256 - Div255((n >> 24) * ca);
        return (((((d & kRB) * w) + ((n & kRB) * k)) >> 8) & kRB) +
               (((((d & kG) * w) + ((n & kG) * k)) >> 8) & kG);
    }
};

// Any other tint (and a grey one on an uncommon 16-bit layout), channel by
// channel with the tint of each.
struct AlphaTintMasks {
    Masks masks;
    // Per-channel tints, each already multiplied by the colour's alpha and in 0 to 255, in red,
    // green, blue order matching masks.
    uint32_t t[3];
    uint32_t ca;
    RunKind Kind(uint32_t n) const { return AlphaKind(n, ca == 255); }
    uint32_t Direct(uint32_t n) const {
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
            out += (((n & masks.m[c]) * t[c]) >> 8) & masks.m[c];
        }
        return out;
    }
    uint32_t Blend(uint32_t d, uint32_t n) const {
        // keep is shared by all three channels, since the alpha comes from the source word's top
        // byte.
        const uint32_t keep = 256 - Div255((n >> 24) * ca);
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
            const uint32_t m = masks.m[c];
            out += ((((d & m) * keep) + ((n & m) * t[c])) >> 8) & m;
        }
        return out;
    }
};

// A grey or any other tint on a 32-bit layout of byte channels: the
// channel-by-channel formulas (the grey form is the same with one tint).
struct AlphaTintBytes32 {
    // The scalar form serves mirrored walks and the pixels a kernel leaves; t16 holds the same
    // tints laid out by byte for the kernels.
    AlphaTintMasks scalar;
#if defined(__SSE2__)
    __m128i t16;
#endif
    AlphaTintBytes32(const AlphaTintMasks& masks, const ByteFactors& factors) : scalar(masks) {
#if defined(__SSE2__)
        t16 = FactorLanes(factors);
#else
        (void)factors;
#endif
    }
    RunKind Kind(uint32_t n) const { return scalar.Kind(n); }
    uint32_t Direct(uint32_t n) const { return scalar.Direct(n); }
    uint32_t Blend(uint32_t d, uint32_t n) const { return scalar.Blend(d, n); }
#if defined(__SSE2__)
    int32_t DirectRow(uint32_t* d, const uint32_t* n, int32_t count) const {
        return TintDirectRow32(d, n, count, t16);
    }
    int32_t BlendRow(uint32_t* d, const uint32_t* n, int32_t count) const {
        return AlphaTintRow32(d, n, count, t16, scalar.ca);
    }
#endif
};

// ---- Additive road ---------------------------------------------------------

struct AddChannel {
    // A channel's mask, its shift, and the saturation table for its width, indexed by a sum of two
    // unshifted channel values.
    uint32_t mask;
    int32_t shift;
    const uint8_t* table;
};

inline RunKind AdditiveKind(uint32_t n) {
    // A source with black colour bits adds nothing and is skipped, whatever its alpha. No pixel is
    // ever Direct, since adding always reads the destination.
    return (n & 0xFFFFFF) == 0 ? RunKind::Skip : RunKind::Blend;
}

struct AddPlain {
    AddChannel ch[3];
    RunKind Kind(uint32_t n) const { return AdditiveKind(n); }
    // Every additive operation here gets its Kind from AdditiveKind, which never returns Direct,
    // so this member only keeps WalkRuns's switch compiling.
    uint32_t Direct(uint32_t n) const { return n; }
    uint32_t Blend(uint32_t d, uint32_t n) const {
        uint32_t out = 0;
        for (const AddChannel& c : ch) {
            // The masked sum, shifted down, is a value from 0 to 2 * max, which the table clamps.
            // For a 5-bit channel at shift 11, 20 + 25 = 45 becomes 31. Destination bits outside
            // the three masks are dropped, since out starts at 0.
            out |= static_cast<uint32_t>(c.table[((d & c.mask) + (n & c.mask)) >> c.shift])
                   << c.shift;
        }
        return out;
    }
};

struct AddTinted {
    AddChannel ch[3];
    uint32_t t[3];
    RunKind Kind(uint32_t n) const { return AdditiveKind(n); }
    uint32_t Direct(uint32_t n) const { return n; }
    uint32_t Blend(uint32_t d, uint32_t n) const {
        uint32_t out = 0;
        for (int i = 0; i < 3; ++i) {
            const AddChannel& c = ch[i];
            const uint32_t index =
                ((((n & c.mask) >> c.shift) * t[i]) >> 8) + ((d & c.mask) >> c.shift);
            out |= static_cast<uint32_t>(c.table[index]) << c.shift;
        }
        return out;
    }
};

// Tinted on r5g6b5: each channel's (source * tint) >> 8 added to the destination's and
// saturated, as AddTinted does.
struct AddTint565 {
    // Untinted is the tint 256 on every channel: (n * 256) >> 8 = n.
    explicit AddTint565(const uint32_t (&tint)[3]) : t{tint[0], tint[1], tint[2]} {
#if defined(__SSE2__)
        for (int c = 0; c < 3; ++c) {
            // Each tint is splatted once per blit, so the eight-pixel form doesn't rebuild it per
            // group.
            tintLanes[c] = PixelSimd::Splat16(t[c]);
        }
#endif
    }

    uint32_t t[3];  // red, green, blue
#if defined(__SSE2__)
    __m128i tintLanes[3];  // the same in every 16-bit lane
#endif
    RunKind Kind(uint32_t n) const { return AdditiveKind(n); }
    uint32_t Direct(uint32_t n) const { return n; }
    uint32_t Blend(uint32_t d, uint32_t n) const {
        // Red is the source's 5-bit red scaled by the tint, plus the destination's red, clamped to
        // 31. Source red 31 at tint 128 gives 15, and with a destination of 20 the sum 35 clamps
        // to 31.
        const uint32_t r = std::min((((n >> 11) & 31) * t[0] >> 8) + ((d >> 11) & 31), 31u);
        const uint32_t g = std::min((((n >> 5) & 63) * t[1] >> 8) + ((d >> 5) & 63), 63u);
        const uint32_t b = std::min(((n & 31) * t[2] >> 8) + (d & 31), 31u);
        return (r << 11) | (g << 5) | b;
    }
#if defined(__SSE2__)
    // Eight pixels in 16-bit lanes.
    void BlendEight(uint16_t* d, const uint32_t* n) const {
        // Eight 16-bit destination pixels and eight source words go through BlendLanes and are
        // stored back in one go.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                         BlendLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d)),
                                    PixelSimd::Load4(n), PixelSimd::Load4(n + 4)));
    }

    // The first `count` (1 to 7) of eight pixels whose row goes on past them, the others
    // written back as they were; the source words are read one by one.
    void BlendSome(uint16_t* d, const uint32_t* n, int32_t count) const {
        // Straight into registers: words stored one by one and read back as a vector would wait
        // for the stores.
        const auto at = [n, count](int32_t k) { return k < count ? n[k] : 0u; };
        // All eight destination pixels are read and rewritten although only count are blended. The
        // caller must therefore know the surface row has room for eight from here.
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        const __m128i out = BlendLanes(p, PixelSimd::Gather4(at(0), at(1), at(2), at(3)),
                                       PixelSimd::Gather4(at(4), at(5), at(6), 0));
        const __m128i order = _mm_set_epi16(7, 6, 5, 4, 3, 2, 1, 0);
        // Lane k is taken when k < count; count 3 takes lanes 0, 1 and 2, and the others get back
        // their loaded values through Select.
        const __m128i taken = _mm_cmplt_epi16(order, _mm_set1_epi16(static_cast<int16_t>(count)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), PixelSimd::Select(taken, out, p));
    }

    // Eight destination pixels and the eight source words in two vectors.
    __m128i BlendLanes(__m128i p, __m128i nLow, __m128i nHigh) const {
        const __m128i five = _mm_set1_epi16(31);
        const __m128i six = _mm_set1_epi16(63);
        // The low halves of the source words, sign-extended so that the signed pack keeps them
        // whole.
        const __m128i s = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(nLow, 16), 16),
                                          _mm_srai_epi32(_mm_slli_epi32(nHigh, 16), 16));
        // The logical 16-bit shift brings red down to its 5 bits, and the tinted source red plus
        // the destination red is clamped with a signed min at 31. The sums stay far below the sign
        // bit.
        const __m128i r =
            _mm_min_epi16(_mm_add_epi16(PixelSimd::MulShift8(_mm_srli_epi16(s, 11), tintLanes[0]),
                                        _mm_srli_epi16(p, 11)),
                          five);
        const __m128i g = _mm_min_epi16(
            _mm_add_epi16(
                PixelSimd::MulShift8(_mm_and_si128(_mm_srli_epi16(s, 5), six), tintLanes[1]),
                _mm_and_si128(_mm_srli_epi16(p, 5), six)),
            six);
        const __m128i b =
            _mm_min_epi16(_mm_add_epi16(PixelSimd::MulShift8(_mm_and_si128(s, five), tintLanes[2]),
                                        _mm_and_si128(p, five)),
                          five);
        return _mm_or_si128(_mm_slli_epi16(r, 11), _mm_or_si128(_mm_slli_epi16(g, 5), b));
    }
#endif
};

// AddTint565 over a whole area without the run walk, as AddTintArea32Avx2 does on byte
// channels: a black source pixel adds nothing, and a glow's runs are too short for the walk to
// pay. Each row only between its first and last pixel that is not clear; eight pixels at a
// time, the rest one by one; a palette source is looked up eight at a time. Not mirrored.
void AddTintArea565(const SurfacePixels& dest, const BlitArea& area, const NativeBlitSource& source,
                    const AddTint565& op) {
    // Spans are honoured here, but the run bytes are not read: a black pixel adds nothing, so
    // blending it too changes nothing.
    const size_t stride = static_cast<size_t>(source.mStride);
    for (int32_t j = 0; j < area.mHeight; ++j) {
        const size_t srcRow =
            static_cast<size_t>(area.mSrcY + j) * stride + static_cast<size_t>(area.mSrcX);
        uint16_t* out = RowAt<uint16_t>(dest, area.mDestY + j) + area.mDestX;
        int32_t x = 0;
        int32_t stop = area.mWidth;
        if (source.mSpans != nullptr) {
            const int32_t* span = source.mSpans + 2 * static_cast<size_t>(area.mSrcY + j);
            x = std::clamp(span[0] - area.mSrcX, 0, area.mWidth);
            stop = std::clamp(span[1] - area.mSrcX, x, area.mWidth);
        }
        const uint32_t* native = source.mNative + srcRow;
        const uint8_t* indices = source.mIndices != nullptr ? source.mIndices + srcRow : nullptr;
        const auto nativeAt = [&](int32_t i) {
            return indices != nullptr ? source.mNative[indices[i]] : native[i];
        };
#if defined(__SSE2__)
        // Whole groups of eight; an indexed source is looked up into a stack buffer first, because
        // BlendEight reads contiguous words.
        for (; x + 8 <= stop; x += 8) {
            if (indices == nullptr) {
                op.BlendEight(out + x, native + x);
            } else {
                uint32_t gathered[8];
                for (int32_t k = 0; k < 8; ++k) {
                    gathered[k] = source.mNative[indices[x + k]];
                }
                op.BlendEight(out + x, gathered);
            }
        }
        // A glow's short rows too, where the surface's row has room for eight.
        if (x < stop && indices == nullptr && area.mDestX + x + 8 <= dest.mWidth) {
            op.BlendSome(out + x, native + x, stop - x);
            x = stop;
        }
#endif
        // The scalar rest: pixels left after the groups, or the whole row without SSE2.
        for (; x < stop; ++x) {
            out[x] = static_cast<uint16_t>(op.Blend(out[x], nativeAt(x)));
        }
    }
}

// Untinted on byte channels: the saturation of 8-bit channels is a byte-wise
// saturating add.
struct AddPlainBytes32 {
    // An AddPlain whose channels all use the 8-bit table; its scalar Blend covers the pixels the
    // kernel leaves.
    AddPlain scalar;
    RunKind Kind(uint32_t n) const { return AdditiveKind(n); }
    uint32_t Direct(uint32_t n) const { return n; }
    uint32_t Blend(uint32_t d, uint32_t n) const { return scalar.Blend(d, n); }
#if defined(__SSE2__)
    // SSE2 only, four at a time; the remainder of each run falls to the scalar Blend.
    int32_t BlendRow(uint32_t* d, const uint32_t* n, int32_t count) const {
        return AddPlainRow32(d, n, count);
    }
#endif
};

// The scalar AddTinted plus the same tints laid out by byte for the kernels.
struct AddTintBytes32 {
    AddTinted scalar;
#if defined(__SSE2__)
    __m128i t16;
#endif
    AddTintBytes32(const AddTinted& tinted, const ByteFactors& factors) : scalar(tinted) {
#if defined(__SSE2__)
        t16 = FactorLanes(factors);
#else
        (void)factors;
#endif
    }
    RunKind Kind(uint32_t n) const { return AdditiveKind(n); }
    uint32_t Direct(uint32_t n) const { return n; }
    uint32_t Blend(uint32_t d, uint32_t n) const { return scalar.Blend(d, n); }
#if defined(__SSE2__)
    int32_t BlendRow(uint32_t* d, const uint32_t* n, int32_t count) const {
        // The same AVX2-then-SSE2 split as AlphaPlain32's row form, ending in the scalar Blend for
        // the last few pixels.
        const int32_t wide = avx2 ? AddTintRow32Avx2(d, n, count, t16) : 0;
        return wide + AddTintRow32(d + wide, n + wide, count - wide, t16);
    }
    bool avx2 = PixelSimd::HasAvx2();
#endif
};

// Untinted on 5-6-5 or 5-5-5, the channels added at once (AddSpreadSaturated).
template <uint32_t K>
struct AddPlainSpread {
    // The bit above each channel, and those of them above a 5-bit and a
    // 6-bit channel.
    RunKind Kind(uint32_t n) const { return AdditiveKind(n); }
    // Kind never yields Direct, so this is never called. The additive sum of both 16-bit pixels
    // comes from AddSpreadSaturated with the layout's K.
    uint32_t Direct(uint32_t n) const { return n; }
    uint32_t Blend(uint32_t d, uint32_t n) const { return AddSpreadSaturated<K>(d, n); }
};

// ---- Volatile road ---------------------------------------------------------

template <typename P, bool kPalette, typename Op>
void WalkStraight(const SurfacePixels& dest, const BlitArea& area, const StraightBlitSource& source,
                  const Op& op) {
    // Every pixel of the area is blended: no runs, spans or skips, and no mirror, so an operation
    // here needs only Blend.
    const size_t stride = static_cast<size_t>(source.mStride);
    for (int32_t j = 0; j < area.mHeight; ++j) {
        const size_t srcRow =
            static_cast<size_t>(area.mSrcY + j) * stride + static_cast<size_t>(area.mSrcX);
        P* out = RowAt<P>(dest, area.mDestY + j) + area.mDestX;
        for (int32_t i = 0; i < area.mWidth; ++i) {
            uint32_t s = 0;
            if constexpr (kPalette) {
                s = source.mPixels[source.mIndices[srcRow + static_cast<size_t>(i)]];
            } else {
                s = source.mPixels[srcRow + static_cast<size_t>(i)];
            }
            out[i] = static_cast<P>(op.Blend(out[i], s));
        }
    }
}

// The palette choice is made once per blit, as in WalkRunsAnyForm.
template <typename P, typename Op>
void WalkStraightAnyForm(const SurfacePixels& dest, const BlitArea& area,
                         const StraightBlitSource& source, const Op& op) {
    if (source.mIndices != nullptr) {
        WalkStraight<P, true>(dest, area, source, op);
    } else {
        WalkStraight<P, false>(dest, area, source, op);
    }
}

// 5-bit alpha on the spread form: d + ((s - d) * a5) >> 5, so alpha 255
// keeps 1/32 of the destination.
struct Volatile565 {
    uint32_t Blend(uint32_t d, uint32_t s) const {
        // The source's 8-bit channels are reduced to their top bits and placed as the spread form
        // holds them: blue at bits 0 to 4, red at 11 to 15, green's top six at 21 to 26.
        const uint32_t S = ((s & 0xFC00) << 11) + ((s >> 3) & 0x1F) + ((s >> 8) & 0xF800);
        const uint32_t D = Spread<kSpread565>(d);
        // The top five bits of the source alpha, 0 to 31; alpha 255 gives 31, so the result is D +
        // 31 / 32 of the difference.
        const uint32_t a5 = s >> 27;
        return Fold(((((S - D) * a5) >> 5) + D) & kSpread565);
    }
};

struct Volatile555 {
    uint32_t Blend(uint32_t d, uint32_t s) const {
        // The 5-5-5 placement: blue at bits 0 to 4, red's top five at 10 to 14, green's top five
        // at 21 to 25.
        const uint32_t S = ((s >> 3) & 0x1F) + ((s >> 9) & 0x7C00) + ((s & 0xF800) << 10);
        const uint32_t D = Spread<kSpread555>(d);
        const uint32_t a5 = s >> 27;
        return Fold(((((S - D) * a5) >> 5) + D) & kSpread555);
    }
};

struct VolatileMasks16 {
    Masks masks;
    uint32_t Blend(uint32_t d, uint32_t s) const {
        // The source channels are straight 8-bit values. Each is weighted by a and by the mask
        // itself, so it lands on the destination field's scale, while the destination channel
        // keeps (256 - a) / 256. The sum gets m >> 1 added before the final shift and is cut to
        // the field.
        const uint32_t a = s >> 24;
        const uint32_t v[3] = {(s >> 16) & 0xFF, (s >> 8) & 0xFF, s & 0xFF};
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
            const uint32_t m = masks.m[c];
            out += ((((d & m) * (256 - a)) + ((v[c] * a * m) >> 8) + (m >> 1)) >> 8) & m;
        }
        return out;
    }
};

struct Volatile32 {
    uint32_t Blend(uint32_t d, uint32_t s) const {
        const uint32_t a = s >> 24;
        // d + (s - d) * a / 256 per channel pair, so alpha 255 still leaves 1/256 of the
        // destination difference and alpha 0 leaves the destination unchanged.
        const uint32_t rb = (((((s & kRB) - (d & kRB)) * a) >> 8) + (d & kRB)) & kRB;
        const uint32_t g = (((((s & kG) - (d & kG)) * a) >> 8) + (d & kG)) & kG;
        return rb | g;
    }
};

struct VolatileMasks32 {
    Masks masks;
    uint32_t Blend(uint32_t d, uint32_t s) const {
        const uint32_t a = s >> 24;
        const uint32_t v[3] = {(s >> 16) & 0xFF, (s >> 8) & 0xFF, s & 0xFF};
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
            const uint32_t m = masks.m[c];
            // As VolatileMasks16, but the 8-bit value is scaled by alpha and shifted down before
            // it is multiplied by the mask.
            out += ((((d & m) * (256 - a)) + (((v[c] * a) >> 8) * m) + (m >> 1)) >> 8) & m;
        }
        return out;
    }
};

// Whole 32-bit rows as they are. The native words are the source image's own
// buffer, never the locked surface, so the rows cannot overlap.
void CopyNativeRows32(const SurfacePixels& dest, const BlitArea& area, const uint32_t* native,
                      size_t stride) {
    // Row length in bytes; the source stride is in words and the destination pitch in bytes, and
    // both are compared against it below.
    const size_t rowBytes = static_cast<size_t>(area.mWidth) * sizeof(uint32_t);
    const auto pitch = static_cast<ptrdiff_t>(dest.mPitch);
    const uint32_t* in =
        native + static_cast<size_t>(area.mSrcY) * stride + static_cast<size_t>(area.mSrcX);
    uint8_t* out = dest.mBits + pitch * area.mDestY + static_cast<ptrdiff_t>(area.mDestX) * 4;
    // When both source and destination rows are exactly the area's width with no gap, the whole
    // block is one memcpy; for example, a 64-wide image drawn whole onto a 64-wide surface of
    // pitch 256.
    if (stride * sizeof(uint32_t) == rowBytes && pitch == static_cast<ptrdiff_t>(rowBytes)) {
        std::memcpy(out, in, rowBytes * static_cast<size_t>(area.mHeight));
        return;
    }
    // Otherwise one memcpy per row, stepping each side by its own stride.
    for (int32_t j = area.mHeight; j > 0; --j) {
        std::memcpy(out, in, rowBytes);
        out += pitch;
        in += stride;
    }
}

}  // namespace

// A zero mask gives the default channel. Otherwise the shift is the trailing zero count and the
// width is the count of ones from there; mask 0x07E0 gives shift 5 and 6 bits. Only the lowest run
// of ones is counted.
SurfaceChannel ChannelOfMask(uint32_t mask) {
    if (mask == 0) {
        return SurfaceChannel{};
    }
    const int32_t shift = std::countr_zero(mask);
    return SurfaceChannel{mask, shift, std::countr_one(mask >> shift)};
}

bool IsDrawableSurface(const SurfacePixels& surface) {
    // Null bits, negative sizes and depths other than 16 and 32 are rejected before the masks are
    // looked at.
    if (surface.mBits == nullptr || surface.mWidth < 0 || surface.mHeight < 0 ||
        (surface.mBitsPerPixel != 16 && surface.mBitsPerPixel != 32)) {
        return false;
    }
    const int32_t bytes = surface.mBitsPerPixel / 8;
    // The pitch, in bytes, must hold at least a full row of pixels; a surface of width 0 passes
    // whatever its pitch.
    if (surface.mWidth > 0 && surface.mPitch < surface.mWidth * bytes) {
        return false;
    }
    // Masks must fit inside the pixel: a 16-bit surface can't have channel bits above bit 15.
    const uint32_t pixelMask = surface.mBitsPerPixel == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    for (uint32_t mask : {surface.mRedMask, surface.mGreenMask, surface.mBlueMask}) {
        const SurfaceChannel channel = ChannelOfMask(mask);
        // Contiguous (nothing above the lowest run), 1 to 8 bits wide, inside the pixel.
        if (channel.mBits < 1 || channel.mBits > 8 || (mask & ~pixelMask) != 0 ||
            ((mask >> channel.mShift) >> channel.mBits) != 0) {
            return false;
        }
    }
    // No two channels may share a bit.
    return (surface.mRedMask & surface.mGreenMask) == 0 &&
           (surface.mRedMask & surface.mBlueMask) == 0 &&
           (surface.mGreenMask & surface.mBlueMask) == 0;
}

bool IsStandardChannelOrder(const SurfacePixels& surface) {
    // Blue lowest and red highest by mask value, as 5-6-5's 0x001F < 0x07E0 < 0xF800. The fixed
    // 16- and 32-bit volatile forms need this order.
    return surface.mBlueMask < surface.mGreenMask && surface.mGreenMask < surface.mRedMask;
}

const uint8_t* SaturationTable(int32_t bits) {
    // Widths outside 1 to 8 have no table and give null. BlitNativeAdditive then draws nothing.
    if (bits < 1 || bits > 8) {
        return nullptr;
    }
    return kSaturation[static_cast<size_t>(bits)].data();
}

uint32_t ConvertToSurface(uint32_t argb, const SurfaceChannel& red, const SurfaceChannel& green,
                          const SurfaceChannel& blue) {
    // Each 8-bit channel is shifted so its top mBits bits fall at the field's bottom, then moved
    // into place and masked, which drops the alpha and the lower bits. Red 0xFF into 5-6-5 (shift
    // 11, 5 bits) becomes 31 at bits 11 to 15.
    return (((argb >> (24 - red.mBits)) << red.mShift) & red.mMask) |
           (((argb >> (16 - green.mBits)) << green.mShift) & green.mMask) |
           (((argb >> (8 - blue.mBits)) << blue.mShift) & blue.mMask);
}

uint32_t ConvertFromSurface(uint32_t value, const SurfaceChannel& red, const SurfaceChannel& green,
                            const SurfaceChannel& blue) {
    // A field is shifted to the top of a byte, so its low bits are zero: 5-bit 31 widens to 248
    // and 6-bit 63 to 252. The result's alpha is always 255.
    auto widen = [value](const SurfaceChannel& c) {
        return ((value >> c.mShift) << (8 - c.mBits)) & 0xFF;
    };
    return 0xFF000000u | (widen(red) << 16) | (widen(green) << 8) | widen(blue);
}

bool ClipBlitArea(BlitArea& area, int32_t srcWidth, int32_t srcHeight, int32_t destWidth,
                  int32_t destHeight) {
    // An empty area is refused before anything is computed. On every false return the area is left
    // as it was.
    if (area.mWidth <= 0 || area.mHeight <= 0) {
        return false;
    }
    // Starts and lengths are summed in 64 bits, so a start near the int32 limit plus the width
    // can't overflow.
    const int64_t w = area.mWidth;
    const int64_t h = area.mHeight;
    auto before = [](int64_t start) { return std::max<int64_t>(0, -start); };
    auto after = [](int64_t start, int64_t length, int64_t limit) {
        return std::max<int64_t>(0, start + length - limit);
    };
    const int64_t srcLeft = before(area.mSrcX);
    const int64_t srcRight = after(area.mSrcX, w, srcWidth);
    const int64_t destLeft = before(area.mDestX);
    const int64_t destRight = after(area.mDestX, w, destWidth);
    // Cuts counted from the source's left and right edge.
    const int64_t cutLeft =
        area.mMirror ? std::max(srcLeft, destRight) : std::max(srcLeft, destLeft);
    const int64_t cutRight =
        area.mMirror ? std::max(srcRight, destLeft) : std::max(srcRight, destRight);
    const int64_t cutTop = std::max(before(area.mSrcY), before(area.mDestY));
    const int64_t cutBottom =
        std::max(after(area.mSrcY, h, srcHeight), after(area.mDestY, h, destHeight));
    const int64_t newWidth = w - cutLeft - cutRight;
    const int64_t newHeight = h - cutTop - cutBottom;
    // Nothing is written back unless something is left to draw.
    if (newWidth <= 0 || newHeight <= 0) {
        return false;
    }
    area.mSrcX = static_cast<int32_t>(area.mSrcX + cutLeft);
    // The destination start moves by the cut on its own left side, which for a mirror is the
    // source's right cut. In the example above dest x moves from -3 to 0, width becomes 7, and
    // source column 0 lands at 6.
    area.mDestX = static_cast<int32_t>(area.mDestX + (area.mMirror ? cutRight : cutLeft));
    area.mSrcY = static_cast<int32_t>(area.mSrcY + cutTop);
    area.mDestY = static_cast<int32_t>(area.mDestY + cutTop);
    area.mWidth = static_cast<int32_t>(newWidth);
    area.mHeight = static_cast<int32_t>(newHeight);
    return true;
}

// With skipTransparent, words of alpha 0 leave the destination alone; otherwise every pixel is
// written. Only a 32-bit destination taking a direct source without skips can use the whole-row
// copy.
void BlitNativeOpaque(const SurfacePixels& dest, const BlitArea& area,
                      const NativeBlitSource& source, bool skipTransparent) {
    const size_t stride = static_cast<size_t>(source.mStride);
    const bool palette = source.mIndices != nullptr;
    if (dest.mBitsPerPixel == 32 && !palette && !skipTransparent) {
        CopyNativeRows32(dest, area, source.mNative, stride);
        return;
    }
    for (int32_t j = 0; j < area.mHeight; ++j) {
        const size_t srcRow =
            static_cast<size_t>(area.mSrcY + j) * stride + static_cast<size_t>(area.mSrcX);
        auto nativeAt = [&](int32_t i) {
            return palette ? source.mNative[source.mIndices[srcRow + static_cast<size_t>(i)]]
                           : source.mNative[srcRow + static_cast<size_t>(i)];
        };
        if (dest.mBitsPerPixel == 32) {
            uint32_t* out = RowAt<uint32_t>(dest, area.mDestY + j) + area.mDestX;
            for (int32_t i = 0; i < area.mWidth; ++i) {
                const uint32_t n = nativeAt(i);
                // A 32-bit destination takes the native word as it is, alpha byte included.
                if (!skipTransparent || (n >> 24) != 0) {
                    out[i] = n;
                }
            }
        } else {
            uint16_t* out = RowAt<uint16_t>(dest, area.mDestY + j) + area.mDestX;
            int32_t i = 0;
#if defined(__SSE2__)
            // For a 16-bit destination, the low halves of eight native words are packed at once;
            // the same sign-extension trick keeps the signed pack exact.
            if (!palette && !skipTransparent) {
                // The low halves of eight words: sign-extended, they pack exactly.
                const uint32_t* in = source.mNative + srcRow;
                for (; i + 8 <= area.mWidth; i += 8) {
                    const __m128i lo = _mm_srai_epi32(_mm_slli_epi32(Load(in + i), 16), 16);
                    const __m128i hi = _mm_srai_epi32(_mm_slli_epi32(Load(in + i + 4), 16), 16);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(lo, hi));
                }
            }
#endif
            // The row's rest, and indexed or skipping rows, take the scalar loop, which keeps a
            // word's low 16 bits.
            for (; i < area.mWidth; ++i) {
                const uint32_t n = nativeAt(i);
                if (!skipTransparent || (n >> 24) != 0) {
                    out[i] = static_cast<uint16_t>(n);
                }
            }
        }
    }
}

void BlitNativeAlpha(const SurfacePixels& dest, const BlitArea& area,
                     const NativeBlitSource& source, const Color& color) {
    const bool is16 = dest.mBitsPerPixel == 16;
    const uint32_t green = dest.mGreenMask;
    // An untinted draw picks its form by layout alone: 32-bit pairs, the two spread forms told
    // apart by green mask, or per-channel masks.
    if (color.IsWhite()) {
        if (!is16) {
            WalkRunsAnyForm<uint32_t>(dest, area, source, AlphaPlain32{});
        } else if (green == kGreen565) {
            WalkRunsAnyForm<uint16_t>(dest, area, source, AlphaPlainSpread<kSpread565>{});
        } else if (green == kGreen555) {
            WalkRunsAnyForm<uint16_t>(dest, area, source, AlphaPlainSpread<kSpread555>{});
        } else {
            WalkRunsAnyForm<uint16_t>(dest, area, source, AlphaPlainMasks16{MasksOf(dest)});
        }
        return;
    }
    const Tint tint = TintOf(color);
    // The tint is grey when all three tinted channels are equal, so the one-factor forms give the
    // same result.
    const bool grey = tint.red == tint.green && tint.green == tint.blue;
    // A byte-channel layout takes the per-byte form for grey and coloured tints alike; its kernels
    // handle both.
    if (HasByteChannels(dest)) {
        const uint32_t t[3] = {tint.red, tint.green, tint.blue};
        const AlphaTintBytes32 op(AlphaTintMasks{MasksOf(dest), {t[0], t[1], t[2]}, tint.alpha},
                                  FactorsByByte(dest, t));
        WalkRunsAnyForm<uint32_t>(dest, area, source, op);
    } else if (grey && !is16) {
        WalkRunsAnyForm<uint32_t>(dest, area, source, AlphaGrey32{tint.red, tint.alpha});
    } else if (grey && green == kGreen565) {
        WalkRunsAnyForm<uint16_t>(dest, area, source,
                                  AlphaGreySpread<kSpread565>{tint.red >> 3, tint.alpha});
    } else if (grey && green == kGreen555) {
        WalkRunsAnyForm<uint16_t>(dest, area, source,
                                  AlphaGreySpread<kSpread555>{tint.red >> 3, tint.alpha});
    } else {
        const AlphaTintMasks op{MasksOf(dest), {tint.red, tint.green, tint.blue}, tint.alpha};
        if (is16) {
            WalkRunsAnyForm<uint16_t>(dest, area, source, op);
        } else {
            WalkRunsAnyForm<uint32_t>(dest, area, source, op);
        }
    }
}

// m565 needs exactly red 0xF800, the 5-6-5 green and blue 0x001F. The byte-lane form needs byte
// channels, an SSE2 build and AVX2 at run time, and records which byte holds each colour.
AdditiveLayout AdditiveLayoutOf([[maybe_unused]] const SurfacePixels& dest) {
    AdditiveLayout out;
    out.m565 = dest.mBitsPerPixel == 16 && dest.mRedMask == 0xF800 &&
               dest.mGreenMask == kGreen565 && dest.mBlueMask == 0x001F;
#if defined(__SSE2__)
    if (HasByteChannels(dest) && PixelSimd::HasAvx2()) {
        out.mByteLanes = true;
        const uint32_t masks[3] = {dest.mRedMask, dest.mGreenMask, dest.mBlueMask};
        for (int c = 0; c < 3; ++c) {
            out.mByteOf[c] = static_cast<uint8_t>(std::countr_zero(masks[c]) / 8);
        }
    }
#endif
    return out;
}

// The tint factors are worked out once per colour and layout, so many blits of one colour can
// share them. A white colour uses 256, which leaves sources unchanged.
AdditiveTint AdditiveTintOf(const AdditiveLayout& layout, const Color& color) {
    AdditiveTint out;
    out.mColor = color;
    if (layout.mByteLanes) {
        // Untinted is the tint 256 on every colour byte: (n * 256) >> 8 = n.
        const Tint tint = color.IsWhite() ? Tint{256, 256, 256, 255} : TintOf(color);
        const uint32_t t[3] = {tint.red, tint.green, tint.blue};
        out.mByteLanes = true;
        for (int c = 0; c < 3; ++c) {
            // Factors are stored by byte position. With blue, green, red from the low byte, an
            // orange (255, 128, 0) at full alpha gives factors {0, 128, 255} in bytes 0 to 2.
            out.mFactors[layout.mByteOf[c]] = static_cast<uint16_t>(t[c]);
        }
    } else if (layout.m565) {
        const Tint tint = color.IsWhite() ? Tint{256, 256, 256, 255} : TintOf(color);
        out.m565 = true;
        out.mFactors[0] = static_cast<uint16_t>(tint.red);
        out.mFactors[1] = static_cast<uint16_t>(tint.green);
        out.mFactors[2] = static_cast<uint16_t>(tint.blue);
    }
    return out;
}

void BlitNativeAdditive(const SurfacePixels& dest, const BlitArea& area,
                        const NativeBlitSource& source, const Color& color) {
    // The layout and tint are computed on every call here; callers drawing many blits of one
    // colour can build the AdditiveTint once and use the other overload.
    BlitNativeAdditive(dest, area, source, AdditiveTintOf(AdditiveLayoutOf(dest), color));
}

void BlitNativeAdditive(const SurfacePixels& dest, const BlitArea& area,
                        const NativeBlitSource& source, const AdditiveTint& additive) {
#if defined(__SSE2__)
    // Unmirrored byte-lane blits take the whole-area AVX2 form; mirrored ones fall through to the
    // run walk below.
    if (!area.mMirror && additive.mByteLanes) {
        const ByteFactors factors{{additive.mFactors[0], additive.mFactors[1], additive.mFactors[2],
                                   additive.mFactors[3]}};
        AddTintArea32Avx2(dest, area, source, FactorLanes(factors));
        return;
    }
#endif
    if (additive.m565) {
        const AddTint565 op({additive.mFactors[0], additive.mFactors[1], additive.mFactors[2]});
        // A mirrored 5-6-5 blit needs the run walk's backwards writes; unmirrored ones take the
        // area form.
        if (area.mMirror) {
            WalkRunsAnyForm<uint16_t>(dest, area, source, op);
        } else {
            AddTintArea565(dest, area, source, op);
        }
        return;
    }
    const Color& color = additive.mColor;
    AddChannel channels[3];
    const uint32_t masks[3] = {dest.mRedMask, dest.mGreenMask, dest.mBlueMask};
    // Each channel gets the saturation table for its width. If any width has none, nothing is
    // drawn.
    for (int i = 0; i < 3; ++i) {
        const SurfaceChannel c = ChannelOfMask(masks[i]);
        channels[i] = AddChannel{c.mMask, c.mShift, SaturationTable(c.mBits)};
        if (channels[i].table == nullptr) {
            return;
        }
    }
    const bool is16 = dest.mBitsPerPixel == 16;
    // The untinted cases: byte channels get the SSE2 saturating add, 5-6-5 and 5-5-5 the spread
    // add, told apart by green mask alone, and any other layout the per-channel tables.
    if (color.IsWhite()) {
        const AddPlain op{{channels[0], channels[1], channels[2]}};
        if (HasByteChannels(dest)) {
            WalkRunsAnyForm<uint32_t>(dest, area, source, AddPlainBytes32{op});
        } else if (is16 && dest.mGreenMask == kGreen565) {
            WalkRunsAnyForm<uint16_t>(dest, area, source, AddPlainSpread<kSpread565>{});
        } else if (is16 && dest.mGreenMask == kGreen555) {
            WalkRunsAnyForm<uint16_t>(dest, area, source, AddPlainSpread<kSpread555>{});
        } else if (is16) {
            WalkRunsAnyForm<uint16_t>(dest, area, source, op);
        } else {
            WalkRunsAnyForm<uint32_t>(dest, area, source, op);
        }
        return;
    }
    // The tinted cases: byte channels take the kernel form, and other layouts the per-channel
    // AddTinted at their pixel width.
    const Tint tint = TintOf(color);
    const uint32_t t[3] = {tint.red, tint.green, tint.blue};
    const AddTinted op{{channels[0], channels[1], channels[2]}, {t[0], t[1], t[2]}};
    if (HasByteChannels(dest)) {
        WalkRunsAnyForm<uint32_t>(dest, area, source, AddTintBytes32(op, FactorsByByte(dest, t)));
    } else if (is16) {
        WalkRunsAnyForm<uint16_t>(dest, area, source, op);
    } else {
        WalkRunsAnyForm<uint32_t>(dest, area, source, op);
    }
}

void BlitStraightVolatile(const SurfacePixels& dest, const BlitArea& area,
                          const StraightBlitSource& source) {
    // The fixed 5-6-5, 5-5-5 and 32-bit forms need the standard order. Any other order, and any
    // other 16-bit green, uses the per-channel forms.
    const bool standard = IsStandardChannelOrder(dest);
    if (dest.mBitsPerPixel == 16) {
        if (standard && dest.mGreenMask == kGreen565) {
            WalkStraightAnyForm<uint16_t>(dest, area, source, Volatile565{});
        } else if (standard && dest.mGreenMask == kGreen555) {
            WalkStraightAnyForm<uint16_t>(dest, area, source, Volatile555{});
        } else {
            WalkStraightAnyForm<uint16_t>(dest, area, source, VolatileMasks16{MasksOf(dest)});
        }
    } else if (standard) {
        WalkStraightAnyForm<uint32_t>(dest, area, source, Volatile32{});
    } else {
        WalkStraightAnyForm<uint32_t>(dest, area, source, VolatileMasks32{MasksOf(dest)});
    }
}

}  // namespace Vesk
