/*
 * Tests for how CHV_MZR feeds audio and lays out media units. Each test builds a small drive with
 * the fixture's Drive: blocks of Media entries plus a segment header. It opens the drive with
 * open8, steps the track with track_next or track_delv, and reads units through hda_get into a
 * buffer of kMaxUnitBytes. The audio tests read a video unit before calling feed_audio, because
 * each audio lead is measured against the video just read. feed_audio returns a lead in
 * milliseconds, kAudioNone for "try later", or -1 at the end of the recording.
 */
#include <gtest/gtest.h>

#include <vector>

#include "drive/mzr/mzr_reader_fixture.h"

using namespace mzrfix;

namespace {

// Every unit read back from this entry is 64 header bytes plus 2080 - 32 = 2048 payload bytes,
// 2112 bytes in all.
Media audio_at(uint32_t time, uint32_t usec)
{
    Media a;
    a.type = 0x84;
    a.size = 2080;
    a.audio_type = 7;
    a.time = time;
    a.usec = usec;
    return a;
}

}  // namespace

TEST(MzrAudio, FeedKeepsAudioWithinTwoSecondsOfVideo)
{
    Drive d("feed", kOneGib);
    Media v0;
    v0.time = kT0 + 1;
    Media v1 = v0;
    v1.type = 0x82;
    v1.usec = 500000;
    // The video has time kT0 + 1, so the three audio entries lead it by -0.3 s, +0.2 s and +2.5 s.
    // They sit at block indexes 1, 2 and 4, with v1 at index 3.
    d.block(0, 0, kT0 + 1, {v0, audio_at(kT0, 700000), audio_at(kT0 + 1, 200000), v1, audio_at(kT0 + 3, 500000)});
    d.seg_header(0, kT0, kT0 + 3, 1);
    CHV_MZR r;
    ASSERT_EQ(open8(r, d), HDA_OK);
    ASSERT_EQ(r.track_next(), 0x81u);
    std::vector<uint8_t> buf(mzr::kMaxUnitBytes);
    // This video read sets the time that feed_audio measures leads against.
    ASSERT_FALSE(HDA_FAILED(r.hda_get(kGetVideo, buf.data(), 255)));

    // 0.3 s behind: passed over; 0.2 s ahead: taken.
    EXPECT_EQ(int32_t(r.feed_audio(0)), 200);
    // au88m is the block index of the audio unit just taken. Index 1 was skipped because it lies
    // behind the video.
    EXPECT_EQ(r.cursor().au88m, 2);
    uint32_t len = r.hda_get(kGetAudio, buf.data(), 0);
    // 64 + 2080 - 32 = 2112 bytes.
    ASSERT_EQ(len, 64u + 2080 - 32);
    EXPECT_EQ(rd32(&buf[0]), 0x311f42c1u);
    EXPECT_EQ(rd32(&buf[8]), len);
    EXPECT_EQ(buf[19], 0x84);
    EXPECT_EQ(rd32(&buf[20]), pts_sec(kT0 + 1));
    EXPECT_NEAR(double(rd32(&buf[24])), 200000.0, 20.0);
    EXPECT_EQ(rd32(&buf[28]), 2080u - 32);

    // 2.5 s ahead: the cursor stays one before that unit, try later.
    EXPECT_EQ(int32_t(r.feed_audio(0)), kAudioNone);
    // The +2.5 s unit sits at index 4, so the cursor rests on index 3 and that unit is still fed
    // on a later call.
    EXPECT_EQ(r.cursor().au88m, 3);
}

// A unit recorded at the video's own time has a lead of 0: it is held and
// handed out like any other, not mistaken for "later".
TEST(MzrAudio, AudioAtTheVideoTimeIsHeld)
{
    Drive d("lead0", kOneGib);
    Media v0;
    v0.time = kT0 + 1;
    v0.usec = 250000;
    d.block(0, 0, kT0 + 1, {v0, audio_at(kT0 + 1, 250000), audio_at(kT0 + 1, 500000)});
    d.seg_header(0, kT0 + 1, kT0 + 1, 1);
    CHV_MZR r;
    ASSERT_EQ(open8(r, d), HDA_OK);
    ASSERT_EQ(r.track_next(), 0x81u);
    std::vector<uint8_t> buf(mzr::kMaxUnitBytes);
    ASSERT_FALSE(HDA_FAILED(r.hda_get(kGetVideo, buf.data(), 255)));
    // A lead of 0 comes back as 0, which is a value distinct from kAudioNone.
    EXPECT_EQ(int32_t(r.feed_audio(0)), 0);
    ASSERT_EQ(r.hda_get(kGetAudio, buf.data(), 0), 64u + 2080 - 32);
    EXPECT_EQ(rd32(&buf[24]) / 1000, 250u);
    // The second unit is at kT0 + 1.5 s and the video at kT0 + 1.25 s, so the lead is 250 ms.
    EXPECT_NEAR(int32_t(r.feed_audio(0)), 250, 1);
    ASSERT_EQ(r.hda_get(kGetAudio, buf.data(), 0), 64u + 2080 - 32);
    EXPECT_EQ(rd32(&buf[24]) / 1000, 500u);
}

