#include "codec/g726.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <iterator>

namespace codec {
namespace {

// Per-rate tables, indexed by the code's magnitude |I|. The quantizer
// thresholds and inverse-quantizer outputs are log2 values in units of 1/128;
// W is the scale-factor multiplier, F the rate-of-change weight.
struct RateTables {
    const int16_t* thresholds;
    int threshold_count;
    const int16_t* dqln;
    const int16_t* w;
    const uint8_t* f;
};

constexpr int16_t kThr16[] = {261};
constexpr int16_t kDqln16[] = {116, 365};
constexpr int16_t kW16[] = {-22, 439};
constexpr uint8_t kF16[] = {0, 7};

constexpr int16_t kThr24[] = {8, 218, 331};
constexpr int16_t kDqln24[] = {-2048, 135, 273, 373};
constexpr int16_t kW24[] = {-4, 30, 137, 582};
constexpr uint8_t kF24[] = {0, 1, 2, 7};

constexpr int16_t kThr32[] = {-124, 80, 178, 246, 300, 349, 400};
constexpr int16_t kDqln32[] = {-2048, 4, 135, 213, 273, 323, 373, 425};
constexpr int16_t kW32[] = {-12, 18, 41, 64, 112, 198, 355, 1122};
constexpr uint8_t kF32[] = {0, 0, 0, 1, 1, 1, 3, 7};

constexpr int16_t kThr40[] = {-122, -16, 68, 139, 198, 250, 298, 339, 378, 413, 445, 475, 502, 528, 553};
constexpr int16_t kDqln40[] = {-2048, -66, 28, 104, 169, 224, 274, 318, 358, 395, 429, 459, 488, 514, 539, 566};
constexpr int16_t kW40[] = {14, 14, 24, 39, 40, 41, 58, 100, 141, 179, 219, 280, 358, 440, 529, 696};
constexpr uint8_t kF40[] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 6};

constexpr RateTables kRates[4] = {
    {kThr16, 1, kDqln16, kW16, kF16},
    {kThr24, 3, kDqln24, kW24, kF24},
    {kThr32, 7, kDqln32, kW32, kF32},
    {kThr40, 15, kDqln40, kW40, kF40},
};

// The scale factors never leave these bounds; the slow one is 64 times the
// fast one in steady state.
constexpr int kYuMin = 544;
constexpr int kYuMax = 5120;
constexpr int kYlMin = kYuMin << 6;
constexpr int kYlMax = kYuMax << 6;

int bit_length(int v) { return v > 0 ? static_cast<int>(std::bit_width(static_cast<unsigned>(v))) : 0; }

// The standard keeps past samples in an 11-bit floating format: sign,
// 4-bit exponent (bit length) and a 6-bit mantissa with its leading one.
uint16_t to_float(bool negative, int magnitude)
{
    const int exp = bit_length(magnitude);
    const int mant = magnitude == 0 ? 32 : (magnitude << 6) >> exp;
    return static_cast<uint16_t>((negative ? 0x400 : 0) | (exp << 6) | mant);
}

// Product of a coefficient and a floating-format value, in the standard's
// rounding (mantissa product plus 48, shifted by 4), half-sample units.
// Where a corrupt or extreme stream drives the product past 15 bits it wraps
// to 16 bits, and the sums below are not wrapped: libavcodec's G.726 decoder
// does the same, and streams must decode to the same samples in both.
int fmult(int an, uint16_t f)
{
    const int a = an >> 2;
    const int anmag = (a < 0 ? -a : a) & 8191;
    const int anexp = bit_length(anmag);
    const int anmant = anmag == 0 ? 32 : (anmag << 6) >> anexp;
    const int exp = anexp + ((f >> 6) & 15);
    const int mant = (anmant * (f & 63) + 48) >> 4;
    const int mag = exp > 19 ? mant << (exp - 19) : mant >> (19 - exp);
    const bool negative = ((f >> 10) & 1) != (an < 0 ? 1 : 0);
    return static_cast<int16_t>(negative ? -mag : mag);
}

// Signal estimate se and its zero-section part sez.
void predict(const G726State& st, int* se, int* sez)
{
    int zeros = 0;
    for (int i = 0; i < 6; ++i)
        zeros += fmult(st.b[i], st.dq[i]);
    const int all = zeros + fmult(st.a[0], st.sr[0]) + fmult(st.a[1], st.sr[1]);
    *sez = zeros >> 1;
    *se = all >> 1;
}

// Quantizer scale factor: the fast and slow factors mixed by the speed
// control, rounded as one floor over the whole sum (libavcodec rounds the
// same way; a truncated product would differ by one now and then).
int scale_factor(const G726State& st)
{
    const int al = st.ap >= 256 ? 64 : st.ap >> 2;
    return (st.yl + (st.yu - (st.yl >> 6)) * al) >> 6;
}

const RateTables& tables(const G726State& st) { return kRates[st.bits - 2]; }

int magnitude_of(int code, int bits)
{
    const int sign = code >> (bits - 1);
    return sign ? ((1 << bits) - 1 - code) : code;
}

int quantize(int d, int y, const G726State& st)
{
    const int bits = st.bits;
    const int dqm = std::abs(d);
    const int exp = dqm > 0 ? bit_length(dqm) - 1 : 0;
    const int dl = (exp << 7) + (((dqm << 7) >> exp) & 127);
    const int dln = dl - (y >> 2);
    const RateTables& t = tables(st);
    int mag = 0;
    while (mag < t.threshold_count && dln >= t.thresholds[mag])
        ++mag;
    const int top = (1 << bits) - 1;
    if (d < 0)
        return top - mag;
    // Above 16 kbit/s the all-zero code is never sent; +0 goes out as -0.
    if (mag == 0 && bits != 2)
        return top;
    return mag;
}

void update_coefficients(G726State& st, bool dq_negative, int dqmag, int dqsez)
{
    const int pk0 = dqsez < 0 ? 1 : 0;
    const bool sigpk = dqsez == 0;
    // Second pole: a2 += 2^-7 (sgn p0 sgn p2 - f(a1) sgn p0 sgn p1) - 2^-7 a2.
    const int fa1 = std::clamp<int>(st.a[0], -8191, 8191) * 4;
    const int fa = (pk0 ^ st.pk[0]) ? fa1 : -fa1;
    const int uga2 = sigpk ? 0 : (((pk0 ^ st.pk[1]) ? -16384 : 16384) + fa) >> 7;
    const int a2 = std::clamp(static_cast<int>(static_cast<int16_t>(st.a[1] + uga2 - (st.a[1] >> 7))), -12288, 12288);
    // First pole, limited so that the pole pair stays stable.
    const int uga1 = sigpk ? 0 : ((pk0 ^ st.pk[0]) ? -192 : 192);
    const int a1t = static_cast<int16_t>(st.a[0] + uga1 - (st.a[0] >> 8));
    const int a1ul = 15360 - a2;
    st.a[0] = static_cast<int16_t>(std::clamp(a1t, -a1ul, a1ul));
    st.a[1] = static_cast<int16_t>(a2);
    for (int i = 0; i < 6; ++i) {
        int ugb = 0;
        if (dqmag != 0)
            ugb = (dq_negative == (((st.dq[i] >> 10) & 1) != 0)) ? 128 : -128;
        st.b[i] = static_cast<int16_t>(st.b[i] + ugb - (st.b[i] >> 8));
    }
}

// Everything after the reconstruction: adaptation of scale factors, speed
// control and predictor, then the delay lines.
void update(G726State& st, int code, int y, bool dq_negative, int dqmag, int sr, int sez)
{
    const RateTables& t = tables(st);
    const int mag = magnitude_of(code, st.bits);

    // A sudden large difference while a tone is present is a transition:
    // the predictor restarts and adaptation goes fast.
    const int ylint = st.yl >> 15;
    const int ylfrac = (st.yl >> 10) & 31;
    const int thr2 = ylint > 9 ? 31 << 10 : (32 + ylfrac) << ylint;
    const bool tr = st.td && dqmag > ((thr2 + (thr2 >> 1)) >> 1);

    st.yu = static_cast<int16_t>(std::clamp(y + ((t.w[mag] * 32 - y) >> 5), kYuMin, kYuMax));
    st.yl = std::clamp(st.yl + st.yu + ((-st.yl) >> 6), 0, (1 << 19) - 1);

    const int fi = t.f[mag];
    st.dms = static_cast<int16_t>(st.dms + ((fi * 512 - st.dms) >> 5));
    st.dml = static_cast<int16_t>(st.dml + ((fi * 2048 - st.dml) >> 7));

    const int dq = dq_negative ? -dqmag : dqmag;
    if (tr) {
        st.a[0] = st.a[1] = 0;
        std::fill(std::begin(st.b), std::end(st.b), 0);
    } else {
        update_coefficients(st, dq_negative, dqmag, static_cast<int16_t>(dq + sez));
    }
    const int tdp = st.a[1] < -11776 ? 1 : 0;

    const int dif = (st.dms << 2) - st.dml;
    const bool steady = y >= 1536 && std::abs(dif) < (st.dml >> 3) && tdp == 0;
    st.ap = tr ? 256 : static_cast<int16_t>(st.ap + (((steady ? 0 : 512) - st.ap) >> 4));
    st.td = tr ? 0 : static_cast<uint8_t>(tdp);

    st.pk[1] = st.pk[0];
    st.pk[0] = static_cast<int16_t>(dq + sez) < 0 ? 1 : 0;
    for (int i = 5; i > 0; --i)
        st.dq[i] = st.dq[i - 1];
    st.dq[0] = to_float(dq_negative, dqmag);
    st.sr[1] = st.sr[0];
    st.sr[0] = to_float(sr < 0, sr < 0 ? (-sr) & 32767 : sr);
}

// Inverse quantizer: log-domain table value plus the scale factor, back to
// a linear magnitude (0 for the "minus infinity" entries).
int reconstruct_magnitude(const G726State& st, int code, int y)
{
    const int dql = tables(st).dqln[magnitude_of(code, st.bits)] + (y >> 2);
    if (dql < 0)
        return 0;
    const int dex = (dql >> 7) & 15;
    const int dqt = 128 + (dql & 127);
    return (dqt << 7) >> (14 - dex);
}

// The step shared by encoder and decoder once the code is known.
int16_t code_step(G726State& st, int code, int se, int sez, int y)
{
    const bool negative = (code >> (st.bits - 1)) & 1;
    const int dqmag = reconstruct_magnitude(st, code, y);
    const int sr = static_cast<int16_t>(se + (negative ? -dqmag : dqmag));
    update(st, code, y, negative, dqmag, sr, sez);
    return static_cast<int16_t>(sr);
}

}  // namespace

