/*
 * Tests that read_event_records checks the count a source reports before sizing the block it hands
 * to GetEvents. The block starts with the number of records filled, followed by the records from
 * slot 1 onward. The result holds only the filled records. Too large a count is refused with
 * S_FALSE without any fill, and a null source gives E_POINTER.
 */
#include "player/core/event_records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "player/core/fake_controls.h"

namespace {

// Reports a count and fills the records it holds (time i, kind 1, channel i).
class EventSource : public test_support::FakeSourceControl {
public:
    EventSource(uint32_t count, uint32_t filled)
        : FakeSourceControl(&trace),
          count_(count),
          filled_(filled)
    {
    }
    test_support::Trace trace;
    int fills = 0;

    HDA_STATUS GetEventCount(uint32_t* count) override
    {
        *count = count_;
        return HDA_OK;
    }
    HDA_STATUS GetEvents(uint8_t* buffer) override
    {
        ++fills;
        // Slot 0 holds the filled count, so record i is copied to offset (i + 1) times the record
        // size.
        std::memcpy(buffer, &filled_, sizeof filled_);
        for (uint32_t i = 0; i < filled_; ++i) {
            lumbra::EventRecord e{};
            e.time = 1000 + i;
            e.kind = 1;
            e.channel = static_cast<uint8_t>(i);
            std::memcpy(buffer + (i + 1) * sizeof e, &e, sizeof e);
        }
        return HDA_OK;
    }

private:
    uint32_t count_;
    uint32_t filled_;
};

TEST(EventRecords, CountFromTheDriveIsCheckedBeforeTheBlockIsSized)
{
    const struct {
        uint32_t count, filled;
        HRESULT result;
        size_t records;
        int fills;
    } rows[] = {
        {3, 3, S_OK, 3, 1},
        {3, 2, S_OK, 2, 1},  // the filter filled fewer than it counted
        {0, 0, S_OK, 0, 1},
        {lumbra::kMaxEventRecords + 1, 0, S_FALSE, 0, 0},
        {0xFFFFFFFFu, 0, S_FALSE, 0, 0},  // (count + 1) x 12 wraps 32 bits
    };
    for (const auto& r : rows) {
        EventSource source(r.count, r.filled);
        // The vector starts with 7 entries, so each row's size check shows that the old contents
        // were replaced.
        std::vector<lumbra::EventRecord> events(7);
        EXPECT_EQ(player::read_event_records(&source, &events), r.result) << r.count;
        EXPECT_EQ(events.size(), r.records) << r.count;
        EXPECT_EQ(source.fills, r.fills) << r.count;
        if (!events.empty()) {
            // The last record's time, 1000 + records - 1, shows the records were taken in block
            // order.
            EXPECT_EQ(events.back().time, 1000 + r.records - 1);
        }
    }
    std::vector<lumbra::EventRecord> events;
    EXPECT_EQ(player::read_event_records(nullptr, &events), E_POINTER);
}

}  // namespace
