// G.711 frames: two codes per payload word, the first in the low byte (ids
// 1, 2) or in the high byte (65, 66).
#include "codec/g711.h"
#include "codec/hi_voice_internal.h"

namespace codec::voice {
namespace {

// Ids 1 and 65 select A-law. Every other id, including 2 and 66, selects mu-law, so callers must
// pass only ids that is_g711 accepts.
G711Law law_of(uint16_t id)
{
    return (id == HI_VOICE_G711A || id == HI_VOICE_G711A_HIGH) ? G711Law::kALaw : G711Law::kMuLaw;
}

bool high_first(uint16_t id) { return id == HI_VOICE_G711A_HIGH || id == HI_VOICE_G711U_HIGH; }

}  // namespace

bool is_g711(uint16_t id)
{
    return id == HI_VOICE_G711A || id == HI_VOICE_G711U || id == HI_VOICE_G711A_HIGH || id == HI_VOICE_G711U_HIGH;
}

size_t encode_g711(uint16_t id, const int16_t* pcm, int samples, uint16_t* work)
{
    const G711Law law = law_of(id);
    // For example, five samples give two words, and the fifth sample is dropped.
    const size_t words = static_cast<size_t>(samples) / 2;  // an odd last sample has no room
    for (size_t i = 0; i < words; ++i) {
        const unsigned first = g711_encode(law, pcm[2 * i]);
        const unsigned second = g711_encode(law, pcm[2 * i + 1]);
        // With codes 0x12 then 0x34, ids 1 and 2 store 0x3412, while ids 65 and 66 store 0x1234.
        work[i] = static_cast<uint16_t>(high_first(id) ? (first << 8) | second : (second << 8) | first);
    }
    return words;
}

uint32_t decode_g711(uint16_t id, const uint16_t* payload, size_t words, int16_t* pcm, uint16_t* samples)
{
    const size_t count = 2 * words;
    // Two samples per word means the length must be a multiple of 40 words up to 240. So 240 words
    // (480 samples) passes, but 41 words (82 samples) fails.
    if (!frame_count_allowed(count))
        return HI_VOICE_ERR_DEC_LENGTH;
    const G711Law law = law_of(id);
    const bool high = high_first(id);
    for (size_t i = 0; i < words; ++i) {
        const uint8_t lo = static_cast<uint8_t>(payload[i]);
        const uint8_t hi = static_cast<uint8_t>(payload[i] >> 8);
        pcm[2 * i] = g711_decode(law, high ? hi : lo);
        pcm[2 * i + 1] = g711_decode(law, high ? lo : hi);
    }
    *samples = static_cast<uint16_t>(count);
    return HI_VOICE_OK;
}

}  // namespace codec::voice
