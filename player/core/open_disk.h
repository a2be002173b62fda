// The open-disk step: TrackInit (the reader's long indexing pass) on a worker
// thread while the caller's thread polls GetProgress every 300 ms and reports
// it. The worker is joined before the step returns.
#pragma once

#include <cstdint>
#include <functional>

#include "lumbra/hv_records.h"
#include "lumbra/hv_source_filter.h"

namespace player {

// Called on the caller's thread after each 300 ms slice with the progress
// as the player shows it (0..1000; a reported 1000 shows as 900 until the
// thread has ended).
using ProgressCallback = std::function<void(uint32_t shown)>;

inline constexpr uint32_t kOpenDiskPollMs = 300;

// What a reported progress value shows as.
uint32_t shown_progress(uint32_t reported);

// TrackInit's status; HDA_E_FAIL when no thread could be started or the
// filter is null.
HDA_STATUS run_open_disk(IHVSourceFilter* filter, const lumbra::DriveRecord& record, const ProgressCallback& progress);

}  // namespace player
