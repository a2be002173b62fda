#include "codec/stereo_ima.h"

#include "codec/pcm_bytes.h"
#include "tests/codec/voice_fixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace codec;

namespace {

std::vector<int16_t> samples_of(const std::vector<uint8_t>& bytes, size_t n)
{
    std::vector<int16_t> s(n / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = get_s16le(bytes.data() + 2 * i);
    return s;
}

}  // namespace

// Channel A: predictor 1000, index 10, codes 7 15 0 8 (bytes 0xF7 0x80, low
// nibble first): 1035 959 970 960 (worked out in hi_voice_ima_test.cpp).
// Channel B: predictor -500, index 0, code 0: step 7 adds 7 >> 3 = 0.
TEST(StereoIma, HandComputedGroupInterleavesTheChannels)
{
    std::vector<uint8_t> block(40, 0);
    put_s16le(&block[24], 1000);
    block[26] = 10;
    put_s16le(&block[28], -500);
    block[30] = 0;
    block[32] = 0xF7;
    block[33] = 0x80;
    std::vector<uint8_t> out(32);
    ASSERT_EQ(decode_stereo_ima_block(block.data(), block.size(), out.data(), out.size()), 32);
    const auto s = samples_of(out, 32);
    const std::vector<int16_t> first = {1035, -500, 959, -500, 970, -500, 960, -500};
    EXPECT_EQ(std::vector<int16_t>(s.begin(), s.begin() + 8), first);
}

TEST(StereoIma, RecordSizesAndBadBlocks)
{
    std::vector<uint8_t> out(16384);
    // A 4160-byte record: its 4128-byte block gives 4096 sample pairs.
    std::vector<uint8_t> block(4128, 0x5A);
    EXPECT_EQ(decode_stereo_ima_block(block.data(), block.size(), out.data(), out.size()), 16384);
    EXPECT_EQ(decode_stereo_ima_block(block.data(), block.size(), out.data(), out.size() - 1), -1);
    EXPECT_EQ(decode_stereo_ima_block(nullptr, block.size(), out.data(), out.size()), -1);
    EXPECT_EQ(decode_stereo_ima_block(block.data(), block.size(), nullptr, out.size()), -1);

    // Shorter than its header: nothing.
    std::vector<uint8_t> tiny(31, 0);
    EXPECT_EQ(decode_stereo_ima_block(tiny.data(), tiny.size(), out.data(), out.size()), 0);

    // A last group cut short: the whole groups decode, the rest is silence,
    // and nothing past the block is read (the vector is exactly its size).
    std::vector<uint8_t> cut(32 + 8 + 5, 0x77);
    cut[26] = cut[30] = 0;
    std::vector<uint8_t> o2(52, 0xEE);
    ASSERT_EQ(decode_stereo_ima_block(cut.data(), cut.size(), o2.data(), o2.size()), 52);
    for (size_t i = 32; i < 52; ++i)
        EXPECT_EQ(o2[i], 0) << i;

    // A step index past the table is clamped to 88.
    std::vector<uint8_t> wild(40, 0);
    wild[26] = 0xFF;
    wild[32] = 0x07;
    std::vector<uint8_t> o3(32);
    ASSERT_EQ(decode_stereo_ima_block(wild.data(), wild.size(), o3.data(), o3.size()), 32);
    EXPECT_EQ(get_s16le(o3.data()), 32767);
}

TEST(StereoIma, EncoderBlocksRoundTrip)
{
    const auto left = codec_test::tone(4096 * 2, 350.0, 9000.0);
    const auto right = codec_test::tone(4096 * 2, 820.0, 6000.0);
    StereoImaEncoder enc;
    std::vector<int16_t> in, got;
    for (size_t b = 0; b < 2; ++b) {
        std::vector<int16_t> pcm(2 * 4096);
        for (size_t i = 0; i < 4096; ++i) {
            pcm[2 * i] = left[b * 4096 + i];
            pcm[2 * i + 1] = right[b * 4096 + i];
        }
        std::vector<uint8_t> block(4128);
        ASSERT_EQ(enc.encode_block(pcm.data(), 4096, block.data(), block.size()), 4128u);
        std::vector<uint8_t> out(16384);
        ASSERT_EQ(decode_stereo_ima_block(block.data(), block.size(), out.data(), out.size()), 16384);
        const auto s = samples_of(out, out.size());
        in.insert(in.end(), pcm.begin(), pcm.end());
        got.insert(got.end(), s.begin(), s.end());
    }
    EXPECT_GT(codec_test::snr_db(in, got), 20.0);
    std::vector<int16_t> pcm(14);
    std::vector<uint8_t> block(64);
    EXPECT_EQ(enc.encode_block(pcm.data(), 7, block.data(), block.size()), 0u);  // not whole groups
}
