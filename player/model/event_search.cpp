/*
 * Turns the search dialog's criteria into SearchEvents arguments, runs the two-step search through
 * the source filter, and formats the event list's rows. run_event_search checks the count
 * SearchEvents reports against kMaxListedEvents before sizing its buffer, then lets
 * GetSearchResults fill it.
 */
#include "player/model/event_search.h"

#include <cstdio>
#include <new>

#include "player/model/device_time.h"
#include "player/model/event_bars.h"

namespace player::model {

namespace {

std::string camera_text(unsigned channel)
{
    char text[16];
    // Shows channel + 1 with two digits, so channel 0 shows as "01".
    std::snprintf(text, sizeof text, "%02u", channel + 1);
    return text;
}

const char* type_name(uint32_t type)
{
    // Only a type equal to one kind has a name; any combination of kinds gives an empty text.
    switch (type) {
    case lumbra::kEventAlarm:
        return "ALARM";
    case lumbra::kEventEvent:
        return "EVENT";
    case lumbra::kEventMotion:
        return "MOTION";
    case lumbra::kEventVideoLoss:
        return "VLOSS";
    default:
        return "";
    }
}

}  // namespace

uint32_t search_type_mask(const SearchCriteria& c)
{
    return (c.alarm ? lumbra::kEventAlarm : 0u) | (c.event ? lumbra::kEventEvent : 0u) |
           (c.motion ? lumbra::kEventMotion : 0u) | (c.video_loss ? lumbra::kEventVideoLoss : 0u);
}

uint8_t search_channel(const SearchCriteria& c)
{
    return c.camera >= 0 && c.camera < kAllCameras ? static_cast<uint8_t>(c.camera) : lumbra::kAllChannels;
}

SearchResult run_event_search(IHVSourceFilter* filter, const SearchCriteria& c)
{
    SearchResult r;
    if (!filter)
        return r;
    uint32_t count = 0;
    // A failed search and a zero count both return kNoEvents, with reported left at 0.
    if (HDA_FAILED(filter->SearchEvents(c.start, c.end, search_channel(c), search_type_mask(c), &count)) || count == 0)
        return r;
    r.reported = count;
    if (count > kMaxListedEvents) {
        r.outcome = SearchOutcome::kTooMany;
        return r;
    }
    try {
        // The count comes from the drive, so the allocation is guarded; a failure reports
        // kNoMemory instead of throwing out of the search.
        r.records.assign(count, lumbra::SearchResultRecord{});
    } catch (const std::bad_alloc&) {
        r.outcome = SearchOutcome::kNoMemory;
        return r;
    }
    const HDA_STATUS got = filter->GetSearchResults(reinterpret_cast<uint8_t*>(r.records.data()));
    if (HDA_FAILED(got)) {
        r.records.clear();
        return r;
    }
    // Our filter answers with the number of records it wrote; a plain
    // success code (above any count taken here) means all of them.
    static_assert(kMaxListedEvents < HDA_OK);
    // A smaller return trims the records to those written: a count of 40 and a return of 25 keep
    // 25 records.
    if (got < count)
        r.records.resize(got);
    // A filter that reports writing no records gives kNoEvents.
    r.outcome = r.records.empty() ? SearchOutcome::kNoEvents : SearchOutcome::kFound;
    return r;
}

EventRow search_row(const lumbra::SearchResultRecord& record)
{
    return {camera_text(record.channel), type_name(record.type), picker_text(record.time), record.time};
}

EventRow event_row(const lumbra::EventRecord& record)
{
    return {camera_text(record.channel), event_colour_name(event_colour(record.kind)), picker_text(record.time),
            record.time};
}

}  // namespace player::model
