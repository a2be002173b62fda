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

// The layer header found behind what a stream may put first (a visual
// object sequence, user data, a recorder's private bytes), with or without a
// fixed VOP rate, whose increment takes the bits of the resolution less one.
TEST(MzrLayout, VideoObjectLayerFoundInTheStream)
{
    struct Bits {
        std::vector<uint8_t> out;
        int n = 0;
        void put(uint32_t v, int width)
        {
            for (int i = width - 1; i >= 0; --i) {
                if (n % 8 == 0)
                    out.push_back(0);
                out.back() |= uint8_t(((v >> i) & 1) << (7 - n % 8));
                ++n;
            }
        }
    };
    auto layer = [](uint32_t resolution, bool fixed, uint32_t increment_bits, uint16_t w, uint16_t h) {
        Bits b;
        for (uint8_t c : {0, 0, 1, 0x20})
            b.put(c, 8);
        b.put(0, 1), b.put(1, 8), b.put(0, 1), b.put(1, 4), b.put(0, 1), b.put(0, 2);  // up to the shape
        b.put(1, 1), b.put(resolution, 16), b.put(1, 1), b.put(fixed, 1);
        if (fixed)
            b.put(1, increment_bits);
        b.put(1, 1), b.put(w, 13), b.put(1, 1), b.put(h, 13), b.put(1, 1);
        return b.out;
    };
    const std::vector<uint8_t> sequence = {0, 0, 1, 0xB0, 0x08, 0, 0, 1, 0xB2, 'r', 'e', 'c', 0, 0, 1, 0x01};
    const struct {
        const char* what;
        std::vector<uint8_t> prefix;
        std::vector<uint8_t> layer;
        uint16_t w, h;  // 0 x 0: none found
    } cases[] = {
        {"right at the start", {}, layer(30000, false, 0, 704, 576), 704, 576},
        {"after a sequence and user data", sequence, layer(25, false, 0, 352, 288), 352, 288},
        {"with a fixed rate of 25 (5 bits)", sequence, layer(25, true, 5, 352, 240), 352, 240},
        {"with a fixed rate of 30000 (15 bits)", {0x55, 0xAA}, layer(30000, true, 15, 720, 480), 720, 480},
        {"a layer that gives 0 x 0", {}, layer(25, false, 0, 0, 0), 0, 0},
        {"no layer start code", sequence, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> es = c.prefix;
        es.insert(es.end(), c.layer.begin(), c.layer.end());
        VolSize s;
        EXPECT_EQ(find_vol_size(es.data(), es.size(), &s), c.w != 0);
        EXPECT_EQ(s.width, c.w);
        EXPECT_EQ(s.height, c.h);
        // Cut before the height: nothing, and no read past the end.
        if (c.w != 0)
            EXPECT_FALSE(find_vol_size(es.data(), es.size() - 3, &s));
    }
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
