#include <gtest/gtest.h>

#include <cstring>

#include "drive/zuz/zuz_reader_fixture.h"

using zuzfx::Drive;
using zuzfx::make_block;
using zuzfx::open_image;
using zuzfx::play;

namespace {

uint32_t u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void init(CHV_ZUZ& r, const Drive& d)
{
    ASSERT_EQ(open_image(r, d.image()), HDA_OK);
    ASSERT_EQ(r.track_init(), HDA_OK);
}

}  // namespace

TEST(ZuzMedia, VideoRecord)
{
    Drive d;
    d.product = 1;  // "M2VD": 64 private bytes before the video
    d.blocks.push_back(make_block(2, 700, 3));
    d.blocks[0].frames[4].meta_len = 40;  // 701.000
    CHV_ZUZ r;
    init(r, d);
    // The recording's first second plays too: four frames before 701.000.
    for (int i = 0; i < 4; ++i) {
        ASSERT_FALSE(HDA_FAILED(r.track_delv(nullptr)));
        r.hda_get(kGetVideo, nullptr, 255);
    }
    ASSERT_EQ(r.track_delv(nullptr), 2u * 256 + 0x81);
    EXPECT_EQ(r.hda_info(kInfoMeta), 40u);
    std::vector<uint8_t> rec(4096, 0xCC);
    ASSERT_EQ(r.hda_get(kGetVideo, rec.data(), 255), 40u + 585);
    EXPECT_EQ(u32(&rec[0]), 0x4456324Du);  // "M2VD"
    EXPECT_EQ(u32(&rec[4]), 701u);
    EXPECT_EQ(u32(&rec[8]), 80u);   // video and meta
    EXPECT_EQ(u32(&rec[28]), 40u);  // video alone
    EXPECT_EQ(u16(&rec[12]), 704);
    EXPECT_EQ(u16(&rec[14]), 480);
    EXPECT_EQ(rec[18], 2);
    EXPECT_EQ(rec[19], 0x81);
    EXPECT_EQ(u32(&rec[20]), 701u);
    EXPECT_EQ(u32(&rec[24]), 0u);
    EXPECT_EQ(rec[32], 2);  // the frame trailer starts with the camera
    EXPECT_EQ(rec[64], zuzfx::video_mark(2, 701, 0));
    EXPECT_EQ(rec[64 + 40], 0x3E);
    EXPECT_EQ(r.hda_info(kInfoMeta), 0u);

    // Work-area block: trailer slots of channels 0-3, then the meta copy.
    std::vector<uint8_t> area(512);
    ASSERT_EQ(r.hda_get(kGetTrailerBlock, area.data(), 0), 512u);
    EXPECT_EQ(area[2 * 32], 2);
    EXPECT_EQ(area[128], 0x3E);

    ASSERT_EQ(r.hda_get(kGetStreamInfo, rec.data(), 7), 4u);
    EXPECT_EQ(u32(&rec[0]), 0x12345678u);
    EXPECT_EQ(rec[18], 7);
    EXPECT_EQ(r.hda_get(kGetStreamInfo, nullptr, 7), HDA_E_FAIL);
    EXPECT_EQ(r.hda_get(9, rec.data(), 0), HDA_E_ARG);
}

TEST(ZuzMedia, AudioGathering)
{
    struct Case {
        const char* what;
        uint32_t product, sub;
        uint32_t alen;        // audio bytes per frame
        uint32_t bad_alen;    // audio bytes of the frame at 1001.750 (0: as the others)
        int32_t first_feed;   // kAudioNone or the lead
        uint32_t first_size;  // bytes the first read_audio returns
        uint16_t code;
    };
    const Case cases[] = {
        {"T264 gathers 1008 bytes or more", 2, 0, 100, 0, 250, 1100, 17},
        // The second part joins without its 256-byte header: 1000 + 744.
        {"M264 stops before 2048", 1, 2, 1000, 0, 250, 1744, 68},
        {"M264 hands a big part out in place", 1, 2, 2100, 0, 250, 2100, 68},
        {"oversized part dropped", 2, 0, 100, 5000, -1, 0, 17},
    };
    for (const Case& c : cases) {
        Drive d;
        d.bs = 65536;
        d.product = c.product;
        d.sub_product = c.sub;
        d.blocks.push_back(make_block(1, 1000, 6, 250, 4, 1, c.alen));
        if (c.bad_alen)
            d.blocks[0].frames[7].audio_len = c.bad_alen;
        CHV_ZUZ r;
        init(r, d);
        EXPECT_EQ(r.hda_info(kInfoAudio), c.code) << c.what;
        ASSERT_EQ(r.hda_info(kInfoAudioFirst), 1u);
        // Five frames from 1000.000: the track is at 1001.000, a second
        // ahead of the audio, which starts again with the frame after the
        // one shown (not 1.5 s ahead of it).
        play(r, 5);
        EXPECT_EQ(static_cast<int32_t>(r.feed_audio(1)), c.first_feed) << c.what;
        // Nothing of what the buffer held before survives in the header.
        std::vector<uint8_t> rec(20000, 0xCC);
        const uint32_t n = r.hda_get(kGetAudio, rec.data(), 1);
        EXPECT_EQ(n, c.first_size) << c.what;
        if (n == 0) {
            EXPECT_EQ(u32(&rec[0]), 0x12345678u);
            EXPECT_EQ(u32(&rec[28]), 0u);
            // Gathering goes on after the dropped part.
            EXPECT_GT(static_cast<int32_t>(r.feed_audio(1)), 0) << c.what;
            ASSERT_EQ(r.hda_get(kGetAudio, rec.data(), 1), 1100u);
            EXPECT_EQ(u32(&rec[20]), 1002u);
            continue;
        }
        EXPECT_EQ(u32(&rec[4]), 1001u) << c.what;  // the audio's recording time
        EXPECT_EQ(u32(&rec[8]), n);
        EXPECT_EQ(rec[17], 0) << c.what;
        EXPECT_EQ(rec[18], 1);
        EXPECT_EQ(rec[19], c.code);
        EXPECT_EQ(u32(&rec[20]), 1001u);
        EXPECT_EQ(u32(&rec[24]), 250u * 10000);
        if (c.code == 17) {
            EXPECT_EQ(u16(&rec[12]), n / 168);
        }
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_EQ(rec[64 + i], 0xA1) << c.what << " " << i;
        EXPECT_EQ(r.hda_get(kGetAudio, rec.data(), 1), 0u);  // handed out once
    }
}
