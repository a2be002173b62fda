/*
 * Checks run_open_disk, which lets the filter's TrackInit run while it polls GetProgress. It
 * passes each value through shown_progress to the callback and finally returns TrackInit's status,
 * leaving no extra thread behind.
 */
#include "player/core/open_disk.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/sync.h"
#include "player/core/fake_controls.h"
#include "support/process_counts.h"

namespace {

// Indexes until released, reporting the reader's count of 1000 meanwhile.
class SlowIndexer : public test_support::FakeSourceControl {
public:
    explicit SlowIndexer(test_support::Trace* trace)
        : FakeSourceControl(trace)
    {
    }
    platform::Event release{true, false};
    HDA_STATUS TrackInit(uint32_t, uint32_t) override
    {
        // TrackInit blocks until the test sets release, capped at five seconds, so the progress
        // loop has to keep polling meanwhile.
        platform::wait_for(release, 5000);
        return HDA_E_NOVIDEO;
    }
    HDA_STATUS GetProgress(uint32_t* progress, uint32_t) override
    {
        *progress = 1000;
        return HDA_OK;
    }
};

}  // namespace

TEST(OpenDisk, PollsProgressWhileIndexingAndReturnsTheIndexingResult)
{
    test_support::Trace trace;
    SlowIndexer filter(&trace);
    lumbra::DriveRecord record{};
    const size_t threads = test_support::thread_count();
    std::vector<uint32_t> shown;
    const HDA_STATUS st = player::run_open_disk(&filter, record, [&](uint32_t p) {
        shown.push_back(p);
        // Releasing only after the second report proves polling repeats while TrackInit is still
        // blocked.
        if (shown.size() == 2)
            filter.release.set();
    });
    EXPECT_EQ(st, HDA_E_NOVIDEO);
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], 900u);  // the bar never shows the end before the thread has ended
    // An unchanged thread count shows the indexing thread has ended by the time run_open_disk
    // returns.
    EXPECT_EQ(test_support::thread_count(), threads);
    // Values below the cap pass through unchanged, as 450 shows.
    EXPECT_EQ(player::shown_progress(450), 450u);
    // A null filter yields HDA_E_FAIL.
    EXPECT_EQ(player::run_open_disk(nullptr, record, {}), HDA_E_FAIL);
}
