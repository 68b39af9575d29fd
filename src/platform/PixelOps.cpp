/*
 * Implements the pixel work of memory surfaces: fills, same-size and stretched copies with an
 * optional colour key, and conversion of 16- and 32-bit formats to 0xFFRRGGBB and back. Every
 * operation works on a PixelView, a base pointer plus a pitch, and picks a uint16_t or uint32_t
 * path from bytesPerPixel. Copies whose source and destination bytes may overlap either move rows
 * in a safe order or first copy the source rectangle into a DetachedCopy. Conversion goes through
 * ArgbConverter: SetFormat builds per-byte lookup tables for general masks, and ConvertRow uses
 * them, or a fixed path for Xrgb8888 and Rgb565. The fixed r5g6b5 path and the wide and narrow
 * conversions run SSE2 (and AVX2 where the CPU has it) over blocks of pixels, with a scalar loop
 * for the rest.
 */
#include "platform/PixelOps.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace platform {

namespace {

template <typename Pixel>
Pixel* RowAt(const PixelView& view, int32_t x, int32_t y) {
    // The pitch is applied in bytes before the cast, so rows may be padded; x then counts whole
    // pixels of type Pixel.
    return reinterpret_cast<Pixel*>(view.bits + static_cast<ptrdiff_t>(view.pitch) * y) + x;
}

bool Overlaps(const PixelView& a, const PixelView& b) {
    // Each view's extent is taken as pitch * height bytes from its base, so any two views that
    // share a byte in those ranges count as overlapping, even when the rectangles actually used do
    // not touch.
    const uint8_t* aEnd = a.bits + static_cast<ptrdiff_t>(a.pitch) * a.height;
    const uint8_t* bEnd = b.bits + static_cast<ptrdiff_t>(b.pitch) * b.height;
    return a.bits < bEnd && b.bits < aEnd;
}

// The source rectangle moved into a buffer of its own, so that a copy out of it cannot
// read what the copy has already written.
struct DetachedCopy {
    std::vector<uint32_t> words;
    PixelView view;
    SurfaceRect rect;
};

void Detach(const PixelView& source, const SurfaceRect& rect, DetachedCopy& copy) {
    const int32_t rowBytes = rect.Width() * source.bytesPerPixel;
    // The row length is rounded up to a multiple of four bytes because the buffer is made of
    // uint32_t words; three 16-bit pixels need 6 bytes and get a pitch of 8.
    const int32_t pitch = (rowBytes + 3) & ~3;
    copy.words.assign(static_cast<size_t>(pitch / 4) * static_cast<size_t>(rect.Height()), 0);
    copy.view = {reinterpret_cast<uint8_t*>(copy.words.data()), pitch, rect.Width(), rect.Height(),
                 source.bytesPerPixel};
    // The copy holds only the rectangle, so callers must use this rect at the origin in place of
    // the original source rectangle.
    copy.rect = {0, 0, rect.Width(), rect.Height()};
    for (int32_t row = 0; row < rect.Height(); ++row) {
        const uint8_t* from = source.bits +
                              static_cast<ptrdiff_t>(source.pitch) * (rect.top + row) +
                              static_cast<ptrdiff_t>(rect.left) * source.bytesPerPixel;
        std::memcpy(copy.view.bits + static_cast<ptrdiff_t>(pitch) * row, from,
                    static_cast<size_t>(rowBytes));
    }
}

template <typename Pixel>
void FillTyped(const PixelView& view, const SurfaceRect& rect, Pixel color) {
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        // Every row from rect.top up to but not including rect.bottom gets rect.Width() pixels,
        // starting at rect.left.
        std::fill_n(RowAt<Pixel>(view, rect.left, y), rect.Width(), color);
    }
}

