// Takes the refresh's reading of the source filter every 100 ms on a thread
// of its own, so that a filter busy with a load or a seek (its calls wait
// for the reader's lock) never holds up the window thread. The reading goes
// to a callback on the sampler's thread; the window posts it to itself.
//
// start and stop on the window thread; stop joins the thread, so the
// filter may be released once it returns.
#pragma once

#include <atomic>
#include <functional>

#include "lumbra/hv_source_filter.h"
#include "platform/sync.h"
#include "player/model/refresh.h"

namespace player::model {

class RefreshSampler {
public:
    using Callback = std::function<void(const RefreshSample& sample)>;

    RefreshSampler() = default;
    ~RefreshSampler() { stop(); }
    RefreshSampler(const RefreshSampler&) = delete;
    RefreshSampler& operator=(const RefreshSampler&) = delete;

    // filter is borrowed until stop(). False when the filter is null or no
    // thread could be started.
    bool start(IHVSourceFilter* filter, Callback callback, uint32_t period_ms = kRefreshPeriodMs);
    void stop();
    bool running() const { return thread_.started(); }

    // The channel whose frame rate is read (-1: none, channel 0's is read).
    void set_active_channel(int channel) { active_channel_.store(channel); }

private:
    uint32_t run();
    RefreshSample sample(uint64_t serial);

    platform::Thread thread_;
    platform::Event stop_{true, false};
    IHVSourceFilter* filter_ = nullptr;  // set before the thread starts, read only by it
    Callback callback_;                  // likewise
    uint32_t period_ms_ = kRefreshPeriodMs;
    std::atomic<int> active_channel_{-1};
};

}  // namespace player::model
