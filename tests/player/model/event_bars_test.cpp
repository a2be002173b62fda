#include "player/model/event_bars.h"

#include <gtest/gtest.h>

using namespace player::model;

namespace {

constexpr uint32_t kStart = 1'800'000'000;

lumbra::EventRecord event(uint32_t time, uint32_t kind, uint8_t channel = 0)
{
    lumbra::EventRecord e{};
    e.time = time;
    e.kind = kind;
    e.channel = channel;
    return e;
}

TEST(EventBars, KindsMapToColourIndices)
{
    const std::pair<uint32_t, int> kinds[] = {
        {0, 0},
        {1, 4},
        {0x0F, 4},
        {2, 3},
        {6, 3},
        {4, 2},
        {0x0C, 2},
        {8, 1},
        {0x10, 0},
        {0x1000, 0},
        {0x30000000, 4},
        {0x40000001, 2},
        {0x5FFFFFFF, 1},
        {0xF0000000, 3},
        {0x10000, 3},
        // A block with sound carries the audio flag beside its events.
        {0x8001, 4},
        {0x8004, 2},
        {0x8000, 0},
        {0x1001, 4},
        {0x80F0, 0},
    };
    for (auto [kind, colour] : kinds)
        EXPECT_EQ(event_colour(kind), colour) << std::hex << kind;
    EXPECT_STREQ(event_colour_name(4), "ALARM");
    EXPECT_STREQ(event_colour_name(1), "VLOSS");
    EXPECT_STREQ(event_colour_name(0), "");
    EXPECT_STREQ(event_colour_name(9), "");
    const Rgb orange = channel_colour(2), violet = tic_colour(2), gray = channel_colour(7);
    EXPECT_EQ((orange.r << 16) | (orange.g << 8) | orange.b, 0xFA8040);
    EXPECT_EQ((violet.r << 16) | (violet.g << 8) | violet.b, 0xC000FF);
    EXPECT_EQ((gray.r << 16) | (gray.g << 8) | gray.b, 0x808080);
}

TEST(EventBars, SlotCountIsTheSmallestOfWindowChannelAndSlots)
{
    const std::vector<lumbra::EventRecord> none;
    const struct {
        uint32_t length;
        int width;
        int count;
    } rows[] = {
        {120, 300, 120},              // level 3: one slot a second
        {3600, 300, 300},             // one a pixel
        {86400, 5000, kColourSlots},  // a skin wider than the slots
        {0, 300, 0},                  // earliest = latest: no division by zero
        {3600, 0, 0},                 // no slider section in the skin
        {3600, -4, 0},
    };
    for (const auto& r : rows) {
        EventBars bars;
        bars.attach(&none);
        bars.calculate(kStart, kStart + r.length, r.width);
        EXPECT_EQ(bars.count(), r.count) << r.length << " " << r.width;
    }
    EventBars detached;
    detached.calculate(kStart, kStart + 100, 100);
    EXPECT_EQ(detached.count(), 0);
}

TEST(EventBars, EveryEventInsideTheWindowIsPaintedWhateverItsChannelsOrder)
{
    // ZUZ lists its events channel by channel: channel 0's run passes the
    // window's end before channel 1's run starts again at its beginning.
    std::vector<lumbra::EventRecord> events;
    for (uint8_t c = 0; c < 16; ++c)
        for (uint32_t t = 0; t < 4000; t += 500)
            events.push_back(event(kStart + t + c, c % 2 ? 8u : 1u, c));
    events.push_back(event(kStart + 1000, 2, 3));  // same slot as channel 0's alarm: the alarm wins
    events.push_back(event(kStart + 2100, 0, 5));  // kind 0 is never drawn
    EventBars bars;
    bars.attach(&events);
    bars.calculate(kStart + 1000, kStart + 3000, 5000);
    ASSERT_EQ(bars.count(), 2000);
    for (uint8_t c = 0; c < 16; ++c)
        for (uint32_t t = 1000; t < 3000; t += 500)
            EXPECT_EQ(bars.slot(int(t + c - 1000)), c % 2 ? 1 : 4) << int(c) << " " << t;
    int painted = 0;
    for (int i = 0; i < bars.count(); ++i)
        painted += bars.slot(i) != 0;
    EXPECT_EQ(painted, 16 * 4);
    EXPECT_EQ(bars.slot(-1), 0);
    EXPECT_EQ(bars.slot(bars.count()), 0);

    // An event exactly at the window's end falls one past the last part.
    std::vector<lumbra::EventRecord> at_end = {event(kStart + 120, 1), event(kStart + 119, 8)};
    bars.attach(&at_end);
    bars.calculate(kStart, kStart + 120, 300);
    EXPECT_EQ(bars.slot(119), 1);
    bars.detach();
    EXPECT_EQ(bars.count(), 0);
}

TEST(EventBars, ManyEventsInFewSlotsNeverWritePastTheSlots)
{
    std::vector<lumbra::EventRecord> events;
    for (uint32_t t = 0; t <= 100000; t += 7)
        events.push_back(event(kStart + t, 1u << (t % 4), uint8_t(t % 16)));
    EventBars bars;
    bars.attach(&events);
    bars.calculate(kStart, kStart + 100000, 1'000'000);
    EXPECT_EQ(bars.count(), kColourSlots);
    for (int i = 0; i < kColourSlots; ++i)
        EXPECT_EQ(bars.slot(i), 4) << i;  // seven events a slot, an alarm among them
}

}  // namespace