template <typename Pixel>
void CopyKeyed(const PixelView& dest, int32_t destX, int32_t destY, const PixelView& source,
               const SurfaceRect& rect, Pixel key, Pixel keyMask) {
    const int32_t width = rect.Width();
    for (int32_t row = 0; row < rect.Height(); ++row) {
        const Pixel* from = RowAt<Pixel>(source, rect.left, rect.top + row);
        Pixel* to = RowAt<Pixel>(dest, destX, destY + row);
        for (int32_t x = 0; x < width; ++x) {
            const Pixel pixel = from[x];
            // Callers pass a key already masked by keyMask, so it is compared directly against the
            // masked source pixel; pixels that match leave the destination as it was.
            if (static_cast<Pixel>(pixel & keyMask) != key) {
                to[x] = pixel;
            }
        }
    }
}

template <typename Pixel>
void StretchTyped(const PixelView& dest, const SurfaceRect& visible, const SurfaceRect& destRect,
                  const PixelView& source, const SurfaceRect& sourceRect, std::optional<Pixel> key,
                  Pixel keyMask) {
    // The steps are 16.16 fixed point and the products are taken in 64 bits. With a source 3 wide
    // onto a destination 6 wide, stepX is 3 * 65536 / 6 = 32768, and destination column 5 reads
    // source column 5 * 32768 >> 16 = 2.
    const int64_t stepX = (static_cast<int64_t>(sourceRect.Width()) << 16) / destRect.Width();
    const int64_t stepY = (static_cast<int64_t>(sourceRect.Height()) << 16) / destRect.Height();
    // Source columns of the visible part, worked out once for all rows.
    std::vector<int32_t> columns(static_cast<size_t>(visible.Width()));
    for (int32_t x = visible.left; x < visible.right; ++x) {
        // Columns are measured from destRect.left, not visible.left, so a clipped stretch samples
        // the same source pixels as an unclipped one.
        columns[static_cast<size_t>(x - visible.left)] =
            sourceRect.left + static_cast<int32_t>(((x - destRect.left) * stepX) >> 16);
    }
    for (int32_t y = visible.top; y < visible.bottom; ++y) {
        const int32_t sourceY =
            sourceRect.top + static_cast<int32_t>(((y - destRect.top) * stepY) >> 16);
        // The row pointer is taken at column 0 because the precomputed columns already include
        // sourceRect.left.
        const Pixel* from = RowAt<Pixel>(source, 0, sourceY);
        Pixel* to = RowAt<Pixel>(dest, visible.left, y);
        if (key) {
            for (size_t i = 0; i < columns.size(); ++i) {
                const Pixel pixel = from[columns[i]];
                if (static_cast<Pixel>(pixel & keyMask) != *key) {
                    to[i] = pixel;
                }
            }
        } else {
            for (size_t i = 0; i < columns.size(); ++i) {
                to[i] = from[columns[i]];
            }
        }
    }
}

struct Channel {
    int32_t shift = 0;
    int32_t bits = 0;
};

Channel ChannelOf(uint32_t mask) {
    // An empty mask yields zero bits, which BuildTables treats as an absent channel.
    if (mask == 0) {
        return {};
    }
    const int32_t shift = std::countr_zero(mask);
    // The width is the span from the lowest to the highest set bit: 0x07E0 gives shift 5 and 6
    // bits.
    return {shift, static_cast<int32_t>(std::bit_width(mask)) - shift};
}

// Widening by replication is a union of shifted copies of the value, so it can be done
// on each byte of a pixel separately and the results or-ed together: four tables of 256.
void BuildTables(const PixelFormat& format, std::vector<uint32_t>& tables) {
    tables.assign(4 * 256, 0);
    const uint32_t masks[3] = {format.redMask, format.greenMask, format.blueMask};
    const int32_t outShifts[3] = {16, 8, 0};
    for (int32_t byte = 0; byte < 4; ++byte) {
        for (uint32_t value = 0; value < 256; ++value) {
            // The byte is put back at its place in the pixel so that it can be masked by the full
            // channel masks; a channel spread over two bytes gets part of its bits from each
            // table.
            const uint32_t part = value << (8 * byte);
            uint32_t argb = 0;
            for (int32_t c = 0; c < 3; ++c) {
                const Channel channel = ChannelOf(masks[c]);
                if (channel.bits == 0) {
                    continue;
                }
                const uint32_t bitsHere = (part & masks[c]) >> channel.shift;
                argb |= WidenChannel(bitsHere, channel.bits) << outShifts[c];
            }
            tables[static_cast<size_t>(byte) * 256 + value] = argb;
        }
    }
}

