#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "drive/mzr/mzr_reader_fixture.h"
#include "support/read_gate.h"

using namespace mzrfix;

namespace {

struct Step {
    uint32_t seg, blk;
    int32_t media;
    uint32_t time;
    bool operator==(const Step& o) const { return seg == o.seg && blk == o.blk && media == o.media; }
};

std::vector<Step> walk(CHV_MZR& r, int n)
{
    std::vector<Step> out;
    for (int i = 0; i < n; ++i) {
        uint32_t code = r.track_next();
        EXPECT_FALSE(HDA_FAILED(code));
        if (HDA_FAILED(code))
            break;
        CHV_MZR::Cursor c = r.cursor();
        out.push_back({c.seg, c.blk, c.media, r.hda_info(kInfoTrkTime)});
    }
    return out;
}

// A file disk whose block reads pass a gate, and which counts the reads in
// progress.
class GatedDisk : public ForwardingDisk {
public:
    using ForwardingDisk::ForwardingDisk;
    bool read(uint8_t* buf, uint32_t sector, uint32_t count) override
    {
        ++in_flight;
        if (count >= mzr::kBlockSectors)
            gate.pass();
        const bool ok = ForwardingDisk::read(buf, sector, count);
        --in_flight;
        return ok;
    }

    test_support::ReadGate gate;
    std::atomic<int> in_flight{0};
};

}  // namespace

// Preloads run on the reader's worker; thread_wait (a close, a new open, the
// destructor) lets a load in progress finish and joins the worker, so no read
// reaches the disk after it; the next preload starts a worker again.
TEST(MzrTrack, ClosingJoinsThePreloadWorkerAndPlaybackGoesOnAfterwards)
{
    Drive d("gated", kOneGib);
    d.segment(0, 4, kT0, 6);
    d.flush_dev();
    int err = 0;
    auto gated = std::make_unique<GatedDisk>(mzr::open_file_disk(d.path(), false, &err));
    GatedDisk* disk = gated.get();
    CHV_MZR r;
    ASSERT_EQ(r.open_disk(std::move(gated), 0, kTypeMzrDrive, d.total_), HDA_OK);
    ASSERT_EQ(r.track_init(), HDA_OK);

    // Into block 1: the switch posts the load of block 2, which waits.
    disk->gate.set_open(false);
    std::vector<Step> first = walk(r, 7);
    ASSERT_EQ(first.back(), (Step{0, 1, 0, 0}));
    disk->gate.wait_for_waiter();
    std::thread closer([&] { r.thread_wait(); });
    disk->gate.set_open(true);
    closer.join();
    EXPECT_EQ(disk->in_flight, 0);

    // The rest of block 1, then blocks 2 and 3 with new preloads.
    std::vector<Step> rest = walk(r, 17);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(rest[i], (Step{0, uint32_t((i + 7) / 6), (i + 7) % 6, 0})) << i;
}

TEST(MzrTrack, ForwardAndBackwardWalkEachBlock)
{
    Drive d("walk", kOneGib);
    d.segment(0, 3, kT0, 6);
    CHV_MZR r;
    ASSERT_EQ(open8(r, d), HDA_OK);
    EXPECT_EQ(r.hda_info(kInfoTs), kT0);
    EXPECT_EQ(r.hda_info(kInfoTe), kT0 + 8);
    EXPECT_EQ(r.seg_num(), 1u);  // written once: reduced to the last used segment + 1

    std::vector<Step> fwd = walk(r, 18);
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(fwd[i], (Step{0, uint32_t(i / 6), i % 6, 0})) << i;

    ASSERT_EQ(r.hda_set(kSetSpeed, 1, uint32_t(-1)), HDA_OK);
    ASSERT_FALSE(HDA_FAILED(r.hda_set(kSetTimeEnd, 0, 0)));
    std::vector<Step> back = walk(r, 18);
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(back[i], (Step{0, uint32_t(2 - i / 6), 5 - i % 6, 0})) << i;
}

