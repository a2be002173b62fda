/*
 * Exercises the HI_VOICE frame API's checks and limits: the version text, resetting a state by
 * codec id, and the order in which EncodeFrame and DecodeFrame check their arguments. It also
 * covers the payload lengths each codec accepts and how G.711 codes are packed into words.
 * VoiceState supplies the state buffer, and reset stores the codec id in its first word.
 * decode_length builds a zero payload of a given word count behind the type and length words.
 * Failed decodes past the null checks must set the sample count to zero.
 */
#include "codec/hi_voice.h"

#include "codec/g711.h"
#include "tests/codec/voice_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using codec_test::VoiceState;

namespace {

const uint16_t kSupported[] = {1, 2, 3, 4, 5, 6, 7, 35, 36, 37, 38, 39, 65, 66, 67, 68};

// Copies the state's first two bytes with memcpy rather than casting the pointer, to read the id
// that reset stored.
uint16_t word0(void* state)
{
    uint16_t id;
    std::memcpy(&id, state, 2);
    return id;
}

// Decodes a frame of `payload` words (all zero after the header).
uint32_t decode_length(uint16_t codec, uint16_t payload, uint16_t* samples)
{
    VoiceState st;
    HI_VOICE_DecReset(st.get(), codec);
    std::vector<uint16_t> frame(2 + payload, 0);
    frame[0] = HI_VOICE_FRAME_TYPE;
    frame[1] = payload;
    std::vector<int16_t> pcm(HI_VOICE_MAX_SAMPLES);
    return HI_VOICE_DecodeFrame(st.get(), frame.data(), pcm.data(), samples);
}

}  // namespace

TEST(HiVoice, VersionText)
{
    char buf[64];
    // GetVersion returns 0 and writes the text with its terminator; 64 bytes leave room to spare.
    EXPECT_EQ(HI_VOICE_GetVersion(buf), 0);
    EXPECT_STREQ(buf, "HI_VOICE_VERSION=VOICELIB_V1.0.0.0");
    EXPECT_EQ(HI_VOICE_GetVersion(nullptr), -1);
}

TEST(HiVoice, ResetStoresTheIdAndReportsUnsupportedOnes)
{
    for (uint16_t id : kSupported) {
        VoiceState st;
        EXPECT_EQ(HI_VOICE_EncReset(st.get(), id), HI_VOICE_OK) << id;
        EXPECT_EQ(HI_VOICE_DecReset(st.get(), id), HI_VOICE_OK) << id;
        EXPECT_EQ(word0(st.get()), id);
    }
    // Unsupported ids, including the neighbours of each supported range, fail with a codec error
    // yet are still stored in the first word.
    for (uint16_t id : {0, 8, 34, 40, 64, 69, 97, 0xFFFF}) {
        VoiceState st;
        EXPECT_EQ(HI_VOICE_EncReset(st.get(), id), HI_VOICE_ERR_ENC_CODEC) << id;
        EXPECT_EQ(word0(st.get()), id);
        EXPECT_EQ(HI_VOICE_DecReset(st.get(), id), HI_VOICE_ERR_DEC_CODEC) << id;
        EXPECT_EQ(word0(st.get()), id);
    }
    EXPECT_EQ(HI_VOICE_EncReset(nullptr, 1), HI_VOICE_ERR_NULL_STATE);
    EXPECT_EQ(HI_VOICE_DecReset(nullptr, 1), HI_VOICE_ERR_NULL_STATE);
}

TEST(HiVoice, EncodeChecksArgumentsInOrderAndLeavesTheFrameAlone)
{
    VoiceState good, bad;
    HI_VOICE_EncReset(good.get(), 1);
    // Id 8 is unsupported, so reset fails, but it still leaves a state for the rows that check the
    // order of the checks.
    HI_VOICE_EncReset(bad.get(), 8);
    std::vector<int16_t> pcm(482, 100);
    struct Row {
        void* state;
        const int16_t* pcm;
        bool frame;
        int16_t samples;
        uint32_t rc;
    };
    // Checks run in order: state, input, output, sample count and then codec. With id 8, a zero
    // count still reports ENC_SAMPLES, and only the valid count 80 reaches ENC_CODEC. 0, -1 and
    // 482 samples are refused, while 481 is accepted below.
    const Row rows[] = {
        {nullptr, nullptr, false, 0, HI_VOICE_ERR_NULL_STATE},
        {good.get(), nullptr, false, 0, HI_VOICE_ERR_NULL_INPUT},
        {good.get(), pcm.data(), false, 0, HI_VOICE_ERR_NULL_OUTPUT},
        {good.get(), pcm.data(), true, 0, HI_VOICE_ERR_ENC_SAMPLES},
        {good.get(), pcm.data(), true, -1, HI_VOICE_ERR_ENC_SAMPLES},
        {good.get(), pcm.data(), true, 482, HI_VOICE_ERR_ENC_SAMPLES},
        {bad.get(), pcm.data(), true, 0, HI_VOICE_ERR_ENC_SAMPLES},
        {bad.get(), pcm.data(), true, 80, HI_VOICE_ERR_ENC_CODEC},
    };
    for (const Row& r : rows) {
        std::vector<uint16_t> frame(300, 0xEEEE);
        EXPECT_EQ(HI_VOICE_EncodeFrame(r.state, r.pcm, r.frame ? frame.data() : nullptr, r.samples), r.rc)
            << "samples " << r.samples;
        // A failing call writes no word of the frame.
        EXPECT_EQ(frame, std::vector<uint16_t>(300, 0xEEEE));
    }
    std::vector<uint16_t> frame(300, 0xEEEE);
    EXPECT_EQ(HI_VOICE_EncodeFrame(good.get(), pcm.data(), frame.data(), 481), HI_VOICE_OK);
    EXPECT_EQ(frame[0], HI_VOICE_FRAME_TYPE);
    // 481 samples give 240 words, two codes to a word, and the last sample isn't written. Only the
    // 242 header and payload words change.
    EXPECT_EQ(frame[1], 240);
    EXPECT_EQ(frame[242], 0xEEEE);  // exactly header plus payload written
}