#if defined(__SSE2__)
// Rgb565Row sixteen pixels a step; returns how many it did.
__attribute__((target("avx2"))) int32_t Rgb565RowAvx2(const uint16_t* from, int32_t count,
                                                      uint32_t* to) {
    // Each constant matches one step of the scalar code in Rgb565Row, here applied to sixteen
    // 16-bit lanes at a time.
    const __m256i lowRed = _mm256_set1_epi16(0xF8);
    const __m256i lowGreen = _mm256_set1_epi16(0xFC);
    const __m256i twoBits = _mm256_set1_epi16(0x03);
    const __m256i threeBits = _mm256_set1_epi16(0x07);
    const __m256i alpha = _mm256_set1_epi16(static_cast<int16_t>(0xFF00));
    int32_t x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + x));
        const __m256i r = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(p, 8), lowRed),
                                          _mm256_srli_epi16(p, 13));
        const __m256i g = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(p, 3), lowGreen),
                                          _mm256_and_si256(_mm256_srli_epi16(p, 9), twoBits));
        const __m256i b = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(p, 3), lowRed),
                                          _mm256_and_si256(_mm256_srli_epi16(p, 2), threeBits));
        // Each 16-bit lane now holds blue in its low byte and green in its high byte, and redAlpha
        // holds red and 0xFF. Interleaving the two gives little-endian bytes B, G, R, A, which is
        // 0xAARRGGBB.
        const __m256i blueGreen = _mm256_or_si256(b, _mm256_slli_epi16(g, 8));
        const __m256i redAlpha = _mm256_or_si256(r, alpha);
        // The unpacks work within each half: pixels 0-3 and 8-11, then 4-7 and 12-15.
        const __m256i low = _mm256_unpacklo_epi16(blueGreen, redAlpha);
        const __m256i high = _mm256_unpackhi_epi16(blueGreen, redAlpha);
        // Selector 0x20 joins the low halves of low and high (pixels 0-3, then 4-7), and 0x31
        // joins their high halves (8-11, then 12-15), which restores pixel order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x),
                            _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x + 8),
                            _mm256_permute2x128_si256(low, high, 0x31));
    }
    // The value returned is the largest multiple of 16 not above count; the caller continues from
    // there.
    return x;
}

bool HasAvx2() {
    // The CPU is queried once, by the first call; a function-local static is initialised only once
    // even when threads race.
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}
#endif

// r5g6b5 widened by replication without tables, eight pixels a step where SSE2 runs and
// sixteen where AVX2 does.
void Rgb565Row(const uint16_t* from, int32_t count, uint32_t* to) {
    int32_t x = 0;
#if defined(__SSE2__)
    if (HasAvx2()) {
        // Without AVX2, x stays 0 and the SSE2 loop starts from the first pixel.
        x = Rgb565RowAvx2(from, count, to);
    }
    const __m128i lowRed = _mm_set1_epi16(0xF8);
    const __m128i lowGreen = _mm_set1_epi16(0xFC);
    const __m128i twoBits = _mm_set1_epi16(0x03);
    const __m128i threeBits = _mm_set1_epi16(0x07);
    const __m128i alpha = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
    for (; x + 8 <= count; x += 8) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
        const __m128i r =
            _mm_or_si128(_mm_and_si128(_mm_srli_epi16(p, 8), lowRed), _mm_srli_epi16(p, 13));
        const __m128i g = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(p, 3), lowGreen),
                                       _mm_and_si128(_mm_srli_epi16(p, 9), twoBits));
        const __m128i b = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(p, 3), lowRed),
                                       _mm_and_si128(_mm_srli_epi16(p, 2), threeBits));
        const __m128i blueGreen = _mm_or_si128(b, _mm_slli_epi16(g, 8));
        const __m128i redAlpha = _mm_or_si128(r, alpha);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x),
                         _mm_unpacklo_epi16(blueGreen, redAlpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x + 4),
                         _mm_unpackhi_epi16(blueGreen, redAlpha));
    }
