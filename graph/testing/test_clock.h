// A reference clock that moves only when a test says so. Advances fire the
// due advices on the calling thread. A test can wait until a filter has
// asked to be told of a time still to come (a renderer waiting to show a
// sample), instead of guessing how long that takes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "graph/reference_clock.h"

namespace graph::testing {

class CTestClock : public CBaseReferenceClock {
public:
    explicit CTestClock(REFERENCE_TIME start = 0)
        : CBaseReferenceClock("test clock"),
          now_(start)
    {
    }

    void set_time(REFERENCE_TIME t)
    {
        now_ = t;
        fire_due();
    }
    void advance(REFERENCE_TIME delta) { set_time(now_ + delta); }
    REFERENCE_TIME time() const { return now_; }

    // True once count advices for a time still to come were made in all
    // (since the clock was made) within timeout_ms.
    bool wait_for_future_advices(int count, uint32_t timeout_ms)
    {
        std::unique_lock<std::mutex> lock(advised_mutex_);
        return advised_changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                         [&] { return future_advices_ >= count; });
    }

protected:
    REFERENCE_TIME now() override { return now_; }
    void advice_added() override
    {
        {
            std::lock_guard<std::mutex> lock(advised_mutex_);
            ++future_advices_;
        }
        advised_changed_.notify_all();
    }

private:
    std::atomic<REFERENCE_TIME> now_;
    std::mutex advised_mutex_;
    std::condition_variable advised_changed_;
    int future_advices_ = 0;  // guarded by advised_mutex_
};

}  // namespace graph::testing
