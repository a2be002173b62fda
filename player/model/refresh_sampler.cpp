/*
 * Reads the source filter's position, frame rate and resolution on its own thread once per period,
 * and passes each reading, numbered from 1, to a callback. start stops any running sampler before
 * beginning. stop joins the thread before returning.
 */
#include "player/model/refresh_sampler.h"

namespace player::model {

bool RefreshSampler::start(IHVSourceFilter* filter, Callback callback, uint32_t period_ms)
{
    // The old thread has ended before filter_, callback_ and the period are replaced, so it never
    // sees them change.
    stop();
    if (!filter)
        return false;
    filter_ = filter;
    callback_ = std::move(callback);
    period_ms_ = period_ms;
    stop_.reset();
    return thread_.start([this] { return run(); });
}

void RefreshSampler::stop()
{
    if (!thread_.started())
        return;
    stop_.set();
    // The thread is joined before filter_ is cleared, so a reading in progress still has its
    // filter.
    thread_.join();
    filter_ = nullptr;
}

RefreshSample RefreshSampler::sample(uint64_t serial)
{
    RefreshSample s;
    s.serial = serial;
    uint32_t permille = 0;
    s.have_time = !HDA_FAILED(filter_->GetPos(&permille, 0, &s.time));
    const int active = active_channel_.load();
    // An active channel outside 0..15 reads channel 0's frame rate.
    filter_->GetFrameRate(&s.fps, static_cast<uint8_t>(active >= 0 && active < 16 ? active : 0));
    filter_->GetInfo(kHVInfoResolution, &s.resolution);
    return s;
}

// Waits on the stop event between readings: a stop ends the wait at once.
uint32_t RefreshSampler::run()
{
    uint64_t serial = 0;
    while (platform::wait_for(stop_, period_ms_) == platform::kWaitTimeout) {
        const RefreshSample s = sample(++serial);
        if (callback_)
            callback_(s);
    }
    return 0;
}

}  // namespace player::model