#endif
    for (; x < count; ++x) {
        const uint32_t p = from[x];
        // Red lies in bits 11-15: shifting by 8 places it in bits 3-7, and shifting by 13 repeats
        // its top three bits below, so 0xF800 gives 0xF8 | 0x07 = 0xFF.
        const uint32_t r = ((p >> 8) & 0xF8) | (p >> 13);
        const uint32_t g = ((p >> 3) & 0xFC) | ((p >> 9) & 0x03);
        const uint32_t b = ((p << 3) & 0xF8) | ((p >> 2) & 0x07);
        to[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
}

}  // namespace

bool IsSurfaceFormat(const PixelFormat& format) {
    if (format.bitsPerPixel != 16 && format.bitsPerPixel != 32) {
        return false;
    }
    // The limit is computed in 64 bits so that a shift by 32 is defined: 0xFFFF for 16 bits per
    // pixel and 0xFFFFFFFF for 32.
    const uint64_t limit = (uint64_t{1} << format.bitsPerPixel) - 1;
    const uint32_t masks[3] = {format.redMask, format.greenMask, format.blueMask};
    uint32_t seen = 0;
    for (uint32_t mask : masks) {
        if (mask == 0 || mask > limit || (mask & seen) != 0) {
            return false;
        }
        // Contiguous: adding the lowest set bit carries through the whole run.
        const uint32_t lowest = mask & (~mask + 1);
        // For 0x07E0 the lowest bit is 0x20 and the sum is 0x0800, which shares no bit with the
        // mask. For the gapped mask 0x0500 the sum is 0x0600, which still has 0x0400, so the mask
        // is rejected.
        const uint64_t carried = static_cast<uint64_t>(mask) + lowest;
        if ((carried & mask) != 0) {
            return false;
        }
        seen |= mask;
    }
    return true;
}

uint32_t WidenChannel(uint32_t value, int32_t bits) {
    if (bits <= 0) {
        return 0;
    }
    if (bits >= 8) {
        // Channels of 8 or more bits keep their top eight bits, so a 10-bit 1023 becomes 255.
        return (value >> (bits - 8)) & 0xFF;
    }
    uint32_t out = 0;
    // Copies of the value are laid down from the top bit downward, and the last copy is cut off at
    // the bottom. A 3-bit 5 (101) gives 10100000 | 00010100 | 00000010 = 182.
    for (int32_t filled = 0; filled < 8; filled += bits) {
        const int32_t room = 8 - filled;
        out |= room >= bits ? value << (room - bits) : value >> (bits - room);
    }
    return out & 0xFF;
}

void FillPixels(const PixelView& view, const SurfaceRect& rect, uint32_t color) {
    if (rect.Width() <= 0 || rect.Height() <= 0) {
        return;
    }
    // Any bytesPerPixel other than 2 takes the 32-bit path, and a 16-bit fill uses only the low
    // half of color.
    if (view.bytesPerPixel == 2) {
        FillTyped<uint16_t>(view, rect, static_cast<uint16_t>(color));
    } else {
        FillTyped<uint32_t>(view, rect, color);
    }
}