TEST(HiVoice, DecodeChecksArgumentsAndClearsTheCount)
{
    VoiceState st;
    HI_VOICE_DecReset(st.get(), 1);
    std::vector<uint16_t> frame(42, 0);
    frame[0] = HI_VOICE_FRAME_TYPE;
    frame[1] = 40;
    int16_t pcm[HI_VOICE_MAX_SAMPLES];
    uint16_t samples = 77;
    EXPECT_EQ(HI_VOICE_DecodeFrame(nullptr, frame.data(), pcm, &samples), HI_VOICE_ERR_NULL_STATE);
    EXPECT_EQ(HI_VOICE_DecodeFrame(st.get(), nullptr, pcm, &samples), HI_VOICE_ERR_NULL_INPUT);
    EXPECT_EQ(HI_VOICE_DecodeFrame(st.get(), frame.data(), nullptr, &samples), HI_VOICE_ERR_NULL_OUTPUT);
    EXPECT_EQ(HI_VOICE_DecodeFrame(st.get(), frame.data(), pcm, nullptr), HI_VOICE_ERR_NULL_OUTPUT);
    EXPECT_EQ(samples, 77);  // untouched before the null checks pass

    struct Row {
        uint16_t type;
        uint16_t length;
        uint16_t codec;
        uint32_t rc;
    };
    // Only type 0x0100 passes the type check, along with any word whose bits 8-9 are 01, such as
    // 0x0D1F. A length of 0 fails with DEC_LENGTH.
    const Row rows[] = {
        {0x0200, 40, 1, HI_VOICE_ERR_DEC_FRAME_TYPE}, {0x0000, 40, 1, HI_VOICE_ERR_DEC_FRAME_TYPE},
        {0x0300, 40, 1, HI_VOICE_ERR_DEC_FRAME_TYPE}, {0x0100, 0, 1, HI_VOICE_ERR_DEC_LENGTH},
        {0x0100, 40, 8, HI_VOICE_ERR_DEC_CODEC},      {0x0D1F, 40, 1, HI_VOICE_OK},  // only bits 8-9 are the frame type
    };
    for (const Row& r : rows) {
        HI_VOICE_DecReset(st.get(), r.codec);
        frame[0] = r.type;
        frame[1] = r.length;
        samples = 77;
        EXPECT_EQ(HI_VOICE_DecodeFrame(st.get(), frame.data(), pcm, &samples), r.rc) << std::hex << r.type;
        // 40 words of codec 1 give 80 samples; every error sets the count to 0.
        EXPECT_EQ(samples, r.rc == HI_VOICE_OK ? 80 : 0);
    }
}

