/*
 * Checks run_event_search, search_row and event_row against SearchingSource, a fake source control
 * that records SearchEvents' arguments and answers GetSearchResults from a prepared list. A search
 * runs in two steps: SearchEvents reports a count, and only a count that passes the checks leads
 * to one GetSearchResults call, whose status is the number of records written. The tests cover how
 * criteria become a channel and a kind mask, how statuses and counts map to a SearchOutcome, and
 * how a record becomes a row of camera, event name and UTC time.
 */
#include "player/model/event_search.h"

#include <gtest/gtest.h>

#include <cstring>

#include "player/core/fake_controls.h"

using namespace player::model;

namespace {

constexpr uint32_t kDay = 1'797'033'600;  // 2026-12-12 00:00:00 (device seconds)

// Writes down SearchEvents' arguments and answers with a count and hits.
class SearchingSource : public test_support::FakeSourceControl {
public:
    // The trace member is handed to the fake base class; these tests do not look at it.
    SearchingSource()
        : FakeSourceControl(&trace)
    {
    }
    test_support::Trace trace;
    HDA_STATUS search_status = HDA_OK;
    uint32_t count = 0;
    std::vector<lumbra::SearchResultRecord> hits;
    HDA_STATUS results_status = HDA_OK;  // HDA_OK: the number of hits written
    uint32_t begin = 0, end = 0, mask = 0;
    uint8_t channel = 0;
    int result_calls = 0;