void CopyPixels(const PixelView& dest, int32_t destX, int32_t destY, const PixelView& source,
                const SurfaceRect& sourceRect, std::optional<uint32_t> key, uint32_t keyMask) {
    if (sourceRect.Width() <= 0 || sourceRect.Height() <= 0) {
        return;
    }
    if (!key) {
        // memmove row by row, in the order that reads each row before it is overwritten.
        const size_t rowBytes = static_cast<size_t>(sourceRect.Width()) * source.bytesPerPixel;
        // The destination offset uses dest.bytesPerPixel and the byte count uses the source's, so
        // both views are expected to have the same depth.
        auto copyRow = [&](int32_t row) {
            const uint8_t* from = source.bits +
                                  static_cast<ptrdiff_t>(source.pitch) * (sourceRect.top + row) +
                                  static_cast<ptrdiff_t>(sourceRect.left) * source.bytesPerPixel;
            uint8_t* to = dest.bits + static_cast<ptrdiff_t>(dest.pitch) * (destY + row) +
                          static_cast<ptrdiff_t>(destX) * dest.bytesPerPixel;
            std::memmove(to, from, rowBytes);
        };
        // Rows are copied bottom-up only for the same base pointer with the destination lower
        // down; otherwise top-down. Overlap within a row is left to memmove.
        const bool upward = dest.bits == source.bits && destY > sourceRect.top;
        if (upward) {
            for (int32_t row = sourceRect.Height() - 1; row >= 0; --row) {
                copyRow(row);
            }
        } else {
            for (int32_t row = 0; row < sourceRect.Height(); ++row) {
                copyRow(row);
            }
        }
        return;
    }
    DetachedCopy detached;
    const PixelView* from = &source;
    SurfaceRect rect = sourceRect;
    if (Overlaps(dest, source)) {
        // The keyed loop reads and writes pixel by pixel, so overlapping input is copied out
        // first; the loop then reads the copy from its origin.
        Detach(source, sourceRect, detached);
        from = &detached.view;
        rect = detached.rect;
    }
    if (dest.bytesPerPixel == 2) {
        // The key is masked here so that CopyKeyed compares without masking it again; for 16-bit
        // views both key and mask drop their high half.
        CopyKeyed<uint16_t>(dest, destX, destY, *from, rect, static_cast<uint16_t>(*key & keyMask),
                            static_cast<uint16_t>(keyMask));
    } else {
        CopyKeyed<uint32_t>(dest, destX, destY, *from, rect, *key & keyMask, keyMask);
    }
}

void StretchPixels(const PixelView& dest, const SurfaceRect& visible, const SurfaceRect& destRect,
                   const PixelView& source, const SurfaceRect& sourceRect,
                   std::optional<uint32_t> key, uint32_t keyMask) {
    // Any empty rectangle returns before the step divisions in StretchTyped, which would otherwise
    // divide by a zero destination width or height.
    if (visible.Width() <= 0 || visible.Height() <= 0 || destRect.Width() <= 0 ||
        destRect.Height() <= 0 || sourceRect.Width() <= 0 || sourceRect.Height() <= 0) {
        return;
    }
    DetachedCopy detached;
    const PixelView* from = &source;
    SurfaceRect rect = sourceRect;
    // As in CopyPixels, an overlapping source is detached first, because one source pixel may feed
    // several destination pixels after it has been overwritten.
    if (Overlaps(dest, source)) {
        Detach(source, sourceRect, detached);
        from = &detached.view;
        rect = detached.rect;
    }
    if (dest.bytesPerPixel == 2) {
        std::optional<uint16_t> key16;
        if (key) {
            key16 = static_cast<uint16_t>(*key & keyMask);
        }
        StretchTyped<uint16_t>(dest, visible, destRect, *from, rect, key16,
                               static_cast<uint16_t>(keyMask));
    } else {
        std::optional<uint32_t> key32;
        if (key) {
            key32 = *key & keyMask;
        }
        StretchTyped<uint32_t>(dest, visible, destRect, *from, rect, key32, keyMask);
    }
}

