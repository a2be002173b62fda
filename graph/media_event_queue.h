// The graph's event queue: filters post from any thread (Notify), the
// application takes events (GetEvent) or waits for completion. EC_COMPLETE
// from the renderers is gathered: one EC_COMPLETE is queued once every
// renderer counted at the last Run has sent its own.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "graph/interfaces.h"
#include "platform/sync.h"

namespace graph {

struct QueuedEvent {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
};

class CMediaEventQueue {
public:
    CMediaEventQueue();

    void post(LONG code, LONG_PTR param1, LONG_PTR param2);
    // E_ABORT when nothing came within timeout_ms (negative: no limit).
    HRESULT take(QueuedEvent* event, LONG timeout_ms);
    HRESULT wait_for_completion(LONG timeout_ms, LONG* code);
    // Renderers that must complete before EC_COMPLETE is queued; resets the count.
    void expect_completions(int renderers);
    void clear();
    platform::Event* handle() { return &not_empty_; }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    // guarded by mutex_:
    std::deque<QueuedEvent> events_;
    int expected_ = 0;
    int completed_ = 0;
    platform::Event not_empty_;  // manual reset, set while events_ is not empty
};

}  // namespace graph
