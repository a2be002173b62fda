/*
 * Queues graph events under one mutex and wakes waiters through a condition variable. A
 * manual-reset event mirrors whether the queue holds anything. post counts EC_COMPLETE against the
 * number set by expect_completions and queues only the one that reaches it. take removes events in
 * order, while wait_for_completion only looks, leaving the event queued for take.
 */
#include "graph/media_event_queue.h"

#include <chrono>

#include "graph/errors.h"

namespace graph {

CMediaEventQueue::CMediaEventQueue()
    : not_empty_(true, false)
{
}

void CMediaEventQueue::post(LONG code, LONG_PTR param1, LONG_PTR param2)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With 2 expected, the first EC_COMPLETE makes 1 and is dropped, the second makes 2 and is
        // queued, and a third makes 3 and is dropped. With 0 expected, every one is queued.
        if (code == EC_COMPLETE) {
            // One renderer finished: the graph is complete when all have.
            if (++completed_ < expected_)
                return;
            if (completed_ > expected_ && expected_ > 0)
                return;
        }
        events_.push_back({code, param1, param2});
        not_empty_.set();
    }
    posted_.notify_all();
}

HRESULT CMediaEventQueue::take(QueuedEvent* event, LONG timeout_ms)
{
    if (event == nullptr)
        return E_POINTER;
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [this] { return !events_.empty(); };
    if (timeout_ms < 0) {
        posted_.wait(lock, ready);
    } else if (!posted_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready)) {
        return E_ABORT;
    }
    *event = events_.front();
    events_.pop_front();
    if (events_.empty())
        not_empty_.reset();
    return S_OK;
}

HRESULT CMediaEventQueue::wait_for_completion(LONG timeout_ms, LONG* code)
{
    if (code == nullptr)
        return E_POINTER;
    std::unique_lock<std::mutex> lock(mutex_);
    auto done = [&] {
        for (const QueuedEvent& e : events_) {
            if (e.code == EC_COMPLETE || e.code == EC_ERRORABORT || e.code == EC_USERABORT) {
                *code = e.code;
                return true;
            }
        }
        return false;
    };
    if (timeout_ms < 0) {
        posted_.wait(lock, done);
        return S_OK;
    }
    return posted_.wait_for(lock, std::chrono::milliseconds(timeout_ms), done) ? S_OK : E_ABORT;
}

void CMediaEventQueue::expect_completions(int renderers)
{
    std::lock_guard<std::mutex> lock(mutex_);
    expected_ = renderers;
    completed_ = 0;
}

void CMediaEventQueue::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
    not_empty_.reset();
}

}  // namespace graph
