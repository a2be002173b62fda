// G.711 companding: one 16-bit linear sample to one A-law or mu-law byte and
// back. The encoders take the top 13 (A-law) or 14 (mu-law) bits of the
// sample and apply the segment rule of the standard's reference coder; the
// decoders give the segment's reconstruction level scaled to 16 bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace codec {

enum class G711Law : uint8_t { kALaw = 0, kMuLaw = 1 };

uint8_t alaw_encode(int16_t pcm);
uint8_t mulaw_encode(int16_t pcm);
int16_t alaw_decode(uint8_t code);
int16_t mulaw_decode(uint8_t code);

inline uint8_t g711_encode(G711Law law, int16_t pcm)
{
    return law == G711Law::kALaw ? alaw_encode(pcm) : mulaw_encode(pcm);
}

inline int16_t g711_decode(G711Law law, uint8_t code)
{
    return law == G711Law::kALaw ? alaw_decode(code) : mulaw_decode(code);
}

// Runs of samples; null pointers are ignored (nothing written).
void g711_encode_run(G711Law law, const int16_t* pcm, size_t count, uint8_t* codes);
void g711_decode_run(G711Law law, const uint8_t* codes, size_t count, int16_t* pcm);

}  // namespace codec