TEST(MzrTrack, FastPlayShowsEverySecondIFrame)
{
    Drive d("speed8", kOneGib);
    d.segment(0, 2, kT0, 40, 2);  // two channels, an I-frame every 4th frame each
    CHV_MZR r;
    ASSERT_EQ(open8(r, d), HDA_OK);
    ASSERT_EQ(r.hda_set(kSetSpeed, 8, 1), HDA_OK);
    std::vector<uint32_t> per_ch[2];
    for (int i = 0; i < 12; ++i) {
        uint32_t code = r.track_delv(nullptr);
        ASSERT_FALSE(HDA_FAILED(code));
        per_ch[(code >> 8) & 1].push_back(code & 0xFF);
    }
    for (auto& v : per_ch) {
        ASSERT_GE(v.size(), 4u);
        for (size_t i = 0; i < v.size(); ++i)
            EXPECT_EQ(v[i], i % 2 == 0 ? 0x81u : 0x83u) << i;
    }
    // Reverse at normal speed: I-frames only.
    ASSERT_EQ(r.hda_set(kSetSpeed, 1, uint32_t(-1)), HDA_OK);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(r.track_delv(nullptr) & 0xFF, 0x81u);
}

TEST(MzrTrack, ChannelMaskAgesOut)
{
    Drive d("mask", kOneGib);
    std::vector<Media> m;
    for (int i = 0; i < 60; ++i) {  // three channels take turns
        Media f;
        f.ch = uint8_t(i % 3);
        m.push_back(f);
    }
    for (int i = 0; i < 200; ++i) {  // then channel 0 alone
        Media f;
        f.time = kT0 + 1 + uint32_t(i / 8);
        m.push_back(f);
    }
    d.block(0, 0, kT0, m, 260);
    d.seg_header(0, kT0, kT0 + 30, 1);
    CHV_MZR r;
    ASSERT_EQ(open8(r, d), HDA_OK);
    uint32_t mask = 0;
    for (int i = 0; i < 60; ++i)
        r.track_delv(&mask);
    EXPECT_EQ(mask, 0x7u);
    int frames_until_gone = 0;
    while (mask & 0x6) {
        r.track_delv(&mask);
        ASSERT_LT(++frames_until_gone, 200);
    }
    // With three channels seen, a channel's counter is set to 3 * 32 + 2
    // and every I-frame of any channel takes one count.
    EXPECT_GE(frames_until_gone, 3 * 32 + 2 - 3);
    EXPECT_LE(frames_until_gone, 3 * 32 + 2);
    EXPECT_EQ(mask, 0x1u);
}

TEST(MzrTrack, CorruptEntriesAreSkipped)
{
    Drive d("corrupt", kOneGib);
    std::vector<Media> m = d.frames(kT0, 6);
    m[1].time = 978516996;  // one second below the valid mark
    m[2].offset = 1040000;  // record runs past the loaded data
    m[2].size = 204000;
    m[3].ch = 16;
    m[4].magic = 0;
    d.block(0, 0, kT0, m);
    std::vector<Media> big = d.frames(kT0 + 3, 4);
    d.block(0, 1, kT0 + 3, big, 600);  // entry count above 512: not a valid block
    d.block(0, 2, kT0 + 5, d.frames(kT0 + 5, 2));
    d.seg_header(0, kT0, kT0 + 6, 3);
    CHV_MZR r;
    ASSERT_EQ(open8(r, d), HDA_OK);
    std::vector<Step> s = walk(r, 4);
    EXPECT_EQ(s[0], (Step{0, 0, 0, 0}));
    EXPECT_EQ(s[1], (Step{0, 0, 5, 0}));
    EXPECT_EQ(s[2], (Step{0, 2, 0, 0}));
    EXPECT_EQ(s[3], (Step{0, 2, 1, 0}));
}

TEST(MzrTrack, RingWithoutUsableEntryEndsPlayback)
{
    Drive d("unusable", kOneGib);
    std::vector<Media> m = d.frames(kT0, 4);
    for (Media& f : m)
        f.ch = 20;
    d.block(0, 0, kT0, m);
    d.block(0, 1, kT0, m);
    d.seg_header(0, kT0, kT0 + 2, 2);
    CHV_MZR r;
    ASSERT_EQ(open8(r, d), HDA_OK);
    EXPECT_EQ(r.track_next(), HDA_END_OF_DATA);
    EXPECT_EQ(r.track_delv(nullptr), HDA_END_OF_DATA);
}