TEST(MzrAudio, NoAudioAtTheEndOfTheRecording)
{
    Drive d("noaudio", kOneGib);
    d.segment(0, 1, kT0, 4);
    CHV_MZR r;
    ASSERT_EQ(open8(r, d), HDA_OK);
    ASSERT_EQ(r.track_next(), 0x81u);
    // The active block is the latest: past its end there is nothing more.
    EXPECT_EQ(int32_t(r.feed_audio(0)), -1);
    std::vector<uint8_t> buf(mzr::kMaxUnitBytes);
    EXPECT_EQ(r.hda_get(kGetAudio, buf.data(), 0), HDA_E_FAIL);  // nothing fed yet
}

TEST(MzrMedia, VideoFrameHeaderAndPayload)
{
    // Each row gives the frame's trailer and flavour, the expected first four bytes of the unit
    // (nullptr means the plain magic word), and the bytes the trailer adds after the payload.
    struct Row {
        const char* trailer;
        uint8_t flavour;
        const char* tag;
        uint32_t extra;
    } rows[] = {
        {nullptr, 0, nullptr, 0},
        {"0ATM", 3, "HCTD", 32},
        {"0ATM", 5, "VGKH", 144},
        {"LIAR", 0, "LIAR", 0},
    };
    for (const Row& row : rows) {
        Drive d("frame", kOneGib);
        Media v;
        v.vol = true;
        v.size = 500;
        v.usec = 250000;
        v.trailer = row.trailer;
        v.flavour = row.flavour;
        d.block(0, 0, kT0, {v});
        d.seg_header(0, kT0, kT0, 1);
        CHV_MZR r;
        ASSERT_EQ(open8(r, d), HDA_OK);
        ASSERT_EQ(r.hda_set(kSetOption, 5, 0), HDA_OK);
        ASSERT_EQ(r.track_delv(nullptr), 0x81u);
        std::vector<uint8_t> buf(mzr::kMaxUnitBytes);
        uint32_t len = r.hda_get(kGetVideo, buf.data(), 255);
        // For example, the third row gives 64 + 468 + 144 = 676 bytes.
        ASSERT_EQ(len, 64 + 500 - 32 + row.extra);
        if (row.tag)
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), 4), row.tag);
        else
            EXPECT_EQ(rd32(&buf[0]), 0x311f42c1u);
        EXPECT_EQ(rd32(&buf[4]), kT0);
        EXPECT_EQ(rd32(&buf[8]), len);
        EXPECT_EQ(buf[16], 5);
        EXPECT_EQ(buf[17], 2);
        EXPECT_EQ(buf[18], 0);
        EXPECT_EQ(buf[19], 0x81);
        EXPECT_EQ(rd32(&buf[20]), pts_sec(kT0));
        EXPECT_NEAR(double(rd32(&buf[24])), 250000.0, 20.0);  // microseconds
        EXPECT_EQ(rd32(&buf[28]), 500u - 32);
        EXPECT_EQ(rd32(&buf[32]), 0x1000u);  // the record header words
        EXPECT_EQ(rd32(&buf[40]), 0x3000u);
        EXPECT_EQ(buf[64], 0x00);  // the video object start code
        EXPECT_EQ(buf[67], 0x00);
        EXPECT_EQ(buf[71], 0x20);
        if (row.extra) {
            // The payload takes 468 bytes starting at offset 64, so 64 + 468 is the first trailer
            // byte. The unit's last byte holds the trailer's length.
            EXPECT_EQ(buf[64 + 468], 1);  // trailer byte 9 on
            EXPECT_EQ(buf[len - 1], row.extra);
        }
    }
}

