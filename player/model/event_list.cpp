/*
 * Holds either the recording's events or a search's hits, never both, and formats a row only when
 * asked; results_ picks which vector size() and row() read.
 */
#include "player/model/event_list.h"

namespace player::model {

void EventList::show_events(const std::vector<lumbra::EventRecord>& events)
{
    hits_.clear();
    events_ = events;
    results_ = false;
}

void EventList::show_results(std::vector<lumbra::SearchResultRecord> results)
{
    events_.clear();
    hits_ = std::move(results);
    results_ = true;
}

void EventList::clear()
{
    events_.clear();
    hits_.clear();
    results_ = false;
}

EventRow EventList::row(size_t i) const
{
    if (i >= size())
        return {};
    return results_ ? search_row(hits_[i]) : event_row(events_[i]);
}

}  // namespace player::model