void g726_reset(G726State* st, int bits)
{
    if (!st)
        return;
    *st = G726State{};
    st->yl = kYlMin;
    st->yu = kYuMin;
    for (auto& v : st->dq)
        v = 32;
    for (auto& v : st->sr)
        v = 32;
    st->bits = static_cast<uint8_t>(bits >= 2 && bits <= 5 ? bits : 4);
}

void g726_sanitize(G726State* st)
{
    if (!st)
        return;
    if (st->bits < 2 || st->bits > 5)
        st->bits = 4;
    st->yl = std::clamp(st->yl, kYlMin, kYlMax);
    st->yu = static_cast<int16_t>(std::clamp<int>(st->yu, kYuMin, kYuMax));
    st->dms = static_cast<int16_t>(std::clamp<int>(st->dms, 0, 4095));
    st->dml = static_cast<int16_t>(std::clamp<int>(st->dml, 0, 16383));
    st->ap = static_cast<int16_t>(std::clamp<int>(st->ap, 0, 1023));
    st->a[1] = static_cast<int16_t>(std::clamp<int>(st->a[1], -12288, 12288));
    st->a[0] = static_cast<int16_t>(std::clamp<int>(st->a[0], -(15360 - st->a[1]), 15360 - st->a[1]));
    for (auto& v : st->dq)
        v &= 0x7FF;
    for (auto& v : st->sr)
        v &= 0x7FF;
    st->pk[0] &= 1;
    st->pk[1] &= 1;
    st->td &= 1;
}

int g726_encode(G726State* st, int16_t pcm)
{
    if (!st)
        return 0;
    int se, sez;
    predict(*st, &se, &sez);
    const int y = scale_factor(*st);
    const int code = quantize((pcm >> 2) - se, y, *st);
    code_step(*st, code, se, sez, y);
    return code;
}

int16_t g726_decode_sr(G726State* st, int code)
{
    if (!st)
        return 0;
    int se, sez;
    predict(*st, &se, &sez);
    const int y = scale_factor(*st);
    return code_step(*st, code & ((1 << st->bits) - 1), se, sez, y);
}

int16_t g726_decode(G726State* st, int code)
{
    // The reconstructed signal is 14-bit in the nominal range but may stray
    // past it; saturate rather than let the scaled value wrap around.
    return static_cast<int16_t>(std::clamp(g726_decode_sr(st, code) * 4, -32768, 32767));
}

}  // namespace codec
