// The audio pin's decode step: one audio unit (64-byte header and payload)
// in, what the pin announced out (16-bit PCM, or A-law / mu-law bytes passed
// through). The codec library's decoders do the work; the states that carry
// over between units live here, so one object serves one pin (or one archive
// run) at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/audio_decoders.h"

namespace lvt {

// What the audio pin announces for an audio format code.
struct AudioFormat {
    uint16_t format_tag;  // 1 PCM, 6 A-law, 7 mu-law, 0 unknown
    uint16_t channels;
    uint16_t bits;
};
AudioFormat audio_format_of(uint8_t audio_type);

class AudioDecoder {
public:
    // The largest output of one unit: the audio pin's buffer size.
    static constexpr size_t kOutputSize = 40'960;

    AudioDecoder();
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // Decodes the unit by audio_type into out. The payload length is the
    // header's length field, bounded by the bytes actually given. Returns the
    // bytes written, or -1 when the unit gives nothing to play (output that
    // would not fit, a unit too short for its header).
    int32_t decode(uint8_t audio_type, const uint8_t* unit, size_t unit_length, uint8_t* out, size_t out_size);

private:
    codec::AudioDecoders decoders_;
};

}  // namespace lvt
