#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "drive/zuz/zuz_reader_fixture.h"
#include "support/read_gate.h"

using zuzfx::Drive;
using zuzfx::make_block;
using zuzfx::open_image;
using zuzfx::play;
using zuzfx::Unit;

namespace {

// Channels 0 and 1 with two 4-second blocks each, channel 2 with one
// 8-second block; frames every 250 ms, an I-frame each whole second.
Drive three_channels(bool big = false)
{
    Drive d;
    d.big = big;
    d.blocks.push_back(make_block(0, 1000, 4));
    d.blocks.push_back(make_block(1, 1000, 4));
    d.blocks.push_back(make_block(2, 1000, 8));
    d.blocks.push_back(make_block(0, 1004, 4));
    d.blocks.push_back(make_block(1, 1004, 4));
    return d;
}

void init(CHV_ZUZ& r, const std::vector<uint8_t>& img, uint8_t type = kTypeZuzDrive)
{
    ASSERT_EQ(open_image(r, img, type), HDA_OK);
    ASSERT_EQ(r.track_init(), HDA_OK);
}

// Counts the reads made on the thread that created it.
class CountingIo : public zuz::MemoryIo {
public:
    using MemoryIo::MemoryIo;
    size_t read(uint64_t off, uint8_t* buf, size_t len) override
    {
        if (std::this_thread::get_id() == owner_)
            ++own_reads;
        return MemoryIo::read(off, buf, len);
    }
    std::atomic<int> own_reads{0};

private:
    std::thread::id owner_ = std::this_thread::get_id();
};

// Counts whole-block reads; those made on other threads than the creator's
// (the workers') pass a gate.
class GatedIo : public zuz::MemoryIo {
public:
    GatedIo(std::vector<uint8_t> bytes, size_t block)
        : MemoryIo(std::move(bytes)),
          block_(block)
    {
    }
    size_t read(uint64_t off, uint8_t* buf, size_t len) override
    {
        if (len == block_) {
            ++block_reads;
            if (std::this_thread::get_id() != owner_)
                gate.pass();
        }
        return MemoryIo::read(off, buf, len);
    }

