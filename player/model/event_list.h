// What the window's event list (control 1046) shows: after an open the
// recording's own events, after a search its hits. Rows are formatted when
// they are shown, so a recording with a great many events costs its
// records, not their texts.
//
// Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lumbra/hv_records.h"
#include "player/model/event_search.h"

namespace player::model {

class EventList {
public:
    void show_events(const std::vector<lumbra::EventRecord>& events);
    void show_results(std::vector<lumbra::SearchResultRecord> results);
    void clear();

    size_t size() const { return results_ ? hits_.size() : events_.size(); }
    bool empty() const { return size() == 0; }
    bool showing_results() const { return results_; }
    // The row's texts and time; an empty row past the end.
    EventRow row(size_t i) const;

private:
    std::vector<lumbra::EventRecord> events_;
    std::vector<lumbra::SearchResultRecord> hits_;
    bool results_ = false;
};

}  // namespace player::model
