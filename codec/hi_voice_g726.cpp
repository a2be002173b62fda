// G.726 frames: ids 4-7 pack the codes least significant bit first into the
// payload bytes, 36-39 most significant bit first; 68 is the 16 kbit/s coder
// with eight codes per word, the first in the top two bits.
#include "codec/code_pack.h"
#include "codec/hi_voice_internal.h"

namespace codec::voice {
namespace {

int bits_of(uint16_t id)
{
    if (id == HI_VOICE_G726_16_WORD)
        return 2;
    return (id & 0x1F) - HI_VOICE_G726_16 + 2;  // 4..7 and 36..39
}

BitOrder order_of(uint16_t id) { return id >= HI_VOICE_G726_16_MSB ? BitOrder::kMsbFirst : BitOrder::kLsbFirst; }

}  // namespace

bool is_g726(uint16_t id)
{
    return (id >= HI_VOICE_G726_16 && id <= HI_VOICE_G726_40) ||
           (id >= HI_VOICE_G726_16_MSB && id <= HI_VOICE_G726_40_MSB) || id == HI_VOICE_G726_16_WORD;
}

void reset_g726(void* state, uint16_t id)
{
    G726State st;
    g726_reset(&st, bits_of(id));
    store_body(state, st);
}

size_t encode_g726(void* state, uint16_t id, const int16_t* pcm, int samples, uint16_t* work)
{
    const int bits = bits_of(id);
    G726State st = load_g726(state, bits);
    uint8_t codes[HI_VOICE_MAX_SAMPLES];
    for (int i = 0; i < samples; ++i)
        codes[i] = static_cast<uint8_t>(g726_encode(&st, pcm[i]));
    store_body(state, st);

    const size_t n = static_cast<size_t>(samples);
    if (id == HI_VOICE_G726_16_WORD) {
        const size_t words = n / 8;
        for (size_t w = 0; w < words; ++w) {
            unsigned v = 0;
            for (size_t k = 0; k < 8; ++k)
                v = (v << 2) | codes[8 * w + k];
            work[w] = static_cast<uint16_t>(v);
        }
        return words;
    }
    uint8_t bytes[2 * kWorkWords];
    const size_t size = pack_codes(order_of(id), bits, codes, n, bytes, sizeof bytes);
    for (size_t i = 0; i < size; ++i)
        set_payload_byte(work, i, bytes[i]);
    return n * static_cast<size_t>(bits) / 16;
}

uint32_t decode_g726(void* state, uint16_t id, const uint16_t* payload, size_t words, int16_t* pcm, uint16_t* samples)
{
    const int bits = bits_of(id);
    const size_t count = id == HI_VOICE_G726_16_WORD ? 8 * words : 16 * words / static_cast<size_t>(bits);
    if (!frame_count_allowed(count))
        return HI_VOICE_ERR_DEC_LENGTH;

    uint8_t codes[HI_VOICE_MAX_SAMPLES];
    if (id == HI_VOICE_G726_16_WORD) {
        for (size_t i = 0; i < count; ++i)
            codes[i] = static_cast<uint8_t>((payload[i / 8] >> (14 - 2 * (i % 8))) & 3);
    } else {
        // Most-significant-first frames are read in their own order rather
        // than repacked in place: the caller's frame stays as it was.
        uint8_t bytes[2 * kWorkWords];
        for (size_t i = 0; i < 2 * words; ++i)
            bytes[i] = payload_byte(payload, i);
        unpack_codes(order_of(id), bits, bytes, 2 * words, codes, count);
    }
    G726State st = load_g726(state, bits);
    for (size_t i = 0; i < count; ++i)
        pcm[i] = g726_decode(&st, codes[i]);
    store_body(state, st);
    *samples = static_cast<uint16_t>(count);
    return HI_VOICE_OK;
}

}  // namespace codec::voice
