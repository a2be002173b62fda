// IMA ADPCM frames.
//   3   header (predictor, step index and a pad byte), codes high nibble first
//   35  header whose predictor is the frame's first sample, codes low nibble first
//   67  codes only, high nibble first; predictor and index run on from frame to frame
// A frame carries four codes per payload word, so the encoders code only the
// samples the payload has room for: the encoder's state then stays in step
// with the decoder's, which matters for 67, where no header resynchronises them.
#include "codec/hi_voice_internal.h"

namespace codec::voice {
namespace {

constexpr size_t kHeaderWords = 2;

bool low_nibble_first(uint16_t id) { return id == HI_VOICE_IMA_SAMPLE; }

void put_code(uint16_t* words, size_t i, int code, bool low_first)
{
    const size_t byte = i / 2;
    const bool low = ((i & 1) == 0) == low_first;
    const uint8_t old = payload_byte(words, byte);
    const uint8_t v =
        low ? static_cast<uint8_t>((old & 0xF0) | code) : static_cast<uint8_t>((old & 0x0F) | (code << 4));
    set_payload_byte(words, byte, v);
}

int get_code(const uint16_t* words, size_t i, bool low_first)
{
    const uint8_t b = payload_byte(words, i / 2);
    const bool low = ((i & 1) == 0) == low_first;
    return low ? (b & 15) : (b >> 4);
}

void put_header(uint16_t* work, const ImaChannel& ch)
{
    work[0] = static_cast<uint16_t>(static_cast<int16_t>(ch.predictor));
    work[1] = static_cast<uint16_t>(ch.index);  // pad byte 0
}

}  // namespace

bool is_ima(uint16_t id) { return id == HI_VOICE_IMA || id == HI_VOICE_IMA_SAMPLE || id == HI_VOICE_IMA_RAW; }

size_t encode_ima(void* state, uint16_t id, const int16_t* pcm, int samples, uint16_t* work)
{
    ImaChannel ch = load_ima(state);
    size_t n = static_cast<size_t>(samples);
    if (id == HI_VOICE_IMA_SAMPLE) {
        ch.predictor = pcm[0];
        ++pcm;
        --n;
    }
    const size_t words = n / 4;
    const size_t codes = 4 * words;
    uint16_t* out = work;
    if (id != HI_VOICE_IMA_RAW) {
        put_header(work, ch);
        out += kHeaderWords;
    }
    const bool low_first = low_nibble_first(id);
    for (size_t i = 0; i < codes; ++i)
        put_code(out, i, ima_encode_sample(ch, pcm[i]), low_first);
    store_body(state, ch);
    return id == HI_VOICE_IMA_RAW ? words : words + kHeaderWords;
}

uint32_t decode_ima(void* state, uint16_t id, const uint16_t* payload, size_t words, int16_t* pcm, uint16_t* samples)
{
    const bool has_header = id != HI_VOICE_IMA_RAW;
    // A payload shorter than its header would make the count negative; such
    // a frame is as malformed as an empty one. The count is checked before
    // any payload word is read.
    if (has_header && words < kHeaderWords)
        return HI_VOICE_ERR_DEC_LENGTH;
    const size_t codes = 4 * (has_header ? words - kHeaderWords : words);
    const size_t count = id == HI_VOICE_IMA_SAMPLE ? codes + 1 : codes;
    if (count >= 482)
        return HI_VOICE_ERR_DEC_LENGTH;

    ImaChannel ch = load_ima(state);
    const uint16_t* data = payload;
    if (has_header) {
        ch = ima_channel(static_cast<int16_t>(payload[0]), payload[1] & 0xFF);
        data += kHeaderWords;
    }
    int16_t* out = pcm;
    if (id == HI_VOICE_IMA_SAMPLE)
        *out++ = static_cast<int16_t>(ch.predictor);
    const bool low_first = low_nibble_first(id);
    for (size_t i = 0; i < codes; ++i)
        out[i] = ima_decode_nibble(ch, get_code(data, i, low_first));
    store_body(state, ch);
    *samples = static_cast<uint16_t>(count);
    return HI_VOICE_OK;
}

}  // namespace codec::voice
