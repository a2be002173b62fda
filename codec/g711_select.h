// G.711 decoding of one channel out of interleaved channels (audio type 68:
// two mu-law channels, byte by byte).
#pragma once

#include "codec/g711.h"

#include <cstddef>
#include <cstdint>

namespace codec {

struct G711Select {
    G711Law law = G711Law::kMuLaw;
    int channels = 2;
    int channel = 0;  // a channel at or past `channels` takes every byte
};

// Expands bytes channel, channel + channels, ... of in to 16-bit
// little-endian samples. Returns the sample count, or -1 when out is null or
// out_size is too small (nothing written).
int32_t g711_select_decode(const G711Select& sel, const uint8_t* in, size_t size, uint8_t* out, size_t out_size);

}  // namespace codec