void ArgbConverter::SetFormat(const PixelFormat& format) {
    // Setting the current format again keeps the tables, which is what makes the per-thread
    // converter in ConvertToArgb cheap when the same format is converted repeatedly.
    if (format == mFormat) {
        return;
    }
    mFormat = format;
    mTables.clear();
    // The two common formats have fixed paths in ConvertRow and leave the tables empty; any other
    // format gets 1024 entries, including 32-bit ones that are not Xrgb8888.
    if (!(format == PixelFormat::Xrgb8888()) && !(format == PixelFormat::Rgb565())) {
        BuildTables(format, mTables);
    }
}

void ArgbConverter::ConvertRow(const uint8_t* row, int32_t count, uint32_t* out) const {
    // Each ConvertRow call branches on the format set by the last SetFormat call; the table paths
    // read mTables, so SetFormat must have been called for any other format first.
    if (mFormat == PixelFormat::Xrgb8888()) {
        const auto* from = reinterpret_cast<const uint32_t*>(row);
        for (int32_t x = 0; x < count; ++x) {
            out[x] = from[x] | 0xFF000000u;
        }
    } else if (mFormat == PixelFormat::Rgb565()) {
        Rgb565Row(reinterpret_cast<const uint16_t*>(row), count, out);
    } else if (mFormat.bitsPerPixel == 16) {
        const auto* from = reinterpret_cast<const uint16_t*>(row);
        const uint32_t* low = mTables.data();
        const uint32_t* high = low + 256;
        for (int32_t x = 0; x < count; ++x) {
            const uint32_t p = from[x];
            // A 16-bit pixel needs only the first two tables: one for the low byte and the one at
            // offset 256 for the high byte.
            out[x] = 0xFF000000u | low[p & 0xFF] | high[p >> 8];
        }
    } else {
        const auto* from = reinterpret_cast<const uint32_t*>(row);
        const uint32_t* t = mTables.data();
        for (int32_t x = 0; x < count; ++x) {
            const uint32_t p = from[x];
            out[x] = 0xFF000000u | t[p & 0xFF] | t[256 + ((p >> 8) & 0xFF)] |
                     t[512 + ((p >> 16) & 0xFF)] | t[768 + (p >> 24)];
        }
    }
}

std::optional<WideChannels> WideChannelsOf(uint32_t redMask, uint32_t greenMask,
                                           uint32_t blueMask) {
    WideChannels wide;
    const uint32_t masks[3] = {redMask, greenMask, blueMask};
    for (size_t c = 0; c < 3; ++c) {
        // Only the bit count is checked; contiguity is taken for granted and is not tested here.
        const int bits = std::popcount(masks[c]);
        if (bits < 8 || bits > 16) {
            return std::nullopt;
        }
        // For 10 bits, up is 2 and down is 6: level 0xFF gives 0x3FC | 0x3 = 0x3FF, and 0x80 gives
        // 0x200 | 0x2 = 0x202. For 16 bits, down is 0 and the level is repeated whole, giving v *
        // 257.
        wide.up[c] = bits - 8;
        wide.down[c] = 16 - bits;
        wide.at[c] = std::countr_zero(masks[c]);
    }
    return wide;
}

void WidenPixels(const uint32_t* from, int32_t count, const WideChannels& wide, uint32_t* to) {
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i level = _mm_set1_epi32(0xFF);
    __m128i up[3];
    __m128i down[3];
    __m128i at[3];
    for (size_t c = 0; c < 3; ++c) {
        // SSE2 variable shifts take their count from the low 64 bits of a register, so each count
        // is loaded once into a register of its own.
        up[c] = _mm_cvtsi32_si128(wide.up[c]);
        down[c] = _mm_cvtsi32_si128(wide.down[c]);
        at[c] = _mm_cvtsi32_si128(wide.at[c]);
    }
    const auto channel = [&](__m128i pixels, int from8, size_t c) {
        // The 8-bit level at bit from8 is extracted, widened as in the scalar loop, and moved to
        // its place; the results for the three channels are or-ed, so bits outside the channels
        // stay zero.
        const __m128i v = _mm_and_si128(_mm_srl_epi32(pixels, _mm_cvtsi32_si128(from8)), level);
        return _mm_sll_epi32(_mm_or_si128(_mm_sll_epi32(v, up[c]), _mm_srl_epi32(v, down[c])),
                             at[c]);
    };
    for (; i + 4 <= count; i += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(to + i),
            _mm_or_si128(_mm_or_si128(channel(p, 16, 0), channel(p, 8, 1)), channel(p, 0, 2)));
    }
