// The archive feed of one channel (arv_channel, archive_va) on hand-built
// drives: where it starts, what it hands out with audio, where it ends.
#include <gtest/gtest.h>

#include <vector>

#include "drive/zuz/zuz_reader_fixture.h"

using zuzfx::Drive;
using zuzfx::make_block;
using zuzfx::open_image;

namespace {

// Little-endian load; p[3] is cast to uint32_t before the shift so that byte values of 0x80 or
// more do not shift into the sign bit of int.
uint32_t u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Channel 0: 2000-2007 in two blocks, a frame every 250 ms with 100 bytes
// of audio, an I-frame each second. Channel 1: the same without audio.
Drive feed_drive()
{
    Drive d;  // T264: audio code 17
    d.blocks = {make_block(0, 2000, 4, 250, 4, 1, 100), make_block(1, 2000, 4), make_block(0, 2004, 4, 250, 4, 1, 100),
                make_block(1, 2004, 4)};
    return d;
}

// One delivered unit: its second, its millisecond within that second, the code archive_va
// returned, and the audio byte count, which is 0 when the code lacks bit 0x10.
struct Unit {
    uint32_t sec, ms, code, audio;
};

// The 1000-call limit stops a feed that never ends instead of hanging the test; 0xFFFFFFFF from
// archive_va marks the end. The word at 24 divided by 10000 gives milliseconds, so the 250 ms
// steps compare directly.
std::vector<Unit> feed(CHV_ZUZ& r, uint8_t channel)
{
    std::vector<Unit> out;
    std::vector<uint8_t> rec(64 * 1024);
    for (int i = 0; i < 1000; ++i) {
        const uint32_t code = r.archive_va();
        if (code == 0xFFFFFFFFu)
            break;
        r.hda_get(kGetArchiveVideo, rec.data(), channel);
        Unit u{u32(&rec[20]), u32(&rec[24]) / 10000, code, 0};
        if (code & 0x10)
            u.audio = r.hda_get(kGetArchiveAudio, rec.data(), channel);
        out.push_back(u);
    }
    return out;
}

// Every feed test starts from the same drive: opened, tracked, audio-follow set and the archive
// window given by begin and end in seconds.
void prepare(CHV_ZUZ& r, uint32_t begin, uint32_t end)
{
    ASSERT_EQ(open_image(r, feed_drive().image()), HDA_OK);
    ASSERT_EQ(r.track_init(), HDA_OK);
    ASSERT_EQ(r.hda_set(kSetAudioFollow, 0, 0), HDA_OK);
    ASSERT_EQ(r.hda_set(kSetArchiveBegin, 0, begin), HDA_OK);
    ASSERT_EQ(r.hda_set(kSetArchiveEnd, 0, end), HDA_OK);
}

}  // namespace

// Begin 2001 falls on an I-frame, and end 2005 runs through 2005.750: 5 seconds * 4 frames = 20
// units. Each fourth unit is an I-frame (0x91), and every unit carries the 0x10 audio bit and 100
// bytes. kSetArchiveChannel writes channel 0's audio code into audio.
TEST(ZuzArchiveFeed, FramesWithTheirAudioFromTheBeginIFrameToTheEnd)
{
    CHV_ZUZ r;
    prepare(r, 2001, 2005);
    uint8_t audio = 0xEE;
    ASSERT_EQ(r.hda_set(kSetArchiveChannel, reinterpret_cast<intptr_t>(&audio), 0), HDA_OK);
    EXPECT_EQ(audio, 17);
    EXPECT_EQ(r.hda_info(kInfoAudCh), 0u);
    const std::vector<Unit> units = feed(r, 0);
    ASSERT_EQ(units.size(), 20u);  // 2001.000 to 2005.750
    for (size_t k = 0; k < units.size(); ++k) {
        EXPECT_EQ(units[k].sec * 1000 + units[k].ms, 2001000 + 250 * k) << k;
        EXPECT_EQ(units[k].code, k % 4 == 0 ? 0x91u : 0x92u) << k;
        EXPECT_EQ(units[k].audio, 100u) << k;
    }
    EXPECT_EQ(r.archive_va(), 0xFFFFFFFFu) << "the end stays the end";
}

// The end lies past the recording, so the feed stops after channel 1's last frame at 2007.750, 6
// seconds * 4 = 24 units, instead of wrapping round. Its codes lack the 0x10 bit because channel 1
// has no audio, and kSetArchiveChannel writes 0 for it.
TEST(ZuzArchiveFeed, EndsWithTheChannelsListInsteadOfWrapping)
{
    CHV_ZUZ r;
    prepare(r, 2002, 0xFFFFFFF0u);
    uint8_t audio = 0xEE;
    ASSERT_EQ(r.hda_set(kSetArchiveChannel, reinterpret_cast<intptr_t>(&audio), 1), HDA_OK);
    EXPECT_EQ(audio, 0);
    const std::vector<Unit> units = feed(r, 1);
    ASSERT_EQ(units.size(), 24u);  // 2002.000 to 2007.750
    EXPECT_EQ(units.front().code, 0x81u);
    EXPECT_EQ(units.back().sec * 1000 + units.back().ms, 2007750u);
}

// A null pointer fails, channel 5 has no recording (HDA_E_NOVIDEO) and 16 is out of range
// (HDA_E_ARG). kSetArchiveBegin with a pointer writes the current track time to it, and
// kInfoArvBegin reports the same value.
TEST(ZuzArchiveFeed, Arguments)
{
    CHV_ZUZ r;
    prepare(r, 2001, 2005);
    uint8_t audio = 0;
    EXPECT_EQ(r.hda_set(kSetArchiveChannel, 0, 0), HDA_E_FAIL);
    EXPECT_EQ(r.hda_set(kSetArchiveChannel, reinterpret_cast<intptr_t>(&audio), 5), HDA_E_NOVIDEO);
    EXPECT_EQ(r.hda_set(kSetArchiveChannel, reinterpret_cast<intptr_t>(&audio), 16), HDA_E_ARG);
    uint32_t mark = 0;
    EXPECT_EQ(r.hda_set(kSetArchiveBegin, reinterpret_cast<intptr_t>(&mark), 0), HDA_OK);
    EXPECT_EQ(mark, r.hda_info(kInfoTrkTime));
    EXPECT_EQ(r.hda_info(kInfoArvBegin), mark);
}
