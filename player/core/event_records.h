// The recording's event list, read from the source filter after the open:
// GetEventCount, then GetEvents into a block of that many records plus the
// record that carries the count the filter filled.
//
// The count comes from the drive: above lumbra::kMaxEventRecords it is
// refused (logged) before anything is allocated from it, and the recording
// plays without an event list.
#pragma once

#include <vector>

#include "lumbra/hv_records.h"
#include "lumbra/hv_source_filter.h"

namespace player {

// S_OK with the records (fewer when the filter filled fewer); S_FALSE and
// none for a count refused; E_OUTOFMEMORY when the block cannot be had;
// E_POINTER for a null argument.
HRESULT read_event_records(IHVSourceFilter* source, std::vector<lumbra::EventRecord>* events);

}  // namespace player
