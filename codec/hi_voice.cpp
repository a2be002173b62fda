// The voice codec entry points: argument checks in the documented order,
// then dispatch by the codec id in word 0 of the state.
#include "codec/hi_voice.h"

#include "codec/hi_voice_internal.h"

#include <cstring>

using namespace codec;
using namespace codec::voice;

namespace {

const char kVersion[] = "HI_VOICE_VERSION=VOICELIB_V1.0.0.0";

// The three families' id sets do not overlap, so the dispatch chains below pick exactly one coder
// for any supported id.
bool supported(uint16_t id) { return is_g711(id) || is_g726(id) || is_ima(id); }

}  // namespace

namespace codec::voice {

// G.711 keeps no running state, so its body is left untouched. IMA restarts at predictor 0 and
// index 0. G.726 gets the standard reset for the bit count its id implies.
void reset_body(void* state, uint16_t id)
{
    if (is_ima(id)) {
        store_body(state, ImaChannel{});
    } else if (is_g726(id)) {
        reset_g726(state, id);
    }
}

}  // namespace codec::voice

extern "C" {

int32_t HI_VOICE_GetVersion(char* buf)
{
    if (!buf)
        return -1;
    std::memcpy(buf, kVersion, sizeof kVersion);
    return 0;
}

uint32_t HI_VOICE_EncReset(void* state, uint16_t codec)
{
    if (!state)
        return HI_VOICE_ERR_NULL_STATE;
    // The id is stored before the support check. After a rejected reset, later frame calls read
    // that unsupported id and fail with the codec error instead of running the previous codec.
    set_codec_id(state, codec);
    if (!supported(codec))
        return HI_VOICE_ERR_ENC_CODEC;
    reset_body(state, codec);
    return HI_VOICE_OK;
}

uint32_t HI_VOICE_DecReset(void* state, uint16_t codec)
{
    if (!state)
        return HI_VOICE_ERR_NULL_STATE;
    set_codec_id(state, codec);
    if (!supported(codec))
        return HI_VOICE_ERR_DEC_CODEC;
    reset_body(state, codec);
    return HI_VOICE_OK;
}

uint32_t HI_VOICE_EncodeFrame(void* state, const int16_t* pcm, uint16_t* frame, int16_t samples)
{
    if (!state)
        return HI_VOICE_ERR_NULL_STATE;
    if (!pcm)
        return HI_VOICE_ERR_NULL_INPUT;
    if (!frame)
        return HI_VOICE_ERR_NULL_OUTPUT;
    if (samples < 1 || samples > HI_VOICE_MAX_SAMPLES)
        return HI_VOICE_ERR_ENC_SAMPLES;
    // The codec is taken from the state, so a frame is coded with whatever id the last reset
    // stored.
    const uint16_t id = codec_id(state);
    if (!supported(id))
        return HI_VOICE_ERR_ENC_CODEC;

    // Built locally, then only the counted words go to the caller.
    uint16_t work[2 + kWorkWords] = {};
    uint16_t* payload = work + 2;
    size_t words;
    if (is_g711(id))
        words = encode_g711(id, pcm, samples, payload);
    else if (is_g726(id))
        words = encode_g726(state, id, pcm, samples, payload);
    else
        words = encode_ima(state, id, pcm, samples, payload);
    work[0] = HI_VOICE_FRAME_TYPE;
    work[1] = static_cast<uint16_t>(words);
    std::memcpy(frame, work, ((words & 0xFF) + 2) * sizeof(uint16_t));
    return HI_VOICE_OK;
}

uint32_t HI_VOICE_DecodeFrame(void* state, const uint16_t* frame, int16_t* pcm, uint16_t* samples)
{
    if (!state)
        return HI_VOICE_ERR_NULL_STATE;
    if (!frame)
        return HI_VOICE_ERR_NULL_INPUT;
    if (!pcm || !samples)
        return HI_VOICE_ERR_NULL_OUTPUT;
    *samples = 0;
    // Only bits 8-9 are tested. 0x0100 and 0x01FF are accepted, while 0x0300 is rejected.
    if (((frame[0] >> 8) & 3) != 1)
        return HI_VOICE_ERR_DEC_FRAME_TYPE;
    const size_t words = frame[1];
    // An empty payload is rejected for every codec, so each decoder receives at least one word.
    if (words == 0)
        return HI_VOICE_ERR_DEC_LENGTH;
    const uint16_t id = codec_id(state);
    if (!supported(id))
        return HI_VOICE_ERR_DEC_CODEC;
    // Each decoder checks the length against its own limit before it reads
    // a payload word; none allows more than 240.
    const uint16_t* payload = frame + 2;
    if (is_g711(id))
        return decode_g711(id, payload, words, pcm, samples);
    if (is_g726(id))
        return decode_g726(state, id, payload, words, pcm, samples);
    return decode_ima(state, id, payload, words, pcm, samples);
}

}  // extern "C"
