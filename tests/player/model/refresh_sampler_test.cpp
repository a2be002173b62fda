/*
 * Checks RefreshSampler, which on its own thread reads a filter's position and frame rate and
 * hands each reading to a callback until stop. MovingFilter advances its reported time by one at
 * each GetPos and records the channel asked in GetFrameRate. Both are atomic because the sampler's
 * thread writes them while the test reads them.
 */
#include "player/model/refresh_sampler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "player/core/fake_controls.h"

namespace {

// A filter whose position moves on with every reading and that records the
// channel asked for its frame rate.
class MovingFilter : public test_support::FakeSourceControl {
public:
    MovingFilter()
        : FakeSourceControl(&trace_)
    {
    }
    HDA_STATUS GetPos(uint32_t* permille, uint32_t, uint32_t* time) override
    {
        *permille = 0;
        *time = 5000 + reads_++;
        return HDA_OK;
    }
    HDA_STATUS GetFrameRate(uint32_t* fps, uint8_t channel) override
    {
        last_channel_ = channel;
        *fps = 25;
        return HDA_OK;
    }
    std::atomic<uint32_t> reads_{0};
    std::atomic<int> last_channel_{-1};

private:
    test_support::Trace trace_;
};

TEST(RefreshSampler, ReadsOffTheCallersThreadUntilStopped)
{
    MovingFilter filter;
    player::model::RefreshSampler sampler;
    platform::Event got(true, false);
    std::mutex m;
    std::vector<player::model::RefreshSample> samples;
    // The channel set before start must reach GetFrameRate, as checked below.
    sampler.set_active_channel(7);
    ASSERT_TRUE(sampler.start(
        &filter,
        [&](const player::model::RefreshSample& s) {
            // The callback runs on the sampler's thread, so samples is guarded by m.
            std::lock_guard lock(m);
            samples.push_back(s);
            if (samples.size() == 3)
                got.set();
        },
        5));
    // Waits for the third sample; failing to arrive within the wait fails the test instead of
    // hanging it.
    ASSERT_EQ(platform::wait_for(got, 5000), platform::kWaitObject0);
    sampler.stop();
    EXPECT_FALSE(sampler.running());
    const uint32_t reads = filter.reads_.load();
    std::lock_guard lock(m);
    ASSERT_GE(samples.size(), 3u);
    EXPECT_TRUE(samples[0].have_time);
    EXPECT_EQ(samples[0].fps, 25u);
    // Consecutive times differ by one, so each sample makes one GetPos call, and serial counts
    // from 1.
    EXPECT_EQ(samples[1].time, samples[0].time + 1);
    EXPECT_EQ(samples[2].serial, 3u);
    EXPECT_EQ(filter.last_channel_.load(), 7);
    EXPECT_EQ(filter.reads_.load(), reads);  // nothing reads after stop returned
}

TEST(RefreshSampler, RefusesANullFilter)
{
    player::model::RefreshSampler sampler;
    // A null filter fails to start, and a stop afterwards is still allowed.
    EXPECT_FALSE(sampler.start(nullptr, {}));
    sampler.stop();  // harmless
}

}  // namespace