// Lengths from a frame are untrusted: each codec accepts only counts its
// frames can have, and never one that would overrun a 481-sample buffer.
TEST(HiVoice, DecodedLengthLimits)
{
    struct Row {
        uint16_t codec;
        uint16_t words;
        uint32_t rc;
        uint16_t samples;
    };
    // G.711 packs two samples per word, so 40 words give 80 and 240 give 480. G.726 at b bits puts
    // 16/b codes in a word, so id 5 turns 15 words into 80 samples. Id 35 has two header words and
    // a header sample, so 82 words give 1 + 80*4 = 321. Id 3 has two header words, so 122 give
    // 480. Id 67 has no header, so 120 give 480.
    const Row rows[] = {
        {1, 40, HI_VOICE_OK, 80},
        {1, 41, HI_VOICE_ERR_DEC_LENGTH, 0},
        {66, 240, HI_VOICE_OK, 480},
        {2, 241, HI_VOICE_ERR_DEC_LENGTH, 0},
        {2, 0xFFFF, HI_VOICE_ERR_DEC_LENGTH, 0},
        {4, 10, HI_VOICE_OK, 80},
        {4, 60, HI_VOICE_OK, 480},
        {4, 61, HI_VOICE_ERR_DEC_LENGTH, 0},
        {5, 15, HI_VOICE_OK, 80},
        {37, 16, HI_VOICE_ERR_DEC_LENGTH, 0},
        {6, 20, HI_VOICE_OK, 80},
        {38, 120, HI_VOICE_OK, 480},
        {7, 25, HI_VOICE_OK, 80},
        {39, 150, HI_VOICE_OK, 480},
        {7, 151, HI_VOICE_ERR_DEC_LENGTH, 0},
        {68, 10, HI_VOICE_OK, 80},
        {68, 61, HI_VOICE_ERR_DEC_LENGTH, 0},
        {35, 82, HI_VOICE_OK, 321},
        {35, 122, HI_VOICE_OK, 481},
        {35, 123, HI_VOICE_ERR_DEC_LENGTH, 0},
        {35, 2, HI_VOICE_OK, 1},
        {35, 1, HI_VOICE_ERR_DEC_LENGTH, 0},
        {3, 122, HI_VOICE_OK, 480},
        {3, 2, HI_VOICE_OK, 0},
        {3, 1, HI_VOICE_ERR_DEC_LENGTH, 0},
        {67, 120, HI_VOICE_OK, 480},
        {67, 121, HI_VOICE_ERR_DEC_LENGTH, 0},
        {67, 1, HI_VOICE_OK, 4},
    };
    for (const Row& r : rows) {
        uint16_t samples = 77;
        EXPECT_EQ(decode_length(r.codec, r.words, &samples), r.rc) << "codec " << r.codec << " words " << r.words;
        EXPECT_EQ(samples, r.samples) << "codec " << r.codec << " words " << r.words;
    }
}

TEST(HiVoice, G711FramesPackTwoCodesPerWordInEitherByteOrder)
{
    const auto pcm = codec_test::tone(480);
    struct Row {
        uint16_t codec;
        codec::G711Law law;
        bool high_first;
    };
    const Row rows[] = {{1, codec::G711Law::kALaw, false},
                        {2, codec::G711Law::kMuLaw, false},
                        {65, codec::G711Law::kALaw, true},
                        {66, codec::G711Law::kMuLaw, true}};
    for (const Row& r : rows) {
        VoiceState enc, dec;
        HI_VOICE_EncReset(enc.get(), r.codec);
        HI_VOICE_DecReset(dec.get(), r.codec);
        auto frame = codec_test::frame_buffer();
        ASSERT_EQ(HI_VOICE_EncodeFrame(enc.get(), pcm.data(), frame.data(), 480), HI_VOICE_OK);
        ASSERT_EQ(frame[1], 240);
        for (size_t i = 0; i < 240; ++i) {
            const unsigned a = codec::g711_encode(r.law, pcm[2 * i]);
            const unsigned b = codec::g711_encode(r.law, pcm[2 * i + 1]);
            // Ids 1 and 2 put the earlier sample in the low byte; ids 65 and 66 put it in the high
            // byte.
            ASSERT_EQ(frame[2 + i], r.high_first ? (a << 8 | b) : (b << 8 | a)) << r.codec;
        }
        std::vector<int16_t> out(HI_VOICE_MAX_SAMPLES);
        uint16_t samples = 0;
        ASSERT_EQ(HI_VOICE_DecodeFrame(dec.get(), frame.data(), out.data(), &samples), HI_VOICE_OK);
        ASSERT_EQ(samples, 480);
        // Each decoded sample equals that sample encoded and decoded on its own.
        for (size_t i = 0; i < 480; ++i)
            ASSERT_EQ(out[i], codec::g711_decode(r.law, codec::g711_encode(r.law, pcm[i])));
    }
}

// A frame is read no further than its length word allows, and a length
// word beyond the codec's limit stops decoding before the payload is read:
// frames here are exactly as long as their header says (or shorter).
TEST(HiVoice, OverlongLengthWordsReadOnlyTheHeader)
{
    for (uint16_t id : kSupported) {
        VoiceState st;
        HI_VOICE_DecReset(st.get(), id);
        // The frame holds only its two header words, so the 0xFFFF length must be refused before
        // any payload is read.
        std::vector<uint16_t> frame = {HI_VOICE_FRAME_TYPE, 0xFFFF};
        int16_t pcm[HI_VOICE_MAX_SAMPLES];
        uint16_t samples = 5;
        EXPECT_EQ(HI_VOICE_DecodeFrame(st.get(), frame.data(), pcm, &samples), HI_VOICE_ERR_DEC_LENGTH) << id;
        // The count is cleared even though the caller set it to 5.
        EXPECT_EQ(samples, 0);
    }
}
