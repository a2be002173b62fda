/*
 * Holds the IMA step and index tables and two per-sample routines: a checked decoder that rejects
 * a missing channel or an out-of-range code before running the shared nibble step, and an encoder
 * that picks a code and then runs that same nibble step, so its channel moves exactly as a
 * decoder's would.
 */
#include "codec/ima_adpcm.h"

#include <cstdio>
#include <cstdlib>

namespace codec {

const int16_t kImaStepTable[kImaMaxIndex + 1] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767,
};

// Magnitudes 0 to 3 lower the step index by one, and magnitudes 4 to 7 raise it by 2, 4, 6 or 8.
// The sign bit has no effect on the index.
const int8_t kImaIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

int16_t ima_decode_checked(ImaChannel* ch, int code)
{
    if (!ch) {
        std::fputs("[DecodeADPCMC] Error in ADPCMState, aborting.\n\n", stderr);
        return 0;
    }
    if (code < 0 || code > 15) {
        std::fputs("[DecodeADPCMC] Error in ADPCM sample, aborting.\n\n", stderr);
        return 0;
    }
    *ch = ima_channel(ch->predictor, ch->index);
    return ima_decode_nibble(*ch, code);
}

int ima_encode_sample(ImaChannel& ch, int16_t pcm)
{
    const int diff = pcm - ch.predictor;
    const int step = kImaStepTable[ch.index];
    // The decoder's levels are (2m + 1) * step / 8, so the interval edges lie
    // at multiples of step / 4.
    int magnitude = (std::abs(diff) * 4) / step;
    if (magnitude > 7)
        magnitude = 7;
    const int code = (diff < 0 ? 8 : 0) | magnitude;
    // The returned sample is discarded. The call is made only so the predictor and index advance
    // as the decoder's will.
    ima_decode_nibble(ch, code);
    return code;
}

}  // namespace codec
