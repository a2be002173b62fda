/*
 * Stands in for the filter graph. Filters call Notify from any thread, each event is appended
 * under mutex_, and waiters on posted_ are woken. A test thread then reads the log with wait_for
 * or copies it with events. Only IFilterGraph, IUnknown and IMediaEventSink are answered here; any
 * other interface goes to CUnknown.
 */
#include "graph/testing/event_recorder.h"

#include <chrono>

namespace graph::testing {

CEventRecorder::CEventRecorder()
    : CUnknown("event recorder")
{
}

HRESULT CEventRecorder::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (iid == IID_IFilterGraph || iid == IID_IUnknown) {
        return com::get_interface(static_cast<IFilterGraph*>(this), object);
    }
    if (iid == IID_IMediaEventSink)
        return com::get_interface(static_cast<IMediaEventSink*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CEventRecorder::Notify(LONG code, LONG_PTR param1, LONG_PTR param2)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back({code, param1, param2});
    }
    // Waiters are woken after the lock is released, so a woken waiter can take mutex_ at once.
    posted_.notify_all();
    return S_OK;
}

bool CEventRecorder::wait_for(LONG code, uint32_t timeout_ms, PostedEvent* event)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const PostedEvent* found = nullptr;
    // The predicate scans the whole log, so an event posted before the call also counts, and the
    // earliest match is taken.
    posted_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
        for (const PostedEvent& e : events_) {
            if (e.code == code) {
                found = &e;
                return true;
            }
        }
        return false;
    });
    // The copy is made while the lock is still held, because found points into events_.
    if (found != nullptr && event != nullptr)
        *event = *found;
    return found != nullptr;
}

std::vector<PostedEvent> CEventRecorder::events()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

}  // namespace graph::testing
