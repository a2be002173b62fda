// The decoders of the audio pin, one per audio type, and the step that turns
// one audio unit (64-byte frame header, then the payload) into what the pin
// delivers: 16-bit PCM, or A-law/mu-law bytes passed through.
//
//   type  payload                                       output
//   6, 7  G.711 A-law / mu-law bytes                    the bytes, unchanged
//   2 and any type not listed: stereo IMA ADPCM block   16-bit PCM, 2 channels
//   17    voice-library frames of 168 bytes (codec 35)  16-bit PCM, 321 samples a frame
//   20    G.723 24 kbit/s codes                         16-bit PCM
//   68    256-byte header, then 2 interleaved mu-law    16-bit PCM of channel 0
//         channels
// A stream description (lumbra::kStreamDescriptionTag first) gives "dddd".
//
// Units come from drives: the unit length and frame count in the header are
// checked against the unit's real size, and nothing is written past out_size.
//
// AudioDecoders is owned by the audio pin and used by its streaming thread
// only. The G.723 and voice states carry over from unit to unit.
#pragma once

#include "codec/codec_log.h"
#include "codec/g711_select.h"
#include "codec/g723_decoder.h"
#include "codec/hi_voice.h"

#include <cstddef>
#include <cstdint>

#include "lumbra/unit_header.h"

namespace codec {

enum AudioType : uint8_t {
    kAudioNone = 0,
    kAudioStereoIma = 2,
    kAudioALaw = 6,
    kAudioMuLaw = 7,
    kAudioVoiceIma = 17,
    kAudioG723 = 20,
    kAudioG711Stereo = 68,
};

// Unit header fields the decoders use.
using lumbra::kUnitHeaderSize;
inline constexpr size_t kUnitFrameCountOffset = 12;  // u16, type 17
inline constexpr size_t kUnitLengthOffset = 28;      // u32, payload bytes

inline constexpr size_t kVoiceFrameBytes = 168;
inline constexpr size_t kVoiceFrameSamples = 321;
inline constexpr size_t kG711StereoHeaderSize = 256;

// The result when out is null or too small for the unit: nothing written.
inline constexpr int32_t kAudioOutputTooSmall = -1;

class AudioDecoders {
public:
    // Lines go to `log` at level 1 ("Audio PIN ---- decode ... length = %d").
    explicit AudioDecoders(CodecLog log = {});

    // Result of resetting the voice decoder state at construction; the pin
    // logs a non-zero value.
    uint32_t voice_reset_status() const { return voice_reset_status_; }

    void set_g711(const G711Select& sel) { g711_ = sel; }

    // Decodes one unit of unit_size bytes. Returns the output length in
    // bytes, or kAudioOutputTooSmall.
    int32_t decode_unit(uint8_t type, const uint8_t* unit, size_t unit_size, uint8_t* out, size_t out_size);

    // The per-type steps on a payload of `length` bytes.
    int32_t decode_g711_copy(const uint8_t* payload, size_t length, uint8_t* out, size_t out_size);
    int32_t decode_stereo_ima(const uint8_t* payload, size_t length, uint8_t* out, size_t out_size);
    int32_t decode_voice_frames(size_t frames, const uint8_t* payload, size_t length, uint8_t* out, size_t out_size);
    int32_t decode_g723(const uint8_t* payload, size_t length, uint8_t* out, size_t out_size);
    int32_t decode_g711_stereo(const uint8_t* payload, size_t length, uint8_t* out, size_t out_size);

private:
    CodecLog log_;
    G723Decoder g723_;
    alignas(8) uint8_t voice_state_[HI_VOICE_STATE_SIZE] = {};
    uint32_t voice_reset_status_;
    G711Select g711_;
};

}  // namespace codec
