// The event search of the window: the criteria the search dialog collects,
// the arguments they give SearchEvents, the run through the source filter,
// and the rows of the event list (control 1046) for search results and for
// the recording's own event list.
//
// Counts come from the drive: a count above the most records a caller
// takes (kMaxListedEvents) is refused before anything is sized from it.
//
// Window thread only (the filter's calls run on the caller's thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lumbra/hv_records.h"
#include "lumbra/hv_source_filter.h"

namespace player::model {

inline constexpr int kAllCameras = 16;  // the camera box's "All"
inline constexpr uint32_t kMaxListedEvents = lumbra::kMaxEventRecords;

inline constexpr const char* kSearchCaption = "ERROR";
inline constexpr const char* kSearchNotForMzr = "This function is not available for MZR/MZX series.";
inline constexpr const char* kNoEventsFound = "No events are found that meet search conditions";

struct SearchCriteria {
    uint32_t start = 0;  // device seconds (the pickers' fields read as UTC)
    uint32_t end = 0;
    int camera = kAllCameras;  // 0..15 (shown 01..16) or kAllCameras
    bool alarm = true;
    bool event = true;
    bool motion = true;
    bool video_loss = true;
};

// Bit 0 alarm, 1 event, 2 motion, 3 video loss.
uint32_t search_type_mask(const SearchCriteria& criteria);
// The camera box's choice as SearchEvents' channel: 0..15, or 16 for all
// (also for anything out of range).
uint8_t search_channel(const SearchCriteria& criteria);

enum class SearchOutcome {
    kFound,     // records holds the hits
    kNoEvents,  // the filter found none, or refused the search
    kTooMany,   // reported is more than the player lists
    kNoMemory,  // the records could not be allocated
};

struct SearchResult {
    SearchOutcome outcome = SearchOutcome::kNoEvents;
    uint32_t reported = 0;  // the count SearchEvents gave
    std::vector<lumbra::SearchResultRecord> records;
};

// SearchEvents, then GetSearchResults into a buffer of the count it gave.
// A null filter finds nothing.
SearchResult run_event_search(IHVSourceFilter* filter, const SearchCriteria& criteria);

// One row of the event list: "Camera" ("01".."16"), "Event" ("ALARM",
// "EVENT", "MOTION", "VLOSS" or empty) and "Time" ("2026/12/12 10:00:15",
// the device seconds read as UTC), and the time a double click seeks to.
struct EventRow {
    std::string camera;
    std::string event;
    std::string time;
    uint32_t seconds = 0;
};

// A search hit: its type names the event only when it is a single type.
EventRow search_row(const lumbra::SearchResultRecord& record);
// An event block of the recording: the event its colour on the slider
// stands for (the strongest kind it holds).
EventRow event_row(const lumbra::EventRecord& record);

}  // namespace player::model
