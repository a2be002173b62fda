// The stereo IMA ADPCM block of the MZR family (audio type 2):
//   bytes 0-23   not used by the decoder
//   bytes 24-27  channel A: predictor (i16), step index (u8), pad
//   bytes 28-31  channel B: the same
//   bytes 32-    groups of 8 bytes: 4 bytes of A codes, then 4 of B codes,
//                each byte low nibble first
// A group gives 8 sample pairs, interleaved A, B. Each block carries its own
// channel states, so blocks decode independently.
#pragma once

#include "codec/ima_adpcm.h"

#include <cstddef>
#include <cstdint>

namespace codec {

inline constexpr size_t kStereoImaHeaderSize = 32;
inline constexpr size_t kStereoImaGroupSize = 8;

// Decodes a block of `length` bytes into 16-bit little-endian sample pairs.
// Returns the output length, (length - 32) * 4 bytes (0 for a block shorter
// than its header), or -1 when out is null or out_size is smaller. A last
// group cut short by the block's end gives silence rather than a read past it.
int32_t decode_stereo_ima_block(const uint8_t* block, size_t length, uint8_t* out, size_t out_size);

// Writes blocks the decoder above reads, carrying each channel's state from
// block to block as a recorder does.
class StereoImaEncoder {
public:
    // pcm: `pairs` interleaved sample pairs, pairs a multiple of 8. Writes
    // 32 + pairs bytes (bytes 0-23 zero); returns that size, or 0 when the
    // arguments do not fit.
    size_t encode_block(const int16_t* pcm, size_t pairs, uint8_t* block, size_t block_size);

private:
    ImaChannel a_;
    ImaChannel b_;
};

}  // namespace codec
