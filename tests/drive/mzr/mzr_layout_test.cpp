#include "drive/mzr/mzr_layout.h"

#include <gtest/gtest.h>

#include "drive/mzr/mzr.h"
#include "drive/mzr/mzr_vol.h"
#include "drive/mzr/mzr_fixture.h"

using namespace mzr;

TEST(MzrLayout, GeometryFollowsTheDriveSize)
{
    struct Row {
        uint32_t total, seg_size, seg_num;
    } rows[] = {
        {167772160u, 65536, 2560},     // 80 GiB: 32 MB segments
        {335544320u, 131072, 2560},    // 160 GiB: 64 MB
        {488281250u, 262144, 1856},    // 250 GB: 232 GiB, 128 MB
        {3906250000u, 2097152, 1862},  // 2000 GB: 1862 GiB, 1 GB
        {mzrfix::kOneGib, 65536, 32},
    };
    for (const Row& r : rows) {
        Geometry g = geometry_for(r.total);
        EXPECT_EQ(g.seg_size, r.seg_size) << r.total;
        EXPECT_EQ(g.seg_num, r.seg_num) << r.total;
        EXPECT_EQ(g.sys_size, r.total & ~((1u << 21) - 1)) << r.total;
    }
    EXPECT_EQ(geometry_for(335544320u).seg_size / kBlockSectors, 64u);
}

TEST(MzrLayout, EntryTypeMappingAndUsability)
{
    uint8_t idx[20480] = {};
    auto entry = [&](uint32_t magic, uint32_t time, uint32_t size, uint8_t chn, uint8_t t) {
        uint8_t* e = idx + 20;
        mzrfix::le32(e, magic);
        mzrfix::le32(e + 8, time);
        mzrfix::le32(e + 12, size);
        e[20] = chn;
        e[21] = t;
        MediaEntry out;
        EXPECT_TRUE(parse_entry(idx, sizeof idx, 0, &out));
        return out;
    };
    struct Row {
        uint32_t magic, time, size;
        uint8_t ch, type;
        bool usable;
        uint8_t mapped;
    } rows[] = {
        {kEntryMagic, kMinValidTime, 100, 0, 0x81, true, 0x81},
        {kEntryMagic, kMinValidTime - 1, 100, 0, 0x81, false, 0x81},  // one second too early
        {kEntryMagic, kMinValidTime, 100, 15, 0x91, true, 0x81},      // archive-mode I-frame
        {kEntryMagic, kMinValidTime, 100, 3, 0x92, true, 0x82},
        {kEntryMagic, kMinValidTime, 100, 3, 0x94, true, 0x84},
        {kEntryMagic, kMinValidTime, 100, 16, 0x81, false, 0x81},
        {kEntryMagic, kMinValidTime, 100, 0, 0x83, false, 0x83},
        {kEntryMagic, kMinValidTime, 0, 0, 0x81, false, 0x81},
        {kEntryMagic, kMinValidTime, 31, 0, 0x81, false, 0x81},  // shorter than its PES header
        {kEntryMagic, kMinValidTime, 204799, 0, 0x81, true, 0x81},
        {kEntryMagic, kMinValidTime, 204800, 0, 0x81, false, 0x81},
        {0xaa55aa54u, kMinValidTime, 100, 0, 0x81, false, 0x81},
    };
    for (const Row& r : rows) {
        MediaEntry e = entry(r.magic, r.time, r.size, r.ch, r.type);
        EXPECT_EQ(entry_usable(e), r.usable) << std::hex << int(r.type) << std::dec << " size " << r.size;
        EXPECT_EQ(e.type, r.mapped);
    }
    MediaEntry e;
    EXPECT_FALSE(parse_entry(idx, sizeof idx, kIndexSlots, &e));
    EXPECT_FALSE(parse_entry(idx, 100, 5, &e));  // past a short buffer
}

