#include "player/core/end_watch.h"

#include "player/core/play_control.h"

namespace player {

bool EndWatch::start(PlayControl* play, uint32_t period_ms)
{
    stop();
    if (!play)
        return false;
    play_ = play;
    period_ms_ = period_ms;
    stop_.reset();
    return thread_.start([this] { return run(); });
}

void EndWatch::stop()
{
    if (!thread_.started())
        return;
    stop_.set();
    thread_.join();
    play_ = nullptr;
}

// Waits on the stop event between looks: a stop ends the wait at once.
uint32_t EndWatch::run()
{
    while (platform::wait_for(stop_, period_ms_) == platform::kWaitTimeout)
        play_->pause_at_end();
    return 0;
}

}  // namespace player
