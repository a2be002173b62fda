/*
 * Checks the HI_VOICE G.726 codec ids against libavcodec's G.726 decoders and against the codec's
 * own g726 routines. A frame is a type word, a payload word count and then the payload;
 * payload_bytes turns the payload into little-endian bytes for the reference. Each test resets an
 * encoder or decoder state with a codec id and feeds it frames in order, so the adaptive state
 * runs on across frames. Further tests cover id 68's word packing and show that decoding leaves
 * the frame as it was.
 */
#include "codec/hi_voice.h"

#include "codec/g726.h"
#include "tests/codec/av_reference.h"
#include "tests/codec/voice_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using codec_test::AvDecoder;
using codec_test::VoiceState;

namespace {

// Pairs a codec id with its bits per code and the name of the libavcodec decoder whose bit layout
// it shares.
struct Rate {
    uint16_t codec;
    int bits;
    const char* reference;
};

// Least-significant-first frames are libavcodec's little-endian G.726 layout;
// most-significant-first frames are its big-endian one.
const Rate kRates[] = {
    {4, 2, "g726le"}, {5, 3, "g726le"}, {6, 4, "g726le"}, {7, 5, "g726le"},
    {36, 2, "g726"},  {37, 3, "g726"},  {38, 4, "g726"},  {39, 5, "g726"},
};

// Emits each payload word low byte first, reading frame[1] words from index 2.
std::vector<uint8_t> payload_bytes(const std::vector<uint16_t>& frame)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < frame[1]; ++i) {
        bytes.push_back(static_cast<uint8_t>(frame[2 + i]));
        bytes.push_back(static_cast<uint8_t>(frame[2 + i] >> 8));
    }
    return bytes;
}

// Decodes one frame into a HI_VOICE_MAX_SAMPLES buffer, then trims it to the count the decoder
// reports; a non-OK return is recorded as a test failure.
std::vector<int16_t> decode(void* state, const std::vector<uint16_t>& frame)
{
    std::vector<int16_t> pcm(HI_VOICE_MAX_SAMPLES);
    uint16_t samples = 0;
    EXPECT_EQ(HI_VOICE_DecodeFrame(state, frame.data(), pcm.data(), &samples), HI_VOICE_OK);
    pcm.resize(samples);
    return pcm;
}

}  // namespace

// Random payloads of 80..480 samples per frame, several thousand samples in
// all, one decoder state across frames on both sides.
TEST(HiVoiceG726, RandomFramesDecodeAsReference)
{
    for (const Rate& r : kRates) {
        AvDecoder ref(r.reference, r.bits);
        ASSERT_TRUE(ref.ok()) << r.reference;
        VoiceState st;
        ASSERT_EQ(HI_VOICE_DecReset(st.get(), r.codec), HI_VOICE_OK);
        std::mt19937 rng(r.codec);
        size_t total = 0;
        for (int f = 0; f < 16; ++f) {
            // Frames cycle through 80 to 480 samples in steps of 80. At 3 bits, 80 samples take
            // 80*3/16 = 15 payload words.
            const size_t samples = 80 * (1 + f % 6);
            std::vector<uint16_t> frame(2 + samples * r.bits / 16);
            frame[0] = HI_VOICE_FRAME_TYPE;
            frame[1] = static_cast<uint16_t>(frame.size() - 2);
            for (size_t i = 2; i < frame.size(); ++i)
                frame[i] = static_cast<uint16_t>(rng());
            const auto ours = decode(st.get(), frame);
            const auto theirs = ref.decode(payload_bytes(frame));
            ASSERT_EQ(ours.size(), samples);
            ASSERT_EQ(theirs.size(), samples);
            for (size_t i = 0; i < samples; ++i) {
                // The reference wraps where the reconstructed signal leaves
                // the 14-bit range; we saturate. Compare where it does not.
                if (theirs[i] != ours[i]) {
                    ASSERT_TRUE(ours[i] == 32767 || ours[i] == -32768)
                        << "codec " << r.codec << " frame " << f << " sample " << i;
                }
            }
            total += samples;
        }
        EXPECT_GT(total, 4000u);
    }
}