#endif
    for (; i < count; ++i) {
        uint32_t out = 0;
        for (size_t c = 0; c < 3; ++c) {
            // c = 0, 1 and 2 read red at bit 16, green at 8 and blue at 0.
            const uint32_t v = (from[i] >> (16 - 8 * c)) & 0xFF;
            out |= ((v << wide.up[c]) | (v >> wide.down[c])) << wide.at[c];
        }
        to[i] = out;
    }
}

void NarrowFromArgb(const uint32_t* from, int32_t count, const PixelFormat& format, uint16_t* to) {
    // Per channel: the shift down that leaves its top bits lowest, their mask, the shift up.
    struct Cut {
        int down = 0;
        uint32_t bits = 0;
        int up = 0;
    };
    const auto cut = [](uint32_t mask, int at8) {
        const int bits = std::popcount(mask);
        // down keeps only the top bits of the 8-bit level. For 5-bit red at bit 11, down is 16 + 8
        // - 5 = 19 and the mask is 0x1F, so 0x00FF0000 becomes 31 << 11 = 0xF800.
        return Cut{at8 + 8 - bits, (1u << bits) - 1, std::countr_zero(mask)};
    };
    const Cut cuts[3] = {cut(format.redMask, 16), cut(format.greenMask, 8),
                         cut(format.blueMask, 0)};
    int32_t i = 0;
#if defined(__SSE2__)
    const auto four = [&](__m128i p) {
        __m128i out = _mm_setzero_si128();
        for (const Cut& c : cuts) {
            const __m128i v = _mm_and_si128(_mm_srl_epi32(p, _mm_cvtsi32_si128(c.down)),
                                            _mm_set1_epi32(static_cast<int>(c.bits)));
            out = _mm_or_si128(out, _mm_sll_epi32(v, _mm_cvtsi32_si128(c.up)));
        }
        // Sign-extended from 16 bits, so that the signed pack keeps each as it is.
        return _mm_srai_epi32(_mm_slli_epi32(out, 16), 16);
    };
    for (; i + 8 <= count; i += 8) {
        const __m128i low = four(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
        const __m128i high = four(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 4)));
        // Pixels 0-3 fill the low four 16-bit lanes and pixels 4-7 the high four, in order.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_packs_epi32(low, high));
    }
#endif
    for (; i < count; ++i) {
        uint32_t out = 0;
        for (const Cut& c : cuts) {
            out |= ((from[i] >> c.down) & c.bits) << c.up;
        }
        to[i] = static_cast<uint16_t>(out);
    }
}

void ConvertToArgb(const PixelView& view, const PixelFormat& format, const SurfaceRect& rect,
                   uint32_t* out, size_t outStride) {
    const int32_t width = rect.Width();
    if (width <= 0 || rect.Height() <= 0) {
        return;
    }
    // Each thread keeps the tables of the format it converted last.
    thread_local ArgbConverter converter;
    converter.SetFormat(format);
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        // The byte offset rect.left * bytesPerPixel is passed as x to the byte-typed RowAt, and
        // output row y - rect.top starts outStride pixels after the previous one.
        converter.ConvertRow(RowAt<uint8_t>(view, rect.left * view.bytesPerPixel, y), width,
                             out + static_cast<size_t>(y - rect.top) * outStride);
    }
}

}  // namespace platform
