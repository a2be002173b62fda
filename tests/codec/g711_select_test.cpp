/*
 * Checks that g711_select_decode takes one channel's bytes from interleaved G.711 input, or every
 * byte when there are fewer than two channels or the channel is out of range. Each taken byte is
 * written as a little-endian 16-bit sample, and the call returns the sample count.
 */
#include "codec/g711_select.h"

#include "codec/pcm_bytes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace codec;

TEST(G711Select, TakesOneChannelOrEveryByte)
{
    const std::vector<uint8_t> in = {0x00, 0x80, 0x10, 0x90, 0x20};
    struct Row {
        G711Law law;
        int channels;
        int channel;
        std::vector<uint8_t> taken;
    };
    // With 2 channels, channel 0 takes indexes 0, 2 and 4 and channel 1 takes 1 and 3. With 3
    // channels, channel 2 takes only index 2. Channel 2 of 2, a single channel and zero channels
    // all take the whole input.
    const Row rows[] = {
        {G711Law::kMuLaw, 2, 0, {0x00, 0x10, 0x20}},
        {G711Law::kMuLaw, 2, 1, {0x80, 0x90}},
        {G711Law::kALaw, 2, 2, {0x00, 0x80, 0x10, 0x90, 0x20}},
        {G711Law::kALaw, 1, 0, {0x00, 0x80, 0x10, 0x90, 0x20}},
        {G711Law::kMuLaw, 3, 2, {0x10}},
        {G711Law::kMuLaw, 0, 0, {0x00, 0x80, 0x10, 0x90, 0x20}},
    };
    for (const Row& r : rows) {
        // The output is sized at exactly two bytes per expected sample.
        std::vector<uint8_t> out(2 * r.taken.size());
        G711Select sel{r.law, r.channels, r.channel};
        ASSERT_EQ(g711_select_decode(sel, in.data(), in.size(), out.data(), out.size()),
                  static_cast<int32_t>(r.taken.size()));
        for (size_t i = 0; i < r.taken.size(); ++i)
            EXPECT_EQ(get_s16le(out.data() + 2 * i), g711_decode(r.law, r.taken[i]));
        if (!r.taken.empty()) {
            // One byte short of the needed output makes the call return -1.
            EXPECT_EQ(g711_select_decode(sel, in.data(), in.size(), out.data(), out.size() - 1), -1);
        }
    }
}
