#include "codec/ima_adpcm.h"

#include <gtest/gtest.h>

#include <string>

using namespace codec;

TEST(ImaAdpcm, NibbleStepsByHand)
{
    // (code, predictor after, index after) from predictor 0, index 0 (step 7),
    // then on from each row: diff = (2m + 1) * step / 8.
    struct Row {
        int code;
        int predictor;
        int index;
    };
    const Row rows[] = {
        {7, 13, 8},     // 15 * 7 / 8 = 13
        {7, 43, 16},    // step 16: 30
        {15, -20, 24},  // step 34: 63
        {0, -11, 23},   // step 73: 9
        {8, -19, 22},   // step 66: 8
    };
    ImaChannel ch;
    for (const Row& r : rows) {
        EXPECT_EQ(ima_decode_nibble(ch, r.code), r.predictor) << r.code;
        EXPECT_EQ(ch.index, r.index);
    }
    ImaChannel top = ima_channel(32000, 88);
    EXPECT_EQ(ima_decode_nibble(top, 7), 32767);  // clamped, index stays 88
    EXPECT_EQ(top.index, 88);
}

TEST(ImaAdpcm, CheckedStepReportsBadCodesAndStates)
{
    ImaChannel ch;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ima_decode_checked(&ch, 16), 0);
    EXPECT_EQ(ima_decode_checked(nullptr, 3), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[DecodeADPCMC] Error in ADPCM sample, aborting.\n\n"
                   "[DecodeADPCMC] Error in ADPCMState, aborting.\n\n");
    EXPECT_EQ(ch.predictor, 0);
    EXPECT_EQ(ima_decode_checked(&ch, 7), 13);
}

TEST(ImaAdpcm, EncoderPicksTheNearestLevelAndStaysInStep)
{
    ImaChannel enc, dec;
    for (int i = 0; i < 2000; ++i) {
        const auto pcm = static_cast<int16_t>((i * 7919) % 20000 - 10000);
        const int code = ima_encode_sample(enc, pcm);
        ASSERT_EQ(ima_decode_nibble(dec, code), enc.predictor);
        ASSERT_EQ(dec.index, enc.index);
    }
    // A difference of exactly 3 * step / 4 from predictor 0, index 0 (step 7)
    // is code 3 (level 7 * 7 / 8 = 6).
    ImaChannel c;
    EXPECT_EQ(ima_encode_sample(c, 6), 3);
    EXPECT_EQ(c.predictor, 6);
}
