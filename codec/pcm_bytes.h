// 16-bit samples in byte buffers, little-endian whatever the host: the audio
// pin's media samples are byte memory without alignment guarantees.
#pragma once

#include <cstdint>

namespace codec {

inline void put_s16le(uint8_t* p, int16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}

inline int16_t get_s16le(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

}  // namespace codec
