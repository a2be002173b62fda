#include "codec/g726.h"

#include "codec/code_pack.h"
#include "tests/codec/av_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace codec;
using codec_test::AvDecoder;

namespace {

std::vector<uint8_t> random_codes(int bits, size_t count, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> codes(count);
    for (auto& c : codes)
        c = static_cast<uint8_t>(rng() & ((1u << bits) - 1));
    return codes;
}

std::vector<int16_t> speech_like(size_t count)
{
    // Two tones with a slow envelope and a little noise: enough to drive the
    // predictor and the speed control through their ranges.
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 300.0);
    std::vector<int16_t> pcm(count);
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / 8000.0;
        const double env = 0.5 + 0.5 * std::sin(2 * M_PI * 1.5 * t);
        const double v =
            env * (9000 * std::sin(2 * M_PI * 440 * t) + 5000 * std::sin(2 * M_PI * 1270 * t)) + noise(rng);
        pcm[i] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
    }
    return pcm;
}

// Decodes codes with libavcodec's little-endian G.726 decoder in packets of
// varying size (whole bytes each), one decoder for the whole stream.
std::vector<int16_t> reference_decode(int bits, const std::vector<uint8_t>& codes)
{
    AvDecoder ref("g726le", bits);
    EXPECT_TRUE(ref.ok());
    std::vector<int16_t> out;
    size_t done = 0;
    size_t chunk = 8;
    while (done < codes.size()) {
        const size_t n = std::min(chunk, codes.size() - done);
        std::vector<uint8_t> bytes(packed_size(n, bits));
        pack_codes(BitOrder::kLsbFirst, bits, codes.data() + done, n, bytes.data(), bytes.size());
        auto part = ref.decode(bytes);
        out.insert(out.end(), part.begin(), part.end());
        done += n;
        chunk = chunk % 400 + 88;  // multiples of 8 codes keep packets byte-aligned
    }
    return out;
}

}  // namespace

class G726Rate : public ::testing::TestWithParam<int> {};

TEST_P(G726Rate, RandomCodesDecodeBitExactWithReference)
{
    const int bits = GetParam();
    const auto codes = random_codes(bits, 6000, 1000 + bits);
    const auto ref = reference_decode(bits, codes);
    ASSERT_EQ(ref.size(), codes.size());

    G726State st;
    g726_reset(&st, bits);
    G726State st_sr;
    g726_reset(&st_sr, bits);
    for (size_t i = 0; i < codes.size(); ++i) {
        const int16_t sr = g726_decode_sr(&st_sr, codes[i]);
        const int16_t ours = g726_decode(&st, codes[i]);
        // The reference scales without saturating, so compare the
        // reconstructed signal where it would wrap and the sample elsewhere.
        const int scaled = sr * 4;
        if (scaled >= -32768 && scaled <= 32767)
            ASSERT_EQ(ours, ref[i]) << "bits " << bits << " sample " << i;
        else
            ASSERT_EQ(ours, scaled < 0 ? -32768 : 32767) << "bits " << bits << " sample " << i;
    }
}

TEST_P(G726Rate, EncodedSpeechDecodesAlikeHereAndInReference)
{
    const int bits = GetParam();
    const auto pcm = speech_like(8000);
    G726State enc;
    g726_reset(&enc, bits);
    std::vector<uint8_t> codes(pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i)
        codes[i] = static_cast<uint8_t>(g726_encode(&enc, pcm[i]));

    const auto ref = reference_decode(bits, codes);
    G726State dec;
    g726_reset(&dec, bits);
    double err = 0, sig = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        const int16_t ours = g726_decode(&dec, codes[i]);
        ASSERT_EQ(ours, ref[i]) << "bits " << bits << " sample " << i;
        err += std::pow(ours - pcm[i], 2);
        sig += std::pow(pcm[i], 2);
    }
    // The decoder tracks the encoder: a usable signal-to-noise ratio that
    // grows with the bits per code.
    const double snr = 10 * std::log10(sig / err);
    EXPECT_GT(snr, 3.0 + 5.0 * (bits - 2)) << "bits " << bits;
}

INSTANTIATE_TEST_SUITE_P(AllRates, G726Rate, ::testing::Values(2, 3, 4, 5));
