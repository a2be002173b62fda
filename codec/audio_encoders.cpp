/*
 * Builds the payloads the audio decoders read, with one function or encoder per type, each
 * checking its buffers before writing anything. The G.723 and voice encoders keep their state in
 * the object, so successive calls continue one stream.
 */
#include "codec/audio_encoders.h"

#include "codec/audio_decoders.h"
#include "codec/code_pack.h"

#include <cstring>
#include <vector>

namespace codec {

size_t encode_g711_payload(G711Law law, const int16_t* pcm, size_t count, uint8_t* out, size_t out_size)
{
    if (!pcm || !out || out_size < count)
        return 0;
    g711_encode_run(law, pcm, count, out);
    return count;
}

size_t encode_g711_stereo_payload(const int16_t* pcm, size_t pairs, uint8_t* out, size_t out_size)
{
    // Example: 100 pairs need 256 + 200 = 456 bytes.
    const size_t size = kG711StereoHeaderSize + 2 * pairs;
    if (!pcm || !out || out_size < size)
        return 0;
    std::memset(out, 0, kG711StereoHeaderSize);
    g711_encode_run(G711Law::kMuLaw, pcm, 2 * pairs, out + kG711StereoHeaderSize);
    return size;
}

// Three bits per code, the same width the G.723 decoder uses.
G723Encoder::G723Encoder() { g726_reset(&state_, 3); }

size_t G723Encoder::encode(const int16_t* pcm, size_t count, uint8_t* out, size_t out_size)
{
    // Eight samples pack into three bytes, and 10 samples need 4.
    const size_t size = packed_size(count, 3);
    if (!pcm || !out || out_size < size)
        return 0;
    std::vector<uint8_t> codes(count);
    for (size_t i = 0; i < count; ++i)
        codes[i] = static_cast<uint8_t>(g726_encode(&state_, pcm[i]));
    return pack_codes(BitOrder::kLsbFirst, 3, codes.data(), count, out, size);
}

VoiceFrameEncoder::VoiceFrameEncoder() { HI_VOICE_EncReset(state_, HI_VOICE_IMA_SAMPLE); }

size_t VoiceFrameEncoder::encode(const int16_t* pcm, size_t frames, uint8_t* out, size_t out_size)
{
    // Division keeps the size check from overflowing.
    if (!pcm || !out || out_size / kVoiceFrameBytes < frames)
        return 0;
    for (size_t k = 0; k < frames; ++k) {
        uint16_t frame[HI_VOICE_MAX_FRAME_WORDS];
        HI_VOICE_EncodeFrame(state_, pcm + k * kVoiceFrameSamples, frame, kVoiceFrameSamples);
        uint8_t* dst = out + k * kVoiceFrameBytes;
        // Words go out low byte first, the order the decoder reads back with load_le16.
        for (size_t w = 0; w < kVoiceFrameBytes / 2; ++w) {
            dst[2 * w] = static_cast<uint8_t>(frame[w]);
            dst[2 * w + 1] = static_cast<uint8_t>(frame[w] >> 8);
        }
    }
    return frames * kVoiceFrameBytes;
}

}  // namespace codec
