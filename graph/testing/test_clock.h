// A reference clock that moves only when a test says so. Advances fire the
// due advices on the calling thread.
#pragma once

#include <atomic>

#include "graph/reference_clock.h"

namespace graph::testing {

class CTestClock : public CBaseReferenceClock {
public:
    explicit CTestClock(REFERENCE_TIME start = 0) : CBaseReferenceClock("test clock"), now_(start) {}

    void set_time(REFERENCE_TIME t) {
        now_ = t;
        fire_due();
    }
    void advance(REFERENCE_TIME delta) { set_time(now_ + delta); }
    REFERENCE_TIME time() const { return now_; }

protected:
    REFERENCE_TIME now() override { return now_; }

private:
    std::atomic<REFERENCE_TIME> now_;
};

}  // namespace graph::testing
