// The transcoder: a frame of one format rewritten in place as a frame of
// another. The state is an encoder state followed by a decoder state.
#include "codec/hi_voice.h"

#include "codec/hi_voice_internal.h"

using namespace codec::voice;

namespace {

uint8_t* decoder_state(void* state) { return static_cast<uint8_t*>(state) + HI_VOICE_STATE_SIZE; }

// A G.711 payload longer than this decodes to more samples than a frame
// holds; swapping it would run past any frame buffer.
constexpr size_t kMaxG711Words = 240;

}  // namespace

extern "C" {

uint32_t HI_VOICE_TransCodeReset(void* state, int16_t mode)
{
    if (!state)
        return HI_VOICE_ERR_TRANS_NULL_STATE;
    uint16_t dec, enc;
    switch (mode) {
    case HI_VOICE_TRANS_G711A:
        dec = HI_VOICE_G711A_HIGH;
        enc = HI_VOICE_G711A;
        break;
    case HI_VOICE_TRANS_G711U:
        dec = HI_VOICE_G711U_HIGH;
        enc = HI_VOICE_G711U;
        break;
    case HI_VOICE_TRANS_IMA:
        dec = HI_VOICE_IMA_RAW;
        enc = HI_VOICE_IMA;
        break;
    case HI_VOICE_TRANS_G726:
        dec = HI_VOICE_G726_16_WORD;
        enc = HI_VOICE_G726_16;
        break;
    default:
        return HI_VOICE_ERR_TRANS_MODE;
    }
    const uint32_t rc = HI_VOICE_DecReset(decoder_state(state), dec);
    return rc != HI_VOICE_OK ? rc : HI_VOICE_EncReset(state, enc);
}

uint32_t HI_VOICE_TransCodeFrame(void* state, uint16_t* frame)
{
    if (!state)
        return HI_VOICE_ERR_TRANS_NULL_STATE;
    if (!frame)
        return HI_VOICE_ERR_NULL_INPUT;
    const uint16_t enc = codec_id(state);
    if (enc == HI_VOICE_G711A || enc == HI_VOICE_G711U) {
        // The two G.711 packings differ only in byte order within a word.
        const size_t words = frame[1] & 0xFF;
        if (words > kMaxG711Words)
            return HI_VOICE_ERR_DEC_LENGTH;
        for (size_t i = 0; i < words; ++i)
            frame[2 + i] = static_cast<uint16_t>((frame[2 + i] << 8) | (frame[2 + i] >> 8));
        return HI_VOICE_OK;
    }
    if (enc != HI_VOICE_IMA && enc != HI_VOICE_G726_16)
        return HI_VOICE_ERR_TRANS_MODE;
    int16_t pcm[HI_VOICE_MAX_SAMPLES];
    uint16_t samples = 0;
    const uint32_t rc = HI_VOICE_DecodeFrame(decoder_state(state), frame, pcm, &samples);
    if (rc != HI_VOICE_OK)
        return rc;
    return HI_VOICE_EncodeFrame(state, pcm, frame, static_cast<int16_t>(samples));
}

}  // extern "C"