// The recorder overtook its oldest data inside segment 2: blocks 0-3 are
// the newest, blocks 4-7 the oldest on the drive.
TEST(MzrTrack, RingWrappedInsideOneSegmentPlaysInRingOrder)
{
    Drive d("wrapin", kOneGib);
    uint32_t t = kT0;
    t = d.blocks(2, 4, 4, t);  // oldest: segment 2, blocks 4-7
    t = d.segment(3, 8, t);
    t = d.segment(4, 8, t);
    t = d.segment(0, 8, t);
    t = d.segment(1, 8, t);
    uint32_t t_new = t;
    t = d.blocks(2, 0, 4, t);  // newest: segment 2, blocks 0-3
    d.seg_header(2, t_new, t - 1, 8);
    d.dev_word(5, 2);  // the segment being written
    CHV_MZR r;
    ASSERT_EQ(open8(r, d), HDA_OK);
    EXPECT_EQ(r.hda_info(kInfoTs), kT0);
    EXPECT_EQ(r.hda_info(kInfoTe), t - 1);
    EXPECT_EQ(r.dev_word(mzr::kDevOldestSeg), 2u);
    EXPECT_EQ(r.dev_word(mzr::kDevOldestBlk), 4u);
    EXPECT_EQ(r.dev_word(mzr::kDevLatestBlk), 3u);

    std::vector<Step> s = walk(r, 8 * 40);
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    for (size_t i = 0; i < s.size(); ++i) {
        if (i > 0) {
            ASSERT_GE(s[i].time, s[i - 1].time) << i;
        }
        if (blocks.empty() || blocks.back() != std::make_pair(s[i].seg, s[i].blk))
            blocks.push_back({s[i].seg, s[i].blk});
    }
    ASSERT_EQ(blocks.size(), 40u);
    EXPECT_EQ(blocks.front(), std::make_pair(2u, 4u));
    EXPECT_EQ(blocks[4], std::make_pair(3u, 0u));
    EXPECT_EQ(blocks[35], std::make_pair(1u, 7u));
    EXPECT_EQ(blocks[36], std::make_pair(2u, 0u));
    EXPECT_EQ(blocks.back(), std::make_pair(2u, 3u));
    // The latest entry ends the recording: the walk does not go on round
    // the ring to the oldest block.
    EXPECT_EQ(r.track_next(), HDA_END_OF_DATA);
    EXPECT_EQ(r.cursor().blk, 3u);
}

TEST(MzrTrack, WrappedRingPlaysFromTheOldestSegment)
{
    Drive d("wrapseg", kOneGib);
    const uint32_t t = d.wrapped_ring(5, 3, kT0);
    CHV_MZR r;
    ASSERT_EQ(open8(r, d), HDA_OK);
    EXPECT_EQ(r.dev_word(mzr::kDevOldestSeg), 5u);
    EXPECT_EQ(r.dev_word(mzr::kDevLatestSeg), 2u);
    EXPECT_EQ(r.seg_num(), d.seg_num);
    std::vector<Step> s = walk(r, 4 * 2 * (d.seg_num - 1 - 5 + 3));
    EXPECT_EQ(s.front().seg, 5u);
    EXPECT_EQ(s.back().seg, 2u);
    EXPECT_EQ(s.back().time, t - 1);
}

// Past the latest entry the track ends and stays ended; it neither goes
// round the ring nor walks on. A turn walks back from the last entry, and
// before the oldest entry the start of the recording ends it the same way.
TEST(MzrTrack, EndStaysUntilATurnOrASeek)
{
    Drive d("end", kOneGib);
    d.segment(0, 3, kT0, 6);
    CHV_MZR r;
    ASSERT_EQ(open8(r, d), HDA_OK);
    ASSERT_EQ(walk(r, 18).back(), (Step{0, 2, 5, 0}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.track_next(), HDA_END_OF_DATA);
        EXPECT_EQ(r.track_delv(nullptr), HDA_END_OF_DATA);
    }
    EXPECT_EQ(r.cursor().blk, 2u);
    ASSERT_EQ(r.hda_set(kSetSpeed, 1, uint32_t(-1)), HDA_OK);
    std::vector<Step> back = walk(r, 17);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(back[i], (Step{0, uint32_t((16 - i) / 6), (16 - i) % 6, 0})) << i;
    EXPECT_EQ(r.track_next(), HDA_END_OF_DATA);
    EXPECT_EQ(r.track_next(), HDA_END_OF_DATA);
    ASSERT_EQ(r.hda_set(kSetSpeed, 1, 1), HDA_OK);
    ASSERT_FALSE(HDA_FAILED(r.hda_set(kSetTime, kT0 + 4, 0)));
    EXPECT_FALSE(HDA_FAILED(r.track_next()));
    EXPECT_GE(r.hda_info(kInfoTrkTime), kT0 + 4);
}
