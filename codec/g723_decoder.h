// The G.723 24 kbit/s ADPCM decoder of audio type 20: 3-bit codes packed
// least significant bit first, eight codes in three bytes, decoded by the
// G.726 algorithm at 3 bits per code. The decoder state carries over from
// call to call (from unit to unit); nothing resets it but construction.
//
// One thread at a time (the audio pin's streaming thread).
#pragma once

#include "codec/codec_log.h"
#include "codec/g726.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace codec {

class G723Decoder {
public:
    static constexpr size_t kInitialCodeBuffer = 8192;

    explicit G723Decoder(CodecLog log = {});

    // Number of codes in `length` bytes: (8 * length) / 3.
    static size_t code_count(size_t length) { return length * 8 / 3; }

    // Decodes `length` bytes into 16-bit little-endian samples at out.
    // Returns the sample count; with out null, only the count (nothing is
    // decoded); -1 when out_size holds fewer samples than that.
    int32_t decode(const uint8_t* in, size_t length, uint8_t* out, size_t out_size);

    size_t code_buffer_size() const { return codes_.size(); }

private:
    CodecLog log_;
    G726State state_;
    std::vector<uint8_t> codes_;  // grows to the largest unit seen
};

}  // namespace codec
