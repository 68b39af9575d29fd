#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform {

// Whether n bytes, a multiple of eight, are the same at a and b.
inline bool SameBytes(const uint8_t* a, const uint8_t* b, size_t n) {
    uint64_t differ = 0;
    for (size_t i = 0; i < n; i += 8) {
        uint64_t x = 0;
        uint64_t y = 0;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        differ |= x ^ y;
    }
    return differ == 0;
}

// The runs of `length` bytes where `now` differs from `kept`, found 16 bytes at a time (64 at a
// time where they agree: most of a changed row is not), runs fewer than `gap` bytes apart taken
// as one. Each run is copied into `kept`, then handed to run(start, end) in bytes from the
// start. Returns whether there was any.
template <typename Run>
bool ForEachChangedRun(uint8_t* kept, const uint8_t* now, size_t length, size_t gap,
                       const Run& run) {
    constexpr size_t kChunk = 16;
    if (std::memcmp(kept, now, length) == 0) {
        return false;
    }
    size_t runStart = 0;
    size_t runEnd = 0;
    bool inRun = false;
    const auto endRun = [&] {
        std::memcpy(kept + runStart, now + runStart, runEnd - runStart);
        run(runStart, runEnd);
    };
    for (size_t at = 0; at < length;) {
        if (at + 4 * kChunk <= length && SameBytes(kept + at, now + at, 4 * kChunk)) {
            at += 4 * kChunk;
            continue;
        }
        const size_t blockEnd = std::min(at + 4 * kChunk, length);
        for (; at < blockEnd; at += kChunk) {
            const size_t size = std::min(kChunk, length - at);
            if (size == kChunk ? SameBytes(kept + at, now + at, kChunk)
                               : std::memcmp(kept + at, now + at, size) == 0) {
                continue;
            }
            if (inRun && at >= runEnd + gap) {
                endRun();
                inRun = false;
            }
            if (!inRun) {
                runStart = at;
                inRun = true;
            }
            runEnd = at + size;
        }
    }
    if (inRun) {
        endRun();
    }
    return true;
}

}  // namespace platform
