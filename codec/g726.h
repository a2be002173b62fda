// The G.726 ADPCM coder at 16, 24, 32 and 40 kbit/s (2 to 5 bits per code),
// with linear 16-bit PCM on the outside and the standard's 14-bit arithmetic
// inside. Encoder and decoder run the same adaptive quantizer and pole-zero
// predictor, so a decoder fed an encoder's codes tracks it sample for sample.
//
// G726State is plain data: it may be copied, stored in a caller's memory and
// loaded again; g726_sanitize() makes any bytes a usable state.
#pragma once

#include <cstdint>

namespace codec {

struct G726State {
    int32_t yl;      // slow scale factor, 19 bits
    int16_t yu;      // fast scale factor, 544..5120
    int16_t dms;     // short-term mean of F(I)
    int16_t dml;     // long-term mean of F(I)
    int16_t ap;      // speed control, 0..256
    int16_t a[2];    // pole coefficients, units of 2^-14
    int16_t b[6];    // zero coefficients, units of 2^-14
    uint16_t dq[6];  // past quantized differences, 11-bit floating format
    uint16_t sr[2];  // past reconstructed signals, 11-bit floating format
    uint8_t pk[2];   // signs of past dq + sez
    uint8_t td;      // tone detected
    uint8_t bits;    // 2..5
};

// Standard reset for a coder of 2..5 bits per code (other values give 4).
void g726_reset(G726State* st, int bits);

// Brings every field into its legal range, so that a state loaded from
// untrusted memory cannot make the arithmetic misbehave.
void g726_sanitize(G726State* st);

// One sample in, one code (0 .. 2^bits - 1) out.
int g726_encode(G726State* st, int16_t pcm);

// One code in (only the low `bits` bits are used), one sample out: the
// reconstructed 14-bit signal scaled to 16 bits, saturated.
int16_t g726_decode(G726State* st, int code);

// As g726_decode, but returns the reconstructed signal of the standard
// (16-bit, two's complement) before scaling; tests use it.
int16_t g726_decode_sr(G726State* st, int code);

}  // namespace codec
