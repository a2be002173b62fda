#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "drive/mzr/mzr_reader_fixture.h"

using namespace mzrfix;

namespace {

// Every time a seek may ask for lands on the first recorded entry at or
// after it, in ring order: checked against one lap of plain playback.
void expect_seeks_land_on_next_recorded(CHV_MZR& r, size_t entries)
{
    std::vector<uint32_t> lap;
    for (size_t i = 0; i < entries; ++i) {
        ASSERT_FALSE(HDA_FAILED(r.track_next()));
        lap.push_back(r.hda_info(kInfoTrkTime));
    }
    ASSERT_TRUE(std::is_sorted(lap.begin(), lap.end()));
    uint32_t ts = r.hda_info(kInfoTs), te = r.hda_info(kInfoTe);
    EXPECT_EQ(ts, lap.front());
    EXPECT_EQ(te, lap.back());
    for (uint32_t t = ts; t <= te; ++t) {
        ASSERT_FALSE(HDA_FAILED(r.hda_set(kSetTime, t, 0))) << t;
        ASSERT_FALSE(HDA_FAILED(r.track_next()));
        EXPECT_EQ(r.hda_info(kInfoTrkTime), *std::lower_bound(lap.begin(), lap.end(), t)) << "seek to " << t;
    }
}

}  // namespace

TEST(MzrSearch, RangeEnds)
{
    Drive d("ends", kOneGib);
    uint32_t t = d.segment(0, 4, kT0);
    t = d.segment(1, 4, t);
    CHV_MZR r;
    ASSERT_EQ(open8(r, d), HDA_OK);
    uint32_t ts = r.hda_info(kInfoTs), te = r.hda_info(kInfoTe);
    EXPECT_EQ(r.hda_set(kSetTime, ts - 1, 0), HDA_E_ARG);
    EXPECT_EQ(r.hda_set(kSetTime, te + 1, 0), HDA_E_ARG);
    EXPECT_EQ(r.hda_set(kSetTime, -1, 0), HDA_E_ARG);
    ASSERT_FALSE(HDA_FAILED(r.hda_set(kSetTime, te, 0)));
    ASSERT_FALSE(HDA_FAILED(r.track_next()));
    CHV_MZR::Cursor c = r.cursor();
    EXPECT_EQ(c.seg, 1u);
    EXPECT_EQ(c.blk, 3u);
    EXPECT_EQ(r.hda_info(kInfoTrkTime), te);
    // A time of 2^32 or more is no device second: it must not wrap round
    // to ts and move the track there.
    EXPECT_EQ(r.hda_set(kSetTime, (intptr_t(1) << 32) + ts, 0), HDA_E_ARG);
    EXPECT_EQ(r.hda_info(kInfoTrkTime), te);
    EXPECT_EQ(r.cursor().seg, 1u);
    ASSERT_FALSE(HDA_FAILED(r.hda_set(kSetTime, ts, 0)));
    ASSERT_FALSE(HDA_FAILED(r.track_next()));
    c = r.cursor();
    EXPECT_EQ(c.seg, 0u);
    EXPECT_EQ(c.blk, 0u);
    EXPECT_EQ(c.media, 0);
}

// Gaps of every kind: a blank segment, a segment header whose blocks hold
// no valid index, blocks missing inside a segment, and time gaps.
TEST(MzrSearch, GapsLandOnTheNextRecordedPosition)
{
    Drive d("gaps", kOneGib);
    uint32_t t = d.segment(0, 3, kT0);
    t += 50;
    d.seg_header(2, t, t + 20, 4);  // header only, no valid block
    t += 100;
    t = d.blocks(3, 0, 2, t);
    t += 30;
    t = d.blocks(3, 4, 2, t);  // blocks 2-3 missing
    d.seg_header(3, t - 60, t - 1, 6);
    t += 7;
    t = d.segment(4, 2, t);
    CHV_MZR r;
    ASSERT_EQ(open8(r, d), HDA_OK);
    expect_seeks_land_on_next_recorded(r, 8 * (3 + 4 + 2));
}

// A ring wrapped at a segment boundary, asked for times on both sides of
// the wrap: the segment search must end every time.
TEST(MzrSearch, WrappedRingEveryTime)
{
    Drive d("wrapseek", kOneGib);
    d.wrapped_ring(20, 6, kT0);
    CHV_MZR r;
    ASSERT_EQ(open8(r, d), HDA_OK);
    expect_seeks_land_on_next_recorded(r, 4 * 2 * (d.seg_num - 1 - 20 + 6));
}

TEST(MzrSearch, RingWrappedInsideOneSegment)
{
    Drive d("wrapinseek", kOneGib);
    uint32_t t = d.blocks(2, 5, 3, kT0);  // oldest
    t = d.segment(3, 4, t);
    t = d.segment(0, 4, t);
    t = d.segment(1, 4, t);
    uint32_t t_new = t;
    t = d.blocks(2, 0, 5, t);  // newest
    d.seg_header(2, t_new, t - 1, 8);
    d.dev_word(5, 2);
    CHV_MZR r;
    ASSERT_EQ(open8(r, d), HDA_OK);
    expect_seeks_land_on_next_recorded(r, 8 * (3 + 12 + 5));
}

TEST(MzrSearch, SeekKeepsDirection)
{
    Drive d("seekdir", kOneGib);
    d.segment(0, 3, kT0);
    CHV_MZR r;
    ASSERT_EQ(open8(r, d), HDA_OK);
    ASSERT_EQ(r.hda_set(kSetSpeed, 1, uint32_t(-1)), HDA_OK);
    ASSERT_FALSE(HDA_FAILED(r.hda_set(kSetTime, kT0 + 6, 0)));
    std::vector<uint32_t> times;
    for (int i = 0; i < 12; ++i) {
        ASSERT_FALSE(HDA_FAILED(r.track_next()));
        times.push_back(r.hda_info(kInfoTrkTime));
    }
    EXPECT_EQ(times.front(), kT0 + 6);
    EXPECT_TRUE(std::is_sorted(times.rbegin(), times.rend()));
    EXPECT_EQ(times.back(), kT0);
}

// A block whose first entries lack the entry magic: a seek that the entry
// times put on them starts at the block's first good entry instead of
// leaving the block.
TEST(MzrSearch, HitBeforeTheFirstGoodEntryStaysInTheBlock)
{
    Drive d("nomagic", kOneGib);
    d.blocks(0, 0, 1, kT0);
    std::vector<Media> m = d.frames(kT0 + 4, 8, 2);
    m[0].magic = m[1].magic = 0;
    d.block(0, 1, kT0 + 4, m);
    d.blocks(0, 2, 1, kT0 + 8);
    d.seg_header(0, kT0, kT0 + 11, 3);
    CHV_MZR r;
    ASSERT_EQ(open8(r, d), HDA_OK);
    ASSERT_FALSE(HDA_FAILED(r.hda_set(kSetTime, kT0 + 4, 0)));
    ASSERT_FALSE(HDA_FAILED(r.track_next()));
    CHV_MZR::Cursor c = r.cursor();
    EXPECT_EQ(c.blk, 1u);
    EXPECT_EQ(c.media, 2);
    EXPECT_EQ(r.hda_info(kInfoTrkTime), kT0 + 5);
}
