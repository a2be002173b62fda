// IMA/DVI 4-bit ADPCM, one channel: the 89-entry step table, the index
// table, and the nibble step shared by every IMA layout of the codecs.
#pragma once

#include <cstdint>

namespace codec {

inline constexpr int kImaMaxIndex = 88;

struct ImaChannel {
    int32_t predictor = 0;  // last sample, -32768..32767
    int32_t index = 0;      // step index, 0..88
};

extern const int16_t kImaStepTable[kImaMaxIndex + 1];
extern const int8_t kImaIndexTable[16];

// Clamps a state taken from a header or from caller memory into range.
inline ImaChannel ima_channel(int predictor, int index)
{
    ImaChannel ch;
    ch.predictor = predictor < -32768 ? -32768 : predictor > 32767 ? 32767 : predictor;
    ch.index = index < 0 ? 0 : index > kImaMaxIndex ? kImaMaxIndex : index;
    return ch;
}

// One code (0..15, low four bits used) to one sample. The channel must be in
// range (see ima_channel).
inline int16_t ima_decode_nibble(ImaChannel& ch, int code)
{
    const int step = kImaStepTable[ch.index];
    int index = ch.index + kImaIndexTable[code & 15];
    ch.index = index < 0 ? 0 : index > kImaMaxIndex ? kImaMaxIndex : index;
    const int diff = ((2 * (code & 7) + 1) * step) >> 3;
    int predictor = (code & 8) ? ch.predictor - diff : ch.predictor + diff;
    ch.predictor = predictor < -32768 ? -32768 : predictor > 32767 ? 32767 : predictor;
    return static_cast<int16_t>(ch.predictor);
}

// The checked form the stereo block decoder is specified with: a code
// outside 0..15 or a missing state writes a message to standard error and
// yields 0; decoding goes on.
int16_t ima_decode_checked(ImaChannel* ch, int code);

// One sample to one code; the channel follows the decoder exactly, so a
// decoder fed the codes reproduces the encoder's predictor.
int ima_encode_sample(ImaChannel& ch, int16_t pcm);

}  // namespace codec
