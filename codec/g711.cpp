#include "codec/g711.h"

#include <array>

namespace codec {
namespace {

// Both laws transmit their codes with alternate (A-law) or all (mu-law) bits
// inverted so that an idle line carries transitions.
constexpr uint8_t kALawToggle = 0x55;

constexpr int16_t alaw_level(uint8_t code)
{
    const int c = code ^ kALawToggle;
    const int segment = (c >> 4) & 7;
    const int mantissa = c & 15;
    // Segments 0 and 1 share one step size; from segment 2 on it doubles.
    int magnitude = (mantissa << 4) + 8;
    if (segment != 0)
        magnitude = (magnitude + 0x100) << (segment - 1);
    return static_cast<int16_t>((c & 0x80) ? magnitude : -magnitude);
}

constexpr int16_t mulaw_level(uint8_t code)
{
    const int c = static_cast<uint8_t>(~code);
    const int segment = (c >> 4) & 7;
    const int mantissa = c & 15;
    // The bias of 33 (0x84 at 16 bits) makes every segment start on a power of two.
    const int magnitude = (((mantissa << 3) + 0x84) << segment) - 0x84;
    return static_cast<int16_t>((c & 0x80) ? -magnitude : magnitude);
}

template <int16_t (*Level)(uint8_t)>
constexpr std::array<int16_t, 256> make_table()
{
    std::array<int16_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = Level(static_cast<uint8_t>(i));
    return table;
}

constexpr auto kALawTable = make_table<alaw_level>();
constexpr auto kMuLawTable = make_table<mulaw_level>();

}  // namespace

uint8_t alaw_encode(int16_t pcm)
{
    // Negative values are folded with the one's complement so that -1 and 0
    // land in the two innermost levels, as the reference coder does.
    const bool positive = pcm >= 0;
    int magnitude = (positive ? pcm : ~pcm) >> 4;  // 11 bits
    int code;
    if (magnitude <= 15) {
        code = magnitude;
    } else {
        int segment = 1;
        while (magnitude > 31) {
            magnitude >>= 1;
            ++segment;
        }
        code = (segment << 4) | (magnitude - 16);
    }
    if (positive)
        code |= 0x80;
    return static_cast<uint8_t>(code ^ kALawToggle);
}

uint8_t mulaw_encode(int16_t pcm)
{
    const bool positive = pcm >= 0;
    int magnitude = ((positive ? pcm : ~pcm) >> 2) + 33;  // 14 bits plus bias
    if (magnitude > 0x1FFF)
        magnitude = 0x1FFF;
    int segment = 1;
    for (int i = magnitude >> 6; i != 0; i >>= 1)
        ++segment;
    const int high = 8 - segment;
    const int low = 15 - ((magnitude >> segment) & 15);
    int code = (high << 4) | low;
    if (positive)
        code |= 0x80;
    return static_cast<uint8_t>(code);
}

int16_t alaw_decode(uint8_t code) { return kALawTable[code]; }
int16_t mulaw_decode(uint8_t code) { return kMuLawTable[code]; }

void g711_encode_run(G711Law law, const int16_t* pcm, size_t count, uint8_t* codes)
{
    if (!pcm || !codes)
        return;
    if (law == G711Law::kALaw) {
        for (size_t i = 0; i < count; ++i)
            codes[i] = alaw_encode(pcm[i]);
    } else {
        for (size_t i = 0; i < count; ++i)
            codes[i] = mulaw_encode(pcm[i]);
    }
}

void g711_decode_run(G711Law law, const uint8_t* codes, size_t count, int16_t* pcm)
{
    if (!pcm || !codes)
        return;
    const int16_t* table = law == G711Law::kALaw ? kALawTable.data() : kMuLawTable.data();
    for (size_t i = 0; i < count; ++i)
        pcm[i] = table[codes[i]];
}

}  // namespace codec