TEST(HiVoiceG726, EncodedFramesDecodeAlikeHereAndInReference)
{
    const auto pcm = codec_test::tone(480 * 6);
    for (const Rate& r : kRates) {
        AvDecoder ref(r.reference, r.bits);
        VoiceState enc, dec;
        HI_VOICE_EncReset(enc.get(), r.codec);
        HI_VOICE_DecReset(dec.get(), r.codec);
        std::vector<int16_t> decoded;
        for (size_t at = 0; at < pcm.size(); at += 480) {
            auto frame = codec_test::frame_buffer();
            ASSERT_EQ(HI_VOICE_EncodeFrame(enc.get(), pcm.data() + at, frame.data(), 480), HI_VOICE_OK);
            // 480 codes of r.bits bits fill 480*bits/16 words, e.g. 90 at 3 bits.
            ASSERT_EQ(frame[1], 480 * r.bits / 16);
            const auto ours = decode(dec.get(), frame);
            ASSERT_EQ(ours, ref.decode(payload_bytes(frame))) << "codec " << r.codec;
            decoded.insert(decoded.end(), ours.begin(), ours.end());
        }
        // The required SNR rises 4 dB per bit, from 8 dB at 2 bits to 20 dB at 5.
        EXPECT_GT(codec_test::snr_db(pcm, decoded), 4.0 * r.bits) << "codec " << r.codec;
    }
}

// Id 68 is the 16 kbit/s coder with eight codes per word, first code in the
// top bits: the same codes as id 4, only packed differently.
TEST(HiVoiceG726, WordPackedCoderMatchesTheStandardCodes)
{
    const auto pcm = codec_test::tone(160);
    VoiceState enc;
    HI_VOICE_EncReset(enc.get(), 68);
    auto frame = codec_test::frame_buffer();
    ASSERT_EQ(HI_VOICE_EncodeFrame(enc.get(), pcm.data(), frame.data(), 160), HI_VOICE_OK);
    // 160 two-bit codes, eight per word, fill 20 words.
    ASSERT_EQ(frame[1], 20);

    codec::G726State st;
    codec::g726_reset(&st, 2);
    for (size_t w = 0; w < 20; ++w) {
        unsigned expected = 0;
        // Shifting earlier codes up leaves the word's first code in bits 15-14 and its eighth in
        // bits 1-0.
        for (int k = 0; k < 8; ++k)
            expected = (expected << 2) | static_cast<unsigned>(codec::g726_encode(&st, pcm[8 * w + k]));
        ASSERT_EQ(frame[2 + w], expected) << "word " << w;
    }

    VoiceState dec;
    HI_VOICE_DecReset(dec.get(), 68);
    const auto ours = decode(dec.get(), frame);
    codec::g726_reset(&st, 2);
    // Code i sits in word i/8, shifted down by 14-2*(i%8): i=0 reads bits 15-14 and i=7 reads bits
    // 1-0.
    for (size_t i = 0; i < 160; ++i)
        ASSERT_EQ(ours[i], codec::g726_decode(&st, (frame[2 + i / 8] >> (14 - 2 * (i % 8))) & 3));
}

TEST(HiVoiceG726, DecodingLeavesTheFrameUnchanged)
{
    VoiceState st;
    HI_VOICE_DecReset(st.get(), 38);
    std::vector<uint16_t> frame(2 + 40);
    frame[0] = HI_VOICE_FRAME_TYPE;
    frame[1] = 40;
    // Fills the payload with varied but repeatable words.
    for (size_t i = 2; i < frame.size(); ++i)
        frame[i] = static_cast<uint16_t>(i * 7919);
    const auto copy = frame;
    const auto first = decode(st.get(), frame);
    EXPECT_EQ(frame, copy);
    // Resetting makes the second decode start from the same state, so only a change to the frame
    // could alter its output.
    HI_VOICE_DecReset(st.get(), 38);
    EXPECT_EQ(decode(st.get(), frame), first);  // a second decode sees the same frame
}
