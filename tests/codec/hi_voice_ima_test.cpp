#include "codec/hi_voice.h"

#include "tests/codec/voice_fixture.h"

#include <gtest/gtest.h>

#include <vector>

using codec_test::VoiceState;

namespace {

std::vector<int16_t> decode(void* state, const std::vector<uint16_t>& frame, uint32_t rc = HI_VOICE_OK)
{
    std::vector<int16_t> pcm(HI_VOICE_MAX_SAMPLES);
    uint16_t samples = 0;
    EXPECT_EQ(HI_VOICE_DecodeFrame(state, frame.data(), pcm.data(), &samples), rc);
    pcm.resize(samples);
    return pcm;
}

std::vector<int16_t> decode_with(uint16_t codec, const std::vector<uint16_t>& frame)
{
    VoiceState st;
    HI_VOICE_DecReset(st.get(), codec);
    return decode(st.get(), frame);
}

}  // namespace

// Header predictor 1000, index 10 (step 19); code bytes 0x7F 0x08.
//   id 3, high nibble first: codes 7 15 0 8
//     7: 1000 + (15*19>>3 = 35) = 1035, index 18 (step 41)
//    15: 1035 - (15*41>>3 = 76) = 959,  index 26 (step 88)
//     0:  959 + (88>>3 = 11)    = 970,  index 25 (step 80)
//     8:  970 - (80>>3 = 10)    = 960
//   id 35, header sample first, then low nibble first: codes 15 7 8 0
//    1000, 965, 1041, 1030, 1040
TEST(HiVoiceIma, HandComputedFrames)
{
    const std::vector<uint16_t> frame = {HI_VOICE_FRAME_TYPE, 3, 1000, 10, 0x087F};
    EXPECT_EQ(decode_with(3, frame), (std::vector<int16_t>{1035, 959, 970, 960}));
    EXPECT_EQ(decode_with(35, frame), (std::vector<int16_t>{1000, 965, 1041, 1030, 1040}));

    // Id 67 has no header: predictor 0, index 0 (step 7), codes 0 0 0 1 from 0x0001 0x0000
    //   0: 0 + 0 = 0 (7>>3), index 0; 1: 0 + (3*7>>3 = 2) = 2 after three zeros.
    const std::vector<uint16_t> raw = {HI_VOICE_FRAME_TYPE, 1, 0x0100};
    EXPECT_EQ(decode_with(67, raw), (std::vector<int16_t>{0, 0, 0, 2}));
}

TEST(HiVoiceIma, HeaderIndexFromTheFrameIsClamped)
{
    // Index 200 would read past the step table; it is taken as 88 (step 32767).
    const std::vector<uint16_t> frame = {HI_VOICE_FRAME_TYPE, 3, 0, 200, 0x0070};  // first code 7
    const auto pcm = decode_with(3, frame);
    ASSERT_EQ(pcm.size(), 4u);
    EXPECT_EQ(pcm[0], 32767);
}

TEST(HiVoiceIma, EncoderWritesTheHeaderOfEachLayout)
{
    const auto pcm = codec_test::tone(481);
    VoiceState st3, st35, st67;
    HI_VOICE_EncReset(st3.get(), 3);
    HI_VOICE_EncReset(st35.get(), 35);
    HI_VOICE_EncReset(st67.get(), 67);
    auto f3 = codec_test::frame_buffer(), f35 = codec_test::frame_buffer(), f67 = codec_test::frame_buffer();

    ASSERT_EQ(HI_VOICE_EncodeFrame(st3.get(), pcm.data(), f3.data(), 480), HI_VOICE_OK);
    EXPECT_EQ(f3[1], 122);
    EXPECT_EQ(f3[2], 0);  // predictor and index before the frame
    EXPECT_EQ(f3[3], 0);

    ASSERT_EQ(HI_VOICE_EncodeFrame(st35.get(), pcm.data(), f35.data(), 321), HI_VOICE_OK);
    EXPECT_EQ(f35[1], 82);  // 168 bytes in all
    EXPECT_EQ(static_cast<int16_t>(f35[2]), pcm[0]);

    ASSERT_EQ(HI_VOICE_EncodeFrame(st67.get(), pcm.data(), f67.data(), 480), HI_VOICE_OK);
    EXPECT_EQ(f67[1], 120);
    // Same codes as id 3 (same start state), without the header.
    for (size_t i = 0; i < 120; ++i)
        ASSERT_EQ(f67[2 + i], f3[4 + i]);

    // A second id-3 frame carries the state the first one ended in.
    auto again = codec_test::frame_buffer();
    ASSERT_EQ(HI_VOICE_EncodeFrame(st3.get(), pcm.data(), again.data(), 480), HI_VOICE_OK);
    const auto first = decode_with(3, f3);
    EXPECT_EQ(static_cast<int16_t>(again[2]), first.back());
}

TEST(HiVoiceIma, RoundTripsTrackTheSignal)
{
    const auto pcm = codec_test::tone(4800, 300.0, 8000.0);
    struct Row {
        uint16_t codec;
        int frame_samples;
    };
    for (const Row& r : {Row{3, 480}, Row{35, 321}, Row{67, 480}, Row{67, 78}, Row{3, 33}}) {
        VoiceState enc, dec;
        HI_VOICE_EncReset(enc.get(), r.codec);
        HI_VOICE_DecReset(dec.get(), r.codec);
        std::vector<int16_t> in, out;
        for (size_t at = 0; at + r.frame_samples <= pcm.size(); at += r.frame_samples) {
            auto frame = codec_test::frame_buffer();
            ASSERT_EQ(
                HI_VOICE_EncodeFrame(enc.get(), pcm.data() + at, frame.data(), static_cast<int16_t>(r.frame_samples)),
                HI_VOICE_OK);
            const auto part = decode(dec.get(), frame);
            // Frames carry four codes per word: a tail that does not fill a
            // word is not coded (and not decoded).
            ASSERT_EQ(part.size(),
                      static_cast<size_t>(r.codec == 35 ? 1 + (r.frame_samples - 1) / 4 * 4 : r.frame_samples / 4 * 4));
            in.insert(in.end(), pcm.begin() + at, pcm.begin() + at + part.size());
            out.insert(out.end(), part.begin(), part.end());
        }
        // With 67 the decoder's state runs on from frame to frame; it stays
        // in step with the encoder's even when frames drop a tail.
        EXPECT_GT(codec_test::snr_db(in, out), 20.0) << "codec " << r.codec << " frames of " << r.frame_samples;
    }
}
