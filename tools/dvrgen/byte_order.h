// Explicit little/big-endian stores and loads for the on-disk records dvrgen
// writes. A recorder of either byte order is simulated by passing `big`; the
// buffers are never cast to structures.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dvrgen {

inline void put_u8(uint8_t* p, uint8_t v) { p[0] = v; }

inline void put_u16(uint8_t* p, uint16_t v, bool big)
{
    if (big) {
        p[0] = uint8_t(v >> 8);
        p[1] = uint8_t(v);
    } else {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    }
}

inline void put_u32(uint8_t* p, uint32_t v, bool big)
{
    for (int i = 0; i < 4; ++i) {
        int shift = big ? 8 * (3 - i) : 8 * i;
        p[i] = uint8_t(v >> shift);
    }
}

// A big-endian recorder stores 64-bit fields high word first, each word
// big-endian: the plain big-endian byte order.
inline void put_u64(uint8_t* p, uint64_t v, bool big)
{
    for (int i = 0; i < 8; ++i) {
        int shift = big ? 8 * (7 - i) : 8 * i;
        p[i] = uint8_t(v >> shift);
    }
}

inline uint16_t get_u16(const uint8_t* p, bool big)
{
    return big ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

inline uint32_t get_u32(const uint8_t* p, bool big)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        int shift = big ? 8 * (3 - i) : 8 * i;
        v |= uint32_t(p[i]) << shift;
    }
    return v;
}

inline uint64_t get_u64(const uint8_t* p, bool big)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        int shift = big ? 8 * (7 - i) : 8 * i;
        v |= uint64_t(p[i]) << shift;
    }
    return v;
}

} // namespace dvrgen
