// The MPEG-4 stream of the synthetic picture decodes with libavcodec, also
// with the I-frames' own layer headers replaced by the fixed 30-byte header
// the player puts in front of headerless I-frames.
#include <gtest/gtest.h>

#include "tests/tools/mpeg4_decoder.h"
#include "tools/dvrgen/picture.h"
#include "tools/dvrgen/video_encoder.h"

using namespace dvrgen;

namespace {

struct SizeCase {
    int width, height;
};

class VideoSizes : public ::testing::TestWithParam<SizeCase> {};

// Encodes two GOPs of channel 6 and decodes them, the I-frames cut at their
// picture and behind the fixed header when `fixed_header`.
void encode_and_decode(int w, int h, bool fixed_header)
{
    const int channel = 6;
    VideoEncoder enc;
    ASSERT_EQ(enc.open(w, h, 6), 0);
    Picture pic;
    pic.resize(w, h);
    Mpeg4Decoder dec;
    for (int i = 0; i < 20; ++i) {
        uint32_t ms = uint32_t(i) * 100;
        draw_picture(pic, channel, 1797069600 + ms / 1000, ms % 1000);
        std::vector<uint8_t> unit;
        bool intra = i % 10 == 0;
        ASSERT_EQ(enc.encode(pic, int64_t(ms) * 30, intra, &unit), 0);
        if (intra && fixed_header) {
            size_t vop = vop_start(unit.data(), unit.size());
            ASSERT_LT(vop, unit.size());
            std::vector<uint8_t> with(30);
            make_fixed_vol_header(w, h, with.data());
            with.insert(with.end(), unit.begin() + ptrdiff_t(vop), unit.end());
            unit = with;
        }
        ASSERT_TRUE(dec.decode(unit)) << "frame " << i;
        ASSERT_EQ(dec.width(), w);
        ASSERT_EQ(dec.height(), h);
        EXPECT_EQ(dec.interlaced(), h >= 480) << "frame " << i;
        int cx, cy;
        channel_block_centre(w, h, &cx, &cy);
        EXPECT_NEAR(dec.mean_luma(cx, cy, 2), channel_luma(channel), 6) << "frame " << i;
        EXPECT_NEAR(dec.mean_luma(4, h - 5, 2), kBackgroundLuma, 6);
    }
}

TEST_P(VideoSizes, OwnHeadersDecode) { encode_and_decode(GetParam().width, GetParam().height, false); }

TEST_P(VideoSizes, FixedHeaderInFrontOfTheCutIFrameDecodes)
{
    encode_and_decode(GetParam().width, GetParam().height, true);
}

INSTANTIATE_TEST_SUITE_P(AllSizes, VideoSizes,
                         ::testing::Values(SizeCase{352, 288}, SizeCase{704, 240}, SizeCase{704, 480},
                                           SizeCase{704, 576}));

TEST(FixedHeader, SizeBytesFollowTheRule)
{
    uint8_t h[30];
    make_fixed_vol_header(704, 480, h);
    EXPECT_EQ(h[23], 10);
    EXPECT_EQ(h[24], 704 >> 4);
    EXPECT_EQ(h[25], uint8_t(8 + (704 << 4)));
    EXPECT_EQ(h[26], 480 >> 2);
    EXPECT_EQ(h[27], uint8_t((480 << 6) + 0x38));
    make_fixed_vol_header(352, 288, h);
    EXPECT_EQ(h[27], uint8_t((288 << 6) + 0x28));
}

TEST(Picture, ShowsChannelAndTime)
{
    char when[20];
    format_device_time(1797069605, when);
    EXPECT_STREQ(when, "2026-12-12 10:00:05");
    Picture pic;
    pic.resize(352, 288);
    draw_picture(pic, 15, 1797069605, 0);
    int cx, cy;
    channel_block_centre(352, 288, &cx, &cy);
    EXPECT_EQ(pic.y[size_t(cy) * 352 + cx], channel_luma(15));
    // The top bar of the "C" of "CH" at (24, 24).
    EXPECT_EQ(pic.y[26 * 352 + 30], kTextLuma);
}

}  // namespace