// A record that starts before the block's index runs on in the spill past
// the 1 MB mark; it must read as one piece, trailer included.
TEST(MzrMedia, FrameRunningIntoTheSpillReadsWhole)
{
    Drive d("spill", kOneGib);
    // 2008 sectors of 512 bytes is 1,028,096 bytes.
    const int64_t idx_off = 2008 * 512;
    Media i;
    i.vol = true;
    i.size = 500;
    i.trailer = "0ATM";
    i.flavour = 5;
    Media p = i;
    p.vol = false;
    p.type = 0x82;
    p.size = 5000;
    // The record starts 1000 bytes before idx_off, so its 5000 bytes run 4000 bytes past that
    // offset.
    p.offset = idx_off - 1000;
    d.block(0, 0, kT0, {i, p});
    d.seg_header(0, kT0, kT0, 1);
    CHV_MZR r;
    ASSERT_EQ(open8(r, d), HDA_OK);
    ASSERT_EQ(r.track_next(), 0x81u);
    ASSERT_EQ(r.track_next(), 0x82u);
    std::vector<uint8_t> buf(mzr::kMaxUnitBytes);
    uint32_t len = r.hda_get(kGetVideo, buf.data(), 255);
    // 64 + 4968 + 144 = 5176 bytes.
    ASSERT_EQ(len, 64 + 5000 - 32 + 144u);
    EXPECT_EQ(buf[64 + 5000 - 33], 0xEE);  // the payload's last byte
    EXPECT_EQ(buf[64 + 5000 - 32], 1);     // trailer byte 9 on
    EXPECT_EQ(buf[len - 1], 144);
}

TEST(MzrMedia, StreamInfoAndCodes)
{
    // This reader is never opened, so only argument checks and fixed answers are exercised.
    CHV_MZR r;
    uint8_t buf[64] = {};
    EXPECT_EQ(r.hda_get(kGetStreamInfo, buf, 7), 4u);
    EXPECT_EQ(rd32(buf), 0x12345678u);
    EXPECT_EQ(buf[18], 7);
    EXPECT_EQ(buf[19], 0x82);
    // With a null buffer, stream info fails while a video request still returns HDA_OK.
    EXPECT_EQ(r.hda_get(kGetStreamInfo, nullptr, 7), HDA_E_FAIL);
    EXPECT_EQ(r.hda_get(kGetVideo, nullptr, 255), HDA_OK);
    EXPECT_EQ(r.hda_get(7, buf, 0), HDA_E_ARG);
    EXPECT_EQ(r.hda_set(15, 0, 0), HDA_E_ARG);
    EXPECT_EQ(r.hda_set(kSetSpeed, -1, 1), HDA_E_ARG);
    EXPECT_EQ(r.hda_set(kSetAudioFollow, 2, 0), HDA_E_ARG);
    EXPECT_EQ(r.hda_set(kSetGetFps, 0, 0), HDA_E_FAIL);
    EXPECT_EQ(r.hda_set(kSetArchiveChannel, 0, 0), HDA_E_FAIL);
    EXPECT_EQ(r.evm_control(kEvmRange, 0, 0), HDA_E_NOTIMPL);
    EXPECT_EQ(r.export_segment(buf), HDA_OK);
    EXPECT_EQ(rd32(buf), 1239186066u);
    EXPECT_EQ(rd32(buf + 12), 1239187557u);
    EXPECT_EQ(r.track_next(), HDA_E_NOVIDEO);  // before track_init
}

TEST(MzrMedia, FpsCountsFramesOfTheLastWholeSecond)
{
    Drive d("fps", kOneGib);
    d.segment(0, 2, kT0, 16);  // 2 frames a second
    CHV_MZR r;
    ASSERT_EQ(open8(r, d), HDA_OK);
    std::vector<uint8_t> buf(mzr::kMaxUnitBytes);
    // Six frames at two a second span three seconds, which leaves at least one whole second to
    // count.
    for (int i = 0; i < 6; ++i) {
        ASSERT_FALSE(HDA_FAILED(r.track_next()));
        r.hda_get(kGetVideo, buf.data(), 255);
    }
    uint32_t fps = 0;
    // kSetGetFps takes the address of its output as its first value.
    ASSERT_EQ(r.hda_set(kSetGetFps, reinterpret_cast<intptr_t>(&fps), 0), HDA_OK);
    EXPECT_EQ(fps, 2u);
}