    test_support::ReadGate gate;
    std::atomic<int> block_reads{0};

private:
    const size_t block_;
    const std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace

TEST(ZuzTrack, ForwardPlayInterleavesChannelsInTimeOrder)
{
    for (bool big : {false, true}) {
        CHV_ZUZ r;
        init(r, three_channels(big).image());
        EXPECT_EQ(r.hda_info(kInfoTrkSize), 600u + 3 * (400 / 3));
        // Every frame from ts's second through te's, then the end.
        const auto units = play(r, 200);
        ASSERT_EQ(units.size(), 96u) << big;
        // The first second plays too; ties go to the earlier channel.
        EXPECT_EQ(units[0].ch, 0u);
        EXPECT_EQ(units[0].sec, 1000u);
        EXPECT_EQ(units[1].ch, 1u);
        EXPECT_EQ(units[2].ch, 2u);
        EXPECT_EQ(units[2].sec, 1000u);
        EXPECT_EQ(units[3].ms, 250u);
        int per_ch[3] = {};
        for (size_t i = 0; i < units.size(); ++i) {
            ++per_ch[units[i].ch];
            EXPECT_EQ(units[i].code, units[i].ms == 0 ? 0x81u : 0x82u);
            if (i > 0) {
                const uint64_t a = units[i - 1].sec * 1000ull + units[i - 1].ms;
                const uint64_t b = units[i].sec * 1000ull + units[i].ms;
                EXPECT_LE(a, b) << i;
                if (a == b) {
                    EXPECT_LT(units[i - 1].ch, units[i].ch) << i;
                }
            }
        }
        EXPECT_EQ(per_ch[0], 32);
        EXPECT_EQ(per_ch[1], 32);
        EXPECT_EQ(per_ch[2], 32);
        EXPECT_EQ(units[95].sec, 1007u);
        EXPECT_EQ(units[95].ms, 750u);
        uint32_t fps = 99;
        EXPECT_EQ(r.hda_set(kSetGetFps, reinterpret_cast<intptr_t>(&fps), 0), HDA_OK);
        EXPECT_EQ(fps, 4u);
        // The end stays: the track does not wrap round to ts.
        EXPECT_EQ(r.track_delv(nullptr), HDA_END_OF_DATA);
        EXPECT_EQ(r.track_next(), HDA_END_OF_DATA);
        EXPECT_EQ(r.hda_info(kInfoTrkTime), 1007u);
    }
}

TEST(ZuzTrack, BackwardPlayWalksTheIframeIndexDown)
{
    CHV_ZUZ r;
    init(r, three_channels().image());
    ASSERT_EQ(r.hda_set(kSetTime, 1007, 0), HDA_OK);
    ASSERT_EQ(r.hda_set(kSetSpeed, 1, static_cast<uint32_t>(-1)), HDA_OK);
    // Down to the first I-frames at ts, then the start of the recording.
    const auto units = play(r, 100);
    ASSERT_EQ(units.size(), 24u);
    for (size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(units[i].code, 0x81u);
        EXPECT_EQ(units[i].sec, 1007u - i / 3) << i;
        EXPECT_EQ(units[i].ch, i % 3) << i;
    }
    EXPECT_EQ(r.track_delv(nullptr), HDA_END_OF_DATA);
}

TEST(ZuzTrack, FastPlayPassesEachIframeOverOnceThenDelivers)
{
    for (int speed : {3, 8, 16}) {
        CHV_ZUZ r;
        init(r, three_channels().image());
        ASSERT_EQ(r.hda_set(kSetSpeed, speed, 1), HDA_OK);
        const auto units = play(r, 12);
        ASSERT_EQ(units.size(), 12u) << speed;
        for (size_t i = 0; i < units.size(); ++i) {
            EXPECT_EQ(units[i].code, 0x81u);
            EXPECT_EQ(units[i].sec, 1000u + i / 3) << speed << " " << i;
            EXPECT_EQ(units[i].ms, 0u);
        }
    }
}

TEST(ZuzTrack, Seeks)
{
    Drive d = three_channels();
    d.blocks.push_back(make_block(0, 1008, 4));
    d.blocks.push_back(make_block(0, 1012, 4));
    d.blocks.push_back(make_block(1, 1008, 4));
    d.blocks.push_back(make_block(1, 1012, 4));
    auto io = std::make_unique<CountingIo>(d.image());
    CountingIo* counter = io.get();
    CHV_ZUZ r;
    ASSERT_EQ(r.open_source(std::move(io), kTypeZuzDrive, static_cast<uint32_t>(d.image().size() / 512)), HDA_OK);
    ASSERT_EQ(r.track_init(), HDA_OK);
    ASSERT_EQ(r.hda_info(kInfoTe), 1015u);
    r.thread_wait();

    // Outside [ts, te]: refused, track unchanged.
    EXPECT_EQ(r.hda_set(kSetTime, 999, 0), HDA_E_ARG);
    EXPECT_EQ(r.hda_set(kSetTime, 1016, 0), HDA_E_ARG);
    EXPECT_EQ(r.hda_set(kSetTime, -5, 0), HDA_E_ARG);
    EXPECT_EQ(play(r, 1)[0].sec, 1000u);

    struct Case {
        uint32_t t;
        bool reads_now;  // a block read on the seeking thread
    };
    // 1002: the current blocks; 1005: the next blocks, already loaded;
    // 1013: another block, read at once.
    for (const Case c : {Case{1002, false}, Case{1005, false}, Case{1013, true}}) {
        r.thread_wait();
        const int before = counter->own_reads;
        ASSERT_EQ(r.hda_set(kSetTime, c.t, 0), HDA_OK);
        EXPECT_EQ(counter->own_reads > before, c.reads_now) << c.t;
        EXPECT_EQ(r.hda_info(kInfoTrkTime), c.t);
        const auto units = play(r, 2);
        ASSERT_EQ(units.size(), 2u);
        EXPECT_EQ(units[0].sec, c.t) << c.t;
        EXPECT_EQ(units[0].ms, 0u);
        EXPECT_EQ(units[0].code, 0x81u);
        EXPECT_EQ(units[1].sec, c.t);
    }
    EXPECT_EQ(r.hda_set(kSetTimeEnd, 0, 0), HDA_OK);
    EXPECT_EQ(r.hda_info(kInfoTrkTime), 1015u);
}

// A worker reads a block without holding up playback; a seek meanwhile
// waits for that read, loads what it needs itself, and the worker's block
// is dropped.
TEST(ZuzTrack, BlockLoadsLeavePlaybackFreeAndSeeksWinOverThem)
{
    Drive d;
    for (uint32_t s : {1000u, 1004u, 1008u})
        for (uint8_t c : {0, 1})
            d.blocks.push_back(make_block(c, s, 4));
    auto io = std::make_unique<GatedIo>(d.image(), d.bs);
    GatedIo* gate = io.get();
    CHV_ZUZ r;
    ASSERT_EQ(r.open_source(std::move(io), kTypeZuzDrive, static_cast<uint32_t>(d.image().size() / 512)), HDA_OK);
    ASSERT_EQ(r.track_init(), HDA_OK);
    r.thread_wait();

    // Into the second blocks: their swaps post the loads of the third ones.
    gate->gate.set_open(false);
    std::vector<Unit> before;
    while (before.empty() || before.back().sec < 1004)
        before.push_back(play(r, 1).at(0));
    gate->gate.wait_for_waiter();
    auto more = std::async(std::launch::async, [&] { return play(r, 8); });
    ASSERT_EQ(more.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "playback waits for a load";
    EXPECT_EQ(more.get().size(), 8u);

    HDA_STATUS st = HDA_E_FAIL;
    std::thread seeker([&] { st = r.hda_set(kSetTime, 1002, 0); });
    gate->gate.set_open(true);
    seeker.join();
    EXPECT_EQ(st, HDA_OK);
    const auto units = play(r, 60);
    ASSERT_EQ(units.size(), 60u);
    EXPECT_EQ(units[0].sec, 1002u);
    uint32_t last[2] = {1002, 1002};
    for (const Unit& u : units) {
        ASSERT_LT(u.ch, 2u);
        EXPECT_GE(u.sec, last[u.ch]);
        last[u.ch] = u.sec;
    }
    EXPECT_GE(last[0], 1009u);  // the third block plays, as loaded after the seek
}

// A channel of two blocks swaps back and forth between its two buffers, and
// a channel of one block plays both from the same memory: every block of the
// drive is read once.
TEST(ZuzTrack, TwoBlockChannelsAreReadOnce)
{
    Drive d = three_channels();
    auto io = std::make_unique<GatedIo>(d.image(), d.bs);
    GatedIo* counter = io.get();
    CHV_ZUZ r;
    ASSERT_EQ(r.open_source(std::move(io), kTypeZuzDrive, static_cast<uint32_t>(d.image().size() / 512)), HDA_OK);
    ASSERT_EQ(r.track_init(), HDA_OK);
    ASSERT_EQ(play(r, 200).size(), 96u);
    r.thread_wait();
    EXPECT_EQ(counter->block_reads, 5);
}

TEST(ZuzTrack, SingleBlockChannelSharesOneBuffer)
{
    Drive d;
    d.blocks.push_back(make_block(3, 500, 3));
    CHV_ZUZ r;
    init(r, d.image());
    EXPECT_EQ(r.work_area_size(), CHV_ZUZ::kTableCopy + 1024 + d.bs);
    // The block's frames from ts's second on, once: a channel of one block
    // does not play it again.
    const auto units = play(r, 20);
    ASSERT_EQ(units.size(), 12u);
    EXPECT_EQ(units[0].sec, 500u);
    EXPECT_EQ(units[4].sec, 501u);
    EXPECT_EQ(units[8].sec, 502u);
    EXPECT_EQ(units[11].ms, 750u);
}

// Channel 0 records 1000..1011 in three blocks, channel 1 from 1008.
Drive late_channel_drive()
{
    Drive d;
    d.blocks.push_back(make_block(0, 1000, 4));
    d.blocks.push_back(make_block(0, 1004, 4));
    d.blocks.push_back(make_block(0, 1008, 4));
    d.blocks.push_back(make_block(1, 1008, 4));
    return d;
}

TEST(ZuzTrack, ChannelStarvedByANarrowedTsMovesOn)
{
    // Channel 1 starts late, so the archive's ts moves to 1008 and channel
    // 0's first two blocks lie wholly before it.
    const Drive d = late_channel_drive();
    CHV_ZUZ r;
    init(r, d.archive(1000, 1011), kTypeZuzArchive);
    EXPECT_EQ(r.hda_info(kInfoTs), 1008u);
    const auto units = play(r, 8);
    ASSERT_EQ(units.size(), 8u);
    for (size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(units[i].ch, i % 2) << i;
        EXPECT_EQ(units[i].sec, 1008u) << i;  // from ts's own second
    }
}

TEST(ZuzTrack, ArchivePositionStaysInItsRangeAtTheEnd)
{
    // The blocks hold 1000..1011 of channel 0, the archive 1008..1011: going
    // backward the frames before 1008 are passed over, and the position
    // stays at the second of the last unit delivered.
    const Drive d = late_channel_drive();
    CHV_ZUZ r;
    init(r, d.archive(1000, 1011), kTypeZuzArchive);
    ASSERT_EQ(r.hda_info(kInfoTs), 1008u);
    ASSERT_EQ(r.hda_set(kSetTime, 1010, 0), HDA_OK);
    ASSERT_EQ(r.hda_set(kSetSpeed, 1, static_cast<uint32_t>(-1)), HDA_OK);
    const auto back = play(r, 200);
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.back().sec, 1008u);
    EXPECT_EQ(r.track_delv(nullptr), HDA_END_OF_DATA);
    EXPECT_EQ(r.hda_info(kInfoTrkTime), 1008u);
}

TEST(ZuzTrack, NothingToDeliverEnds)
{
    // Going backward through blocks without any I-frame: no unit can be
    // delivered, and track_delv says so instead of looping.
    Drive d = three_channels();
    for (auto& b : d.blocks)
        for (auto& f : b.frames)
            f.iframe = false;
    CHV_ZUZ r;
    init(r, d.image());
    r.hda_set(kSetTime, 1005, 0);
    r.hda_set(kSetSpeed, 1, static_cast<uint32_t>(-1));
    EXPECT_EQ(r.track_delv(nullptr), HDA_END_OF_DATA);
    EXPECT_EQ(r.track_delv(nullptr), HDA_END_OF_DATA);
}

namespace {

// Byte offset of block k of a fixture drive, and of a frame record in it.
struct Spot {
    const Drive& d;
    std::vector<uint8_t>& img;
    uint8_t* block(size_t k) { return &img[d.v_start() + k * d.bs]; }
    uint8_t* trailer(size_t k) { return block(k) + d.bs - 512; }
    uint8_t* frame(size_t k, size_t n) { return block(k) + n * 128; }  // fixture frames are 4 units
};

}  // namespace

TEST(ZuzTrack, CorruptBlocksAndFramesAreSkipped)
{
    struct Case {
        const char* what;
        void (*mutate)(Spot&);
    };
    const Case cases[] = {
        {"frame units run past the block", [](Spot& s) { zuzfx::put16(false, s.frame(0, 5) + 20, 0xFFFF); }},
        {"frame of zero units", [](Spot& s) { zuzfx::put16(false, s.frame(3, 2) + 20, 0); }},
        {"aoff past the payload", [](Spot& s) { zuzfx::put16(false, s.frame(0, 4) + 22, 9); }},
        {"moff and toff out of order",
         [](Spot& s) {
             zuzfx::put16(false, s.frame(1, 4) + 24, 1);
             zuzfx::put16(false, s.frame(1, 4) + 26, 0);
         }},
        {"video length beyond its part", [](Spot& s) { zuzfx::put32(false, s.frame(0, 8) + 32, 5000); }},
        {"I-frame index longer than the trailer allows",
         [](Spot& s) {
             zuzfx::put16(false, s.trailer(0) + 20, 60000);
             s.trailer(0)[22] = 200;
         }},
        {"I-frame index pointing past the block",
         [](Spot& s) {
             for (int k = 0; k < 4; ++k)
                 zuzfx::put16(false, s.trailer(3) - 512 + 8 * k + 4, 0xFFF0);
         }},
        {"I-frame index pointing at P-frames",
         [](Spot& s) {
             for (int k = 0; k < 4; ++k)
                 zuzfx::put16(false, s.trailer(3) - 512 + 8 * k + 4, static_cast<uint16_t>(4 * (4 * k + 1)));
         }},
        {"I-frame numbers pointing back at themselves",
         [](Spot& s) {
             for (size_t k = 0; k < 5; ++k)
                 for (size_t n = 0; n < 16; n += 4)
                     zuzfx::put16(false, s.frame(k, n) + 30, 7);
         }},
        {"trailer of garbage", [](Spot& s) { std::memset(s.trailer(2), 0xEE, 512); }},
        {"block unreadable past the table", [](Spot& s) { std::memset(s.block(4), 0, 8192); }},
    };
    for (const Case& c : cases) {
        Drive d = three_channels();
        std::vector<uint8_t> img = d.image();
        Spot spot{d, img};
        c.mutate(spot);
        CHV_ZUZ r;
        init(r, img);
        const uint32_t ts = r.hda_info(kInfoTs), te = r.hda_info(kInfoTe);
        auto forward = play(r, 60);
        EXPECT_GE(forward.size(), 40u) << c.what;
        ASSERT_EQ(r.hda_set(kSetSpeed, 1, static_cast<uint32_t>(-1)), HDA_OK);
        ASSERT_EQ(r.hda_set(kSetTime, 1006, 0), HDA_OK);
        auto backward = play(r, 30);
        EXPECT_GE(backward.size(), 10u) << c.what;
        forward.insert(forward.end(), backward.begin(), backward.end());
        for (const Unit& u : forward) {
            EXPECT_GE(u.sec, ts) << c.what;
            EXPECT_LE(u.sec, te) << c.what;
            EXPECT_LT(u.ch, 3u) << c.what;
        }
        // The fast-play walk over the same blocks.
        ASSERT_EQ(r.hda_set(kSetSpeed, 8, 1), HDA_OK);
        play(r, 30);
    }
}

// A channel whose recording ended before the time sought starts at its
// last block; going backward, one that starts after it starts at its first.
// Nothing of those blocks lies on the far side of the position, so nothing
// of them is shown; the other channel plays on to the end of the recording.
TEST(ZuzTrack, SeeksShowNothingBehindThePosition)
{
    struct Case {
        const char* what;
        uint32_t short_start;  // channel 1's one block
        uint32_t seek;
        int8_t dir;
    };
    const Case cases[] = {
        {"forward past channel 1's end", 1000, 1006, 1},
        {"backward before channel 1's start", 1008, 1005, -1},
    };
    for (const Case& c : cases) {
        Drive d;
        for (uint32_t s : {1000u, 1004u, 1008u})
            d.blocks.push_back(make_block(0, s, 4));
        d.blocks.push_back(make_block(1, c.short_start, 4));
        CHV_ZUZ r;
        init(r, d.image());
        ASSERT_EQ(r.hda_set(kSetSpeed, 1, static_cast<uint32_t>(c.dir)), HDA_OK);
        ASSERT_EQ(r.hda_set(kSetTime, c.seek, 0), HDA_OK);
        const auto units = play(r, 200);
        ASSERT_FALSE(units.empty()) << c.what;
        uint64_t prev = c.dir > 0 ? 0 : ~0ull;
        for (const Unit& u : units) {
            EXPECT_EQ(u.ch, 0u) << c.what << " " << u.sec << "." << u.ms;
            const uint64_t t = u.sec * 1000ull + u.ms;
            EXPECT_TRUE(c.dir > 0 ? t >= prev : t <= prev) << c.what << " " << u.sec << "." << u.ms;
            EXPECT_TRUE(c.dir > 0 ? u.sec >= c.seek : u.sec <= c.seek) << c.what << " " << u.sec;
            prev = t;
        }
        EXPECT_EQ(units.back().sec, c.dir > 0 ? 1011u : 1000u) << c.what;
        EXPECT_EQ(r.track_delv(nullptr), HDA_END_OF_DATA) << c.what;
        EXPECT_EQ(r.hda_info(kInfoTrkTime), units.back().sec) << c.what;
    }
}

// At the end the track stays there; a turn plays back from it, and a seek
// plays on from the time sought.
TEST(ZuzTrack, EndStaysUntilATurnOrASeek)
{
    CHV_ZUZ r;
    init(r, three_channels().image());
    ASSERT_EQ(play(r, 200).size(), 96u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(r.track_delv(nullptr), HDA_END_OF_DATA);
    ASSERT_EQ(r.hda_set(kSetSpeed, 1, static_cast<uint32_t>(-1)), HDA_OK);
    const auto back = play(r, 6);
    ASSERT_EQ(back.size(), 6u);
    EXPECT_EQ(back[0].sec, 1007u);
    EXPECT_EQ(back[0].ms, 0u);
    EXPECT_EQ(back[5].sec, 1006u);
    ASSERT_EQ(r.hda_set(kSetSpeed, 1, 1), HDA_OK);
    ASSERT_EQ(r.hda_set(kSetTime, 1003, 0), HDA_OK);
    const auto fwd = play(r, 200);
    ASSERT_EQ(fwd.size(), 5u * 4 * 3);
    EXPECT_EQ(fwd.front().sec, 1003u);
    EXPECT_EQ(fwd.back().sec, 1007u);
}
