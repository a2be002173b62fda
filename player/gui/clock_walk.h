// The clock report of the open recording, made in the background after an
// open: a reader of its own walks every unit in recording order and the
// report's gaps and backward steps come back as spans for the slider's
// marks. Cancelled and joined when the media closes and when the window
// goes; a cancelled walk reports nothing. Its reads are not recorded: the
// manifests of what the window saves list what playback and the exports
// read, not the whole recording the report walked.
//
// start(), cancel() and stop() on the window thread; done runs on the
// walk's thread.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "lumbra/hv_records.h"
#include "platform/sync.h"
#include "player/evidence/clock_report.h"
#include "player/model/clock_marks.h"

namespace player::gui {

class ClockWalk {
public:
    using Done = std::function<void(std::vector<model::ClockSpan> spans)>;

    ClockWalk() = default;
    ~ClockWalk() { stop(); }
    ClockWalk(const ClockWalk&) = delete;
    ClockWalk& operator=(const ClockWalk&) = delete;

    // Starts the walk of record's recording (a walk still running is
    // stopped first). False when no thread could be started.
    bool start(const lumbra::DriveRecord& record, Done done);
    // Asks the walk to end at its next unit; returns at once.
    void cancel() { cancel_.store(true); }
    // Cancels and waits for the walk's thread.
    void stop();
    bool running() const { return thread_.started() && !thread_.finished(); }

private:
    platform::Thread thread_;
    std::atomic<bool> cancel_{false};
};

// The gaps and backward steps of a report, one span each.
std::vector<model::ClockSpan> clock_spans(const std::vector<evidence::ChannelClock>& channels);

}  // namespace player::gui
