/*
 * Turns one audio unit into what the audio pin delivers. decode_unit rejects null buffers, answers
 * a stream description with four fixed bytes, limits the header's payload length to the bytes the
 * unit really has, and hands the payload to the step for its type. Each step checks out_size
 * before writing. The G.723 state in g723_ and the voice state in voice_state_ advance with every
 * unit, so units must come in stream order.
 */
#include "codec/audio_decoders.h"

#include "codec/pcm_bytes.h"
#include "codec/stereo_ima.h"
#include "platform/byte_order.h"

#include <algorithm>
#include <cstring>

namespace codec {

// voice_state_ is declared before voice_reset_status_, so it is zeroed before the reset call runs
// on it. If the two were declared the other way round, the zeroing would undo the reset.
AudioDecoders::AudioDecoders(CodecLog log)
    : log_(log),
      g723_(log),
      voice_reset_status_(HI_VOICE_DecReset(voice_state_, HI_VOICE_IMA_SAMPLE))
{
}

int32_t AudioDecoders::decode_unit(uint8_t type, const uint8_t* unit, size_t unit_size, uint8_t* out, size_t out_size)
{
    if (!unit || !out)
        return kAudioOutputTooSmall;
    // The description test comes before the header-size test, so even a unit shorter than the
    // header gets the four bytes.
    if (lumbra::is_stream_description(unit, unit_size)) {
        if (out_size < 4)
            return kAudioOutputTooSmall;
        std::memcpy(out, "dddd", 4);
        return 4;
    }
    // A unit too short for a header yields 0 bytes, not an error.
    if (unit_size < kUnitHeaderSize)
        return 0;
    // The header's length is believed only as far as the unit reaches.
    const size_t length = std::min<size_t>(platform::load_le32(unit + kUnitLengthOffset), unit_size - kUnitHeaderSize);
    // Example: a unit of 164 bytes whose header claims 500 gives a payload of 100 bytes.
    const uint8_t* payload = unit + kUnitHeaderSize;
    switch (type) {
    case kAudioALaw:
    case kAudioMuLaw:
        return decode_g711_copy(payload, length, out, out_size);
    case kAudioVoiceIma:
        return decode_voice_frames(platform::load_le16(unit + kUnitFrameCountOffset), payload, length, out, out_size);
    case kAudioG723:
        return decode_g723(payload, length, out, out_size);
    case kAudioG711Stereo:
        return decode_g711_stereo(payload, length, out, out_size);
    // Type 2, type 0 and every unknown type fall through to the stereo IMA step.
    default:
        return decode_stereo_ima(payload, length, out, out_size);
    }
}

int32_t AudioDecoders::decode_g711_copy(const uint8_t* payload, size_t length, uint8_t* out, size_t out_size)
{
    // The cap on length keeps the byte count returnable as int32_t.
    if (!payload || !out || out_size < length || length > INT32_MAX)
        return kAudioOutputTooSmall;
    std::memcpy(out, payload, length);
    log_line(log_, 1, "Audio PIN ---- decode AMU law length = %d", static_cast<int>(length));
    return static_cast<int32_t>(length);
}

int32_t AudioDecoders::decode_stereo_ima(const uint8_t* payload, size_t length, uint8_t* out, size_t out_size)
{
    const int32_t n = decode_stereo_ima_block(payload, length, out, out_size);
    if (n >= 0)
        log_line(log_, 1, "Audio PIN ---- decode ADPCM length = %d", n);
    return n;
}

int32_t AudioDecoders::decode_voice_frames(size_t frames, const uint8_t* payload, size_t length, uint8_t* out,
                                           size_t out_size)
{
    if (!payload || !out)
        return kAudioOutputTooSmall;
    // A frame count past the payload is corrupt; decode the frames present.
    frames = std::min(frames, length / kVoiceFrameBytes);
    // Each frame takes 642 output bytes, and dividing instead of multiplying cannot overflow.
    // Example: an out_size of 1300 admits 2 frames.
    if (out_size / (2 * kVoiceFrameSamples) < frames)
        return kAudioOutputTooSmall;
    size_t total = 0;
    for (size_t k = 0; k < frames; ++k) {
        log_line(log_, 1, "Audio PIN ---- decode round = %d, decode size = %d", static_cast<int>(k),
                 static_cast<int>(total));
        // The frame is copied into a buffer of the largest frame size, so a
        // length word that claims more than 168 bytes reads zeros, not the
        // next unit; its output is cut to the 321 samples a frame stands for.
        uint16_t frame[HI_VOICE_MAX_FRAME_WORDS] = {};
        const uint8_t* src = payload + k * kVoiceFrameBytes;
        for (size_t w = 0; w < kVoiceFrameBytes / 2; ++w)
            frame[w] = platform::load_le16(src + 2 * w);
        int16_t pcm[HI_VOICE_MAX_SAMPLES] = {};
        uint16_t samples = 0;
        HI_VOICE_DecodeFrame(voice_state_, frame, pcm, &samples);
        // A rejected frame still takes its place in time, as silence.
        const size_t keep = std::min<size_t>(samples, kVoiceFrameSamples);
        for (size_t i = 0; i < kVoiceFrameSamples; ++i)
            put_s16le(out + total + 2 * i, i < keep ? pcm[i] : 0);
        // Each frame adds exactly 642 bytes whatever the decoder reported, so the output length
        // depends only on the frame count.
        total += 2 * kVoiceFrameSamples;
    }
    log_line(log_, 1, "Audio PIN ---- decode IMA length = %d", static_cast<int>(total));
    return static_cast<int32_t>(total);
}

int32_t AudioDecoders::decode_g723(const uint8_t* payload, size_t length, uint8_t* out, size_t out_size)
{
    // A null out is refused here, so the G.723 decoder's count-only mode is never reached from
    // this path.
    if (!out)
        return kAudioOutputTooSmall;
    const int32_t count = g723_.decode(payload, length, out, out_size);
    // The decoder counts samples, and each sample is two bytes.
    return count < 0 ? kAudioOutputTooSmall : 2 * count;
}

int32_t AudioDecoders::decode_g711_stereo(const uint8_t* payload, size_t length, uint8_t* out, size_t out_size)
{
    if (!payload || !out)
        return kAudioOutputTooSmall;
    int32_t samples = 0;
    // A payload of 256 bytes or fewer has no samples and yields 0 bytes, not an error.
    if (length > kG711StereoHeaderSize) {
        samples =
            g711_select_decode(g711_, payload + kG711StereoHeaderSize, length - kG711StereoHeaderSize, out, out_size);
        if (samples < 0)
            return kAudioOutputTooSmall;
    }
    log_line(log_, 1, "Audio PIN ---- decode G711 length = %d", 2 * samples);
    // Example: 266 payload bytes leave 10 interleaved bytes. With the default two channels,
    // channel 0 gets 5 samples, which is 10 bytes.
    return 2 * samples;
}

}  // namespace codec
