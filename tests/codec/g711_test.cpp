#include "codec/g711.h"

#include "tests/codec/av_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace codec;

namespace {

std::vector<uint8_t> all_codes()
{
    std::vector<uint8_t> codes(256);
    for (int i = 0; i < 256; ++i)
        codes[i] = static_cast<uint8_t>(i);
    return codes;
}

std::vector<int16_t> all_samples()
{
    std::vector<int16_t> pcm(65536);
    for (int i = 0; i < 65536; ++i)
        pcm[i] = static_cast<int16_t>(i - 32768);
    return pcm;
}

}  // namespace

TEST(G711, EveryCodeDecodesAsReference)
{
    struct Row {
        G711Law law;
        const char* ref;
    };
    for (const Row& row : {Row{G711Law::kALaw, "pcm_alaw"}, Row{G711Law::kMuLaw, "pcm_mulaw"}}) {
        codec_test::AvDecoder ref(row.ref, 0);
        ASSERT_TRUE(ref.ok()) << row.ref;
        const auto expected = ref.decode(all_codes());
        ASSERT_EQ(expected.size(), 256u);
        for (int c = 0; c < 256; ++c)
            EXPECT_EQ(g711_decode(row.law, static_cast<uint8_t>(c)), expected[c]) << row.ref << " code " << c;
    }
}

// Our encoders follow the standard's segment rule: the top 13 (A-law) or 14
// (mu-law) bits select the interval, negative values folded by one's
// complement, and decision values at the interval edges. libavcodec's
// encoders decide at the midpoint between levels instead, so the two may pick
// the two levels either side of a sample, never anything else.
TEST(G711, EverySampleEncodesToItsSegmentLevel)
{
    const auto pcm = all_samples();
    struct Row {
        G711Law law;
        const char* ref;
        int truncation;
    };  // truncated LSBs
    for (const Row& row : {Row{G711Law::kALaw, "pcm_alaw", 16}, Row{G711Law::kMuLaw, "pcm_mulaw", 4}}) {
        const auto ref = codec_test::av_encode(row.ref, pcm);
        ASSERT_EQ(ref.size(), pcm.size());
        int previous_level = -32768;
        for (size_t i = 0; i < pcm.size(); ++i) {
            const int x = pcm[i];
            const int ours = g711_decode(row.law, g711_encode(row.law, pcm[i]));
            ASSERT_GE(ours, previous_level) << row.ref << " not monotonic at " << x;
            previous_level = ours;
            const int theirs = g711_decode(row.law, ref[i]);
            if (ours != theirs) {
                // Neighbouring levels on either side of the sample.
                ASSERT_LE(std::min(ours, theirs), x + row.truncation) << row.ref << " sample " << x;
                ASSERT_GE(std::max(ours, theirs), x - row.truncation) << row.ref << " sample " << x;
            }
        }
        for (int c = 0; c < 256; ++c) {
            if (row.law == G711Law::kMuLaw && c == 0x7F)
                continue;  // negative zero encodes as positive zero
            EXPECT_EQ(g711_encode(row.law, g711_decode(row.law, static_cast<uint8_t>(c))), c)
                << row.ref << " code " << c;
        }
    }
}

TEST(G711, SegmentEdgeVectors)
{
    struct Row {
        G711Law law;
        int16_t pcm;
        uint8_t code;
    };
    const Row rows[] = {
        {G711Law::kALaw, 0, 0xD5},       {G711Law::kALaw, -1, 0x55},     {G711Law::kALaw, 15, 0xD5},
        {G711Law::kALaw, 16, 0xD4},      {G711Law::kALaw, 255, 0xDA},    {G711Law::kALaw, 256, 0xC5},
        {G711Law::kALaw, 32767, 0xAA},   {G711Law::kALaw, -32768, 0x2A}, {G711Law::kMuLaw, 0, 0xFF},
        {G711Law::kMuLaw, -1, 0x7F},     {G711Law::kMuLaw, 100, 0xF2},   {G711Law::kMuLaw, 32767, 0x80},
        {G711Law::kMuLaw, -32768, 0x00}, {G711Law::kMuLaw, -4, 0x7F},    {G711Law::kMuLaw, -5, 0x7E},
        {G711Law::kALaw, 16383, 0xBA},   {G711Law::kALaw, 16384, 0xA5},
    };
    for (const Row& r : rows)
        EXPECT_EQ(g711_encode(r.law, r.pcm), r.code) << "law " << int(r.law) << " pcm " << r.pcm;
}