    HDA_STATUS SearchEvents(uint32_t b, uint32_t e, uint8_t ch, uint32_t m, uint32_t* n) override
    {
        // Each argument is kept so the test can compare it with the criteria, and the count is
        // returned through n whatever the status.
        begin = b, end = e, channel = ch, mask = m;
        *n = count;
        return search_status;
    }
    HDA_STATUS GetSearchResults(uint8_t* buffer) override
    {
        ++result_calls;
        if (HDA_FAILED(results_status))
            return results_status;
        std::memcpy(buffer, hits.data(), hits.size() * sizeof(lumbra::SearchResultRecord));
        // A successful status carries the number of records copied, which may be fewer than the
        // count SearchEvents reported.
        return static_cast<HDA_STATUS>(hits.size());
    }
};

lumbra::SearchResultRecord hit(uint32_t time, uint32_t type, uint8_t channel)
{
    lumbra::SearchResultRecord r{};
    r.time = time;
    r.type = type;
    r.channel = channel;
    return r;
}

TEST(EventSearch, CriteriaBecomeSearchEventsArguments)
{
    const struct {
        int camera;
        bool alarm, event, motion, loss;
        uint8_t channel;
        uint32_t mask;
    } rows[] = {
        {16, true, true, true, true, 16, 15},                                             // "All", every kind
        {0, false, false, true, false, 0, 4},                                             // "01", MOTION only
        {15, false, false, false, false, 15, 0},                                          // "16", nothing ticked
        {3, true, false, false, true, 3, 9},     {-1, true, false, false, false, 16, 1},  // no selection: all cameras
        {17, false, true, false, false, 16, 2},
    };
    // Cameras 0 to 15 pass through as the channel, while 16 or any value outside 0-15, such as -1
    // or 17, becomes channel 16. The mask has alarm as bit 0, event as bit 1, motion as bit 2 and
    // video loss as bit 3, so alarm plus loss gives 1 + 8 = 9.
    for (const auto& r : rows) {
        SearchingSource source;
        SearchCriteria c;
        c.start = kDay + 36000;  // the pickers' fields, read as UTC
        c.end = kDay + 39600;
        c.camera = r.camera;
        c.alarm = r.alarm, c.event = r.event, c.motion = r.motion, c.video_loss = r.loss;
        run_event_search(&source, c);
        EXPECT_EQ(source.begin, kDay + 36000u);
        EXPECT_EQ(source.end, kDay + 39600u);
        EXPECT_EQ(source.channel, r.channel) << r.camera;
        EXPECT_EQ(source.mask, r.mask) << r.camera;
    }
}

TEST(EventSearch, CountsFromTheDriveAreCheckedBeforeAnythingIsSized)
{
    const struct {
        HDA_STATUS search_status;
        uint32_t count;
        size_t written;
        HDA_STATUS results_status;
        SearchOutcome outcome;
        size_t rows;
        int result_calls;
    } cases[] = {
        {HDA_OK, 3, 3, HDA_OK, SearchOutcome::kFound, 3, 1},
        {HDA_OK, 0, 0, HDA_OK, SearchOutcome::kNoEvents, 0, 0},
        {HDA_E_ARG, 5, 0, HDA_OK, SearchOutcome::kNoEvents, 0, 0},  // refused (begin not before end)
        {HDA_OK, 3, 2, HDA_OK, SearchOutcome::kFound, 2, 1},        // the list came out shorter
        {HDA_OK, 3, 0, HDA_E_FAIL, SearchOutcome::kNoEvents, 0, 1},
        {HDA_OK, kMaxListedEvents + 1, 0, HDA_OK, SearchOutcome::kTooMany, 0, 0},
        {HDA_OK, 0xFFFFFFFFu, 0, HDA_OK, SearchOutcome::kTooMany, 0, 0},  // 12 x count wraps 32 bits
    };
    // The fake reports count and then writes `written` records when asked; result_calls shows
    // whether GetSearchResults was reached at all, so a zero, refused or oversized count must stop
    // before the fetch.
    for (const auto& c : cases) {
        SearchingSource source;
        source.search_status = c.search_status;
        source.count = c.count;
        source.results_status = c.results_status;
        for (size_t i = 0; i < c.written; ++i)
            source.hits.push_back(hit(kDay + uint32_t(i), 1, 0));
        const SearchResult r = run_event_search(&source, SearchCriteria{kDay, kDay + 60});
        EXPECT_EQ(r.outcome, c.outcome) << c.count;
        EXPECT_EQ(r.records.size(), c.rows) << c.count;
        EXPECT_EQ(source.result_calls, c.result_calls) << c.count;
    }
    // A null source yields no events instead of a call.
    EXPECT_EQ(run_event_search(nullptr, SearchCriteria{}).outcome, SearchOutcome::kNoEvents);
}

TEST(EventSearch, RowsNameCameraKindAndUtcTime)
{
    const struct {
        lumbra::SearchResultRecord record;
        const char* camera;
        const char* event;
        const char* time;
    } rows[] = {
        {hit(kDay + 36015, 1, 0), "01", "ALARM", "2026/12/12 10:00:15"},
        {hit(kDay + 86399, 2, 9), "10", "EVENT", "2026/12/12 23:59:59"},
        {hit(kDay, 4, 15), "16", "MOTION", "2026/12/12 00:00:00"},
        {hit(kDay, 8, 1), "02", "VLOSS", "2026/12/12 00:00:00"},
        {hit(kDay, 3, 1), "02", "", "2026/12/12 00:00:00"},  // two types: no name
        {hit(kDay, 0, 1), "02", "", "2026/12/12 00:00:00"},
    };
    // A single type bit 1, 2, 4 or 8 names ALARM, EVENT, MOTION or VLOSS. The camera is the
    // channel plus one in two digits, and the time is the UTC calendar form of the record's
    // seconds.
    for (const auto& r : rows) {
        const EventRow row = search_row(r.record);
        EXPECT_EQ(row.camera, r.camera);
        EXPECT_EQ(row.event, r.event) << r.record.type;
        EXPECT_EQ(row.time, r.time);
        EXPECT_EQ(row.seconds, r.record.time);
    }
    // A recording's event block names the strongest kind it holds, as its
    // bar on the slider shows it.
    lumbra::EventRecord block{};
    block.time = kDay + 5;
    block.kind = 4 | 8;
    block.channel = 2;
    // Kinds 4 and 8 together name MOTION, so motion ranks above video loss; channel 2 shows as
    // camera "03".
    EXPECT_EQ(event_row(block).event, "MOTION");
    EXPECT_EQ(event_row(block).camera, "03");
}

}  // namespace
