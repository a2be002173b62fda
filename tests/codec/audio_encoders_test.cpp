/*
 * Checks the encoders against AudioDecoders and against libavcodec: G.723 units are decoded both
 * by the pin's decoder and by a g726le reference kept open across units, G.711 payloads are
 * round-tripped, and voice frames are inspected for their header words. Each test also gives an
 * encoder too small a buffer and expects 0 bytes.
 */
#include "codec/audio_encoders.h"

#include "codec/audio_decoders.h"
#include "codec/pcm_bytes.h"
#include "platform/byte_order.h"
#include "tests/codec/av_reference.h"
#include "tests/codec/voice_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace codec;

namespace {

// A 64-byte header with the true payload length and frame count in host byte order, followed by
// the payload.
std::vector<uint8_t> unit(const std::vector<uint8_t>& payload, uint16_t frames = 0)
{
    std::vector<uint8_t> u(kUnitHeaderSize, 0);
    const uint32_t len = static_cast<uint32_t>(payload.size());
    std::memcpy(&u[kUnitLengthOffset], &len, 4);
    std::memcpy(&u[kUnitFrameCountOffset], &frames, 2);
    u.resize(kUnitHeaderSize + payload.size());
    if (!payload.empty())
        std::memcpy(&u[kUnitHeaderSize], payload.data(), payload.size());
    return u;
}

std::vector<int16_t> samples_of(const std::vector<uint8_t>& bytes, int32_t n)
{
    // n is the byte count a decoder returned, so it holds n / 2 samples.
    std::vector<int16_t> s(static_cast<size_t>(n) / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = get_s16le(bytes.data() + 2 * i);
    return s;
}

}  // namespace

// Type 20 as the synthesiser writes it: units of 480 samples (180 bytes),
// decoded by the pin's decoder and by libavcodec alike.
TEST(AudioEncoders, G723UnitsDecodeHereAndInReference)
{
    // Eight units of 480 samples; at 3 bits each, 480 samples become 180 bytes and decode back to
    // 960 bytes.
    const auto pcm = codec_test::tone(480 * 8);
    G723Encoder enc;
    AudioDecoders dec;
    // The reference stays open across units so its state carries over like the pin's decoder, and
    // each unit must match it sample for sample.
    codec_test::AvDecoder ref("g726le", 3);
    std::vector<int16_t> got;
    for (size_t at = 0; at < pcm.size(); at += 480) {
        std::vector<uint8_t> payload(180);
        ASSERT_EQ(enc.encode(pcm.data() + at, 480, payload.data(), payload.size()), 180u);
        std::vector<uint8_t> out(960);
        const int32_t n =
            dec.decode_unit(kAudioG723, unit(payload).data(), 64 + payload.size(), out.data(), out.size());
        ASSERT_EQ(n, 960);
        const auto s = samples_of(out, n);
        ASSERT_EQ(s, ref.decode(payload));
        got.insert(got.end(), s.begin(), s.end());
    }
    // Quality over all eight units together must exceed 10 dB.
    EXPECT_GT(codec_test::snr_db(pcm, got), 10.0);
    std::vector<uint8_t> small(10);
    // A 10-byte buffer cannot hold 180 bytes, so nothing is written and 0 returned.
    EXPECT_EQ(enc.encode(pcm.data(), 480, small.data(), small.size()), 0u);
}

TEST(AudioEncoders, G711PayloadsRoundTrip)
{
    const auto pcm = codec_test::tone(2 * 512);  // taken as 512 interleaved pairs
    std::vector<uint8_t> payload(256 + 1024);
    // 512 pairs give 256 header bytes plus one byte per channel per pair, 1280 in all.
    ASSERT_EQ(encode_g711_stereo_payload(pcm.data(), 512, payload.data(), payload.size()), 1280u);
    AudioDecoders dec;
    std::vector<uint8_t> out(1024);
    const auto u = unit(payload);
    ASSERT_EQ(dec.decode_unit(kAudioG711Stereo, u.data(), u.size(), out.data(), out.size()), 1024);
    // The decoder keeps channel zero, so sample i is the mu-law round trip of pcm[2i].
    for (size_t i = 0; i < 512; ++i)
        ASSERT_EQ(get_s16le(out.data() + 2 * i), mulaw_decode(mulaw_encode(pcm[2 * i])));

    std::vector<uint8_t> bytes(100);
    ASSERT_EQ(encode_g711_payload(G711Law::kALaw, pcm.data(), 100, bytes.data(), bytes.size()), 100u);
    EXPECT_EQ(bytes[7], alaw_encode(pcm[7]));
    // 101 samples need 101 bytes; with 100 available the encoder returns 0 rather than a partial
    // payload.
    EXPECT_EQ(encode_g711_payload(G711Law::kALaw, pcm.data(), 101, bytes.data(), bytes.size()), 0u);
}

TEST(AudioEncoders, VoiceFramesAreCodec35Frames)
{
    const auto pcm = codec_test::tone(2 * kVoiceFrameSamples);
    VoiceFrameEncoder enc;
    std::vector<uint8_t> payload(2 * kVoiceFrameBytes);
    ASSERT_EQ(enc.encode(pcm.data(), 2, payload.data(), payload.size()), payload.size());
    for (size_t k = 0; k < 2; ++k) {
        const uint8_t* f = payload.data() + k * kVoiceFrameBytes;
        // Each frame opens with the frame type word, the length word 82 and then its first input
        // sample unchanged.
        EXPECT_EQ(platform::load_le16(f), HI_VOICE_FRAME_TYPE);
        EXPECT_EQ(platform::load_le16(f + 2), 82);
        EXPECT_EQ(get_s16le(f + 4), pcm[k * kVoiceFrameSamples]);  // the header sample
    }
    // One byte short of two frames gives 0.
    EXPECT_EQ(enc.encode(pcm.data(), 2, payload.data(), payload.size() - 1), 0u);
}
