/*
 * Tests the in-place transcoder, which rewrites a coded voice frame from one codec number to
 * another according to a mode set at reset. The encode and decode helpers use fresh states, so the
 * expected frames are built separately from the transcoder. The reset test checks which codec
 * numbers land in the encoder and decoder halves of the state, and which modes and null arguments
 * are refused. The frame tests check that modes 97 and 98 give the same words as encoding straight
 * with the target codec, that modes 99 and 100 equal a decode followed by an encode, and that
 * rejected frames keep their contents.
 */
#include "codec/hi_voice.h"

#include "tests/codec/voice_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using codec_test::VoiceState;

namespace {

// Encodes samples of pcm with a freshly reset encoder into a zeroed buffer of the largest frame
// size, so two frames compare equal only if the whole buffers match.
std::vector<uint16_t> encode(uint16_t codec, const std::vector<int16_t>& pcm, int16_t samples)
{
    // A new state for each call means no history carries over from an earlier encode.
    VoiceState st;
    HI_VOICE_EncReset(st.get(), codec);
    auto frame = codec_test::frame_buffer();
    EXPECT_EQ(HI_VOICE_EncodeFrame(st.get(), pcm.data(), frame.data(), samples), HI_VOICE_OK);
    return frame;
}

// Decodes one frame with a fresh decoder into room for HI_VOICE_MAX_SAMPLES, then trims the output
// to the sample count the decoder reports.
std::vector<int16_t> decode(uint16_t codec, const std::vector<uint16_t>& frame)
{
    VoiceState st;
    HI_VOICE_DecReset(st.get(), codec);
    std::vector<int16_t> pcm(HI_VOICE_MAX_SAMPLES);
    uint16_t samples = 0;
    EXPECT_EQ(HI_VOICE_DecodeFrame(st.get(), frame.data(), pcm.data(), &samples), HI_VOICE_OK);
    pcm.resize(samples);
    return pcm;
}

}  // namespace

// Each valid mode from 97 to 100 pairs an encoder codec from 1 to 4 with a decoder codec 64
// higher. The first two bytes of each half of the state hold that codec number, and they are read
// with memcpy because VoiceState places the state at an odd address.
TEST(HiVoiceTranscode, ResetSetsBothHalvesOrRejectsTheMode)
{
    struct Row {
        int16_t mode;
        uint16_t enc;
        uint16_t dec;
    };
    for (const Row& r : {Row{97, 1, 65}, Row{98, 2, 66}, Row{99, 3, 67}, Row{100, 4, 68}}) {
        VoiceState st;
        ASSERT_EQ(HI_VOICE_TransCodeReset(st.get(), r.mode), HI_VOICE_OK);
        uint16_t enc, dec;
        std::memcpy(&enc, st.get(), 2);
        std::memcpy(&dec, st.decoder_half(), 2);
        EXPECT_EQ(enc, r.enc);
        EXPECT_EQ(dec, r.dec);
    }
    VoiceState st;
    // Zero, a negative value and the values just outside 97 to 100 must all be refused.
    for (int16_t mode : {0, 1, 96, 101, -97})
        EXPECT_EQ(HI_VOICE_TransCodeReset(st.get(), mode), HI_VOICE_ERR_TRANS_MODE) << mode;
    EXPECT_EQ(HI_VOICE_TransCodeReset(nullptr, 97), HI_VOICE_ERR_TRANS_NULL_STATE);
    auto frame = codec_test::frame_buffer();
    EXPECT_EQ(HI_VOICE_TransCodeFrame(nullptr, frame.data()), HI_VOICE_ERR_TRANS_NULL_STATE);
    EXPECT_EQ(HI_VOICE_TransCodeFrame(st.get(), nullptr), HI_VOICE_ERR_NULL_INPUT);
    // An encoder reset to codec 5 leaves a state that matches no mode, so the frame call reports
    // the mode error instead of transcoding.
    HI_VOICE_EncReset(st.get(), 5);
    EXPECT_EQ(HI_VOICE_TransCodeFrame(st.get(), frame.data()), HI_VOICE_ERR_TRANS_MODE);
}

// Modes 97 and 98 turn a frame coded by codec 65 or 66 into exactly the frame that codec 1 or 2
// makes from the same 480 samples.
TEST(HiVoiceTranscode, G711ModesAreAByteSwap)
{
    const auto pcm = codec_test::tone(480);
    struct Row {
        int16_t mode;
        uint16_t from;
        uint16_t to;
    };
    for (const Row& r : {Row{97, 65, 1}, Row{98, 66, 2}}) {
        VoiceState st;
        HI_VOICE_TransCodeReset(st.get(), r.mode);
        auto frame = encode(r.from, pcm, 480);
        ASSERT_EQ(HI_VOICE_TransCodeFrame(st.get(), frame.data()), HI_VOICE_OK);
        EXPECT_EQ(frame, encode(r.to, pcm, 480)) << "mode " << r.mode;
    }
    VoiceState st;
    HI_VOICE_TransCodeReset(st.get(), 97);
    std::vector<uint16_t> empty = {HI_VOICE_FRAME_TYPE, 0x0100};  // length & 0xFF is 0
    EXPECT_EQ(HI_VOICE_TransCodeFrame(st.get(), empty.data()), HI_VOICE_OK);
    // A length no G.711 frame can have would swap past the frame buffer.
    auto frame = codec_test::frame_buffer();
    frame[0] = HI_VOICE_FRAME_TYPE;
    // 250 is longer than any G.711 frame, so the call must fail before changing any payload word,
    // which the check on frame[2] confirms.
    frame[1] = 250;
    frame[2] = 0x1234;
    EXPECT_EQ(HI_VOICE_TransCodeFrame(st.get(), frame.data()), HI_VOICE_ERR_DEC_LENGTH);
    EXPECT_EQ(frame[2], 0x1234);
}

// Modes 99 and 100 decode a codec 67 or 68 frame and re-encode its samples with codec 3 or 4.
// words_after is the length word expected in the new frame (122 or 60).
TEST(HiVoiceTranscode, DecodeThenEncodeModes)
{
    const auto pcm = codec_test::tone(480);
    struct Row {
        int16_t mode;
        uint16_t from;
        uint16_t to;
        uint16_t words_after;
    };
    for (const Row& r : {Row{99, 67, 3, 122}, Row{100, 68, 4, 60}}) {
        VoiceState st;
        HI_VOICE_TransCodeReset(st.get(), r.mode);
        auto frame = encode(r.from, pcm, 480);
        // The samples are decoded before transcoding because TransCodeFrame overwrites frame in
        // place.
        const auto before = decode(r.from, frame);
        ASSERT_EQ(HI_VOICE_TransCodeFrame(st.get(), frame.data()), HI_VOICE_OK);
        EXPECT_EQ(frame[1], r.words_after);
        // The same as decoding and encoding by hand.
        EXPECT_EQ(frame, encode(r.to, before, static_cast<int16_t>(before.size()))) << "mode " << r.mode;
    }
    // A frame the decoder rejects is reported and left alone.
    VoiceState st;
    HI_VOICE_TransCodeReset(st.get(), 100);
    auto frame = codec_test::frame_buffer();
    frame[0] = HI_VOICE_FRAME_TYPE;
    frame[1] = 11;  // 88 samples
    // Taking a copy first lets the test prove the rejected frame is unchanged word for word.
    const auto copy = frame;
    EXPECT_EQ(HI_VOICE_TransCodeFrame(st.get(), frame.data()), HI_VOICE_ERR_DEC_LENGTH);
    EXPECT_EQ(frame, copy);
}