TEST(MzrLayout, RecordMustLieInsideTheLoadedData)
{
    MediaEntry e;
    e.offset = 1000;
    e.size = 100;
    EXPECT_TRUE(record_fits(e, 1132));
    EXPECT_FALSE(record_fits(e, 1131));
    e.offset = 0xFFFFFFF0u;  // no wrap-around
    EXPECT_FALSE(record_fits(e, 2000000));
}

TEST(MzrLayout, SegmentEventsStopAtTheHeaderEnd)
{
    uint8_t h[kSegHeaderBytes] = {};
    mzrfix::le16(h + kSegEventCount, 60000);
    SegEvent ev;
    EXPECT_TRUE(parse_seg_event(h, sizeof h, kMaxSegEvents - 1, &ev));
    EXPECT_FALSE(parse_seg_event(h, sizeof h, kMaxSegEvents, &ev));
}

TEST(MzrLayout, PtsUsesTheRecorderScale)
{
    uint8_t p[5];
    mzrfix::put_pts(p, 92592593);  // x 108 = 10,000,000,044 -> 1000 s + 4 us
    Pts t = pts_from_pes(p);
    EXPECT_EQ(t.sec, 1000u);
    EXPECT_EQ(t.usec, 4u);
    mzrfix::put_pts(p, (uint64_t(1) << 32) + 10);  // taken modulo 2^32
    t = pts_from_pes(p);
    EXPECT_EQ(t.sec, 0u);
    EXPECT_EQ(t.usec, 108u);
}

TEST(MzrLayout, VideoObjectLayerSize)
{
    auto v = mzrfix::vol_header(704, 576);
    VolSize s;
    ASSERT_TRUE(parse_vol_size(v.data(), v.size(), &s));
    EXPECT_EQ(s.width, 704);
    EXPECT_EQ(s.height, 576);
    // Cut one byte short of the height: no size, no read past the end.
    EXPECT_FALSE(parse_vol_size(v.data(), v.size() - 2, &s));
    EXPECT_EQ(s.width, 0);
    auto bad = v;
    bad[3] = 0x20;  // not a video_object start code
    EXPECT_FALSE(parse_vol_size(bad.data(), bad.size(), &s));
    bad = v;
    bad[7] = 0x30;  // not a video_object_layer start code
    EXPECT_FALSE(parse_vol_size(bad.data(), bad.size(), &s));
    // Non-rectangular shape: bits 15-16 after the start codes.
    bad = v;
    bad[9] |= 0x40;
    EXPECT_FALSE(parse_vol_size(bad.data(), bad.size(), &s));
}

TEST(MzrLayout, TrailerFlavour)
{
    struct Row {
        const char* tag;
        uint8_t flavour;
        uint8_t expect;
    } rows[] = {
        {"0ATM", 3, 1}, {"0ATM", 5, 8}, {"0ATM", 4, 0}, {"LIAR", 0, 32}, {"XXXX", 3, 0},
    };
    for (const Row& r : rows) {
        uint8_t t[16] = {};
        std::memcpy(t, r.tag, 4);
        t[8] = r.flavour;
        EXPECT_EQ(trailer_frame_tag(t, sizeof t, 0), r.expect) << r.tag << int(r.flavour);
    }
    uint8_t t[9] = {};
    store_le32(t, kTrailerTag);
    t[8] = 5;
    EXPECT_EQ(trailer_frame_tag(t, 9, 0), 8);
    EXPECT_EQ(trailer_frame_tag(t, 8, 0), 0);  // flavour byte missing
}

TEST(MzrLayout, FormatProbeSector)
{
    // 250 GB: 80 and 160 GiB reached, so a unit of 3 x 65,536 sectors.
    EXPECT_EQ(mzr_format_probe_sector(488281250u), 2483u * 196608u);
    // Exactly a multiple of the unit: one unit lower.
    EXPECT_EQ(mzr_format_probe_sector(65536u * 100), 99u * 65536u);
}
