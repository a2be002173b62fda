// Encoders for the payloads the audio decoders read, so that synthetic
// recordings carry real audio of every type the recorders write. Each
// returns the bytes written, or 0 when an argument is null or a buffer too
// small (nothing written then).
#pragma once

#include "codec/g711.h"
#include "codec/g726.h"
#include "codec/hi_voice.h"
#include "codec/stereo_ima.h"

#include <cstddef>
#include <cstdint>

namespace codec {

// Types 6 and 7: one G.711 byte per sample.
size_t encode_g711_payload(G711Law law, const int16_t* pcm, size_t count, uint8_t* out, size_t out_size);

// Type 68: a 256-byte header (zeros) and then `pairs` interleaved mu-law
// sample pairs from interleaved pcm: 256 + 2 * pairs bytes.
size_t encode_g711_stereo_payload(const int16_t* pcm, size_t pairs, uint8_t* out, size_t out_size);

// Type 20: G.723 24 kbit/s codes, least significant bit first; eight samples
// make three bytes, so counts that are multiples of 8 decode to exactly the
// samples given. The state carries over between calls, as the decoder's does.
class G723Encoder {
public:
    G723Encoder();
    size_t encode(const int16_t* pcm, size_t count, uint8_t* out, size_t out_size);

private:
    G726State state_;
};

// Type 17: voice-library frames of codec 35, 321 samples into 168 bytes
// each (frame type, length 82, predictor, step index, 160 code bytes).
class VoiceFrameEncoder {
public:
    VoiceFrameEncoder();
    // Consumes frames * 321 samples; writes frames * 168 bytes.
    size_t encode(const int16_t* pcm, size_t frames, uint8_t* out, size_t out_size);

private:
    alignas(8) uint8_t state_[HI_VOICE_STATE_SIZE] = {};
};

// Type 2: StereoImaEncoder (codec/stereo_ima.h); a 4160-byte record holds a
// 4128-byte block of 4096 sample pairs.

}  // namespace codec
