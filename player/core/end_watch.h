// Lets the play-state machine notice the end of the recording while a
// session plays: every period it asks PlayControl::pause_at_end, which pauses
// RUN and STEP once the filter stands at the end (forward: after the last
// unit up to the latest time; backward: before the earliest) and the
// windows have shown the last pictures delivered. It runs on a
// thread of its own, so the end is noticed whichever front end (window,
// command line) drives the session.
//
// start and stop on the thread that owns the session; stop joins the
// thread, so the PlayControl (and the filter behind it) may go once it
// returns.
#pragma once

#include <cstdint>

#include "platform/sync.h"

namespace player {

class PlayControl;

inline constexpr uint32_t kEndWatchPeriodMs = 100;

class EndWatch {
public:
    EndWatch() = default;
    ~EndWatch() { stop(); }
    EndWatch(const EndWatch&) = delete;
    EndWatch& operator=(const EndWatch&) = delete;

    // play is borrowed until stop(). False when it is null or no thread
    // could be started.
    bool start(PlayControl* play, uint32_t period_ms = kEndWatchPeriodMs);
    void stop();
    bool running() const { return thread_.started(); }

private:
    uint32_t run();

    platform::Thread thread_;
    platform::Event stop_{true, false};
    PlayControl* play_ = nullptr;  // set before the thread starts, read only by it
    uint32_t period_ms_ = kEndWatchPeriodMs;
};

}  // namespace player
