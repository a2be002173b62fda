/*
 * Checks that EventList shows either a recording's events or the last search's hits, each call
 * replacing what it held. showing_results tells which of the two is shown, a row past the end
 * comes back empty, and clear empties the list.
 */
#include "player/model/event_list.h"

#include <gtest/gtest.h>

using namespace player::model;

namespace {

constexpr uint32_t kDay = 1'797'033'600;  // 2026-12-12 00:00:00 (device seconds)

lumbra::SearchResultRecord hit(uint32_t time, uint32_t type, uint8_t channel)
{
    lumbra::SearchResultRecord r{};
    r.time = time;
    r.type = type;
    r.channel = channel;
    return r;
}

TEST(EventList, ShowsTheRecordingsEventsOrTheLastSearch)
{
    EventList list;
    lumbra::EventRecord e{};
    e.time = kDay + 1;
    e.kind = 1;
    // Two identical events stay two rows; nothing is merged.
    list.show_events({e, e});
    EXPECT_EQ(list.size(), 2u);
    EXPECT_FALSE(list.showing_results());
    EXPECT_EQ(list.row(1).event, "ALARM");
    list.show_results({hit(kDay + 7, 8, 4)});
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(list.row(0).event, "VLOSS");
    EXPECT_EQ(list.row(0).seconds, kDay + 7);
    EXPECT_EQ(list.row(5).camera, "");  // past the end: an empty row
    list.clear();
    EXPECT_TRUE(list.empty());
}

}  // namespace
