// A worker thread driven by requests: a caller posts a request and waits for
// the worker's reply (CallWorker); the worker takes requests (GetRequest, or
// CheckRequest between units of work) and answers each with Reply.
//
// Threads: Create, CallWorker and Close on controlling threads, serialised
// by access_lock_ (one request in flight at a time); GetRequest,
// CheckRequest, Reply and ThreadProc on the worker. The request parameter
// and the reply value are handed over through the request and reply events,
// which order the accesses.
#pragma once

#include <atomic>

#include "lumbra/com.h"
#include "platform/sync.h"

namespace graph {

class CAMThread {
public:
    CAMThread();
    // Joins the worker. ThreadProc is the derived class's: its destructor
    // must have made the worker exit already.
    virtual ~CAMThread();
    CAMThread(const CAMThread&) = delete;
    CAMThread& operator=(const CAMThread&) = delete;

    // Starts ThreadProc; false when a worker exists or cannot be started.
    bool Create();
    // Posts request and waits for the reply. E_UNEXPECTED when there is no
    // worker, or when it ends without replying.
    HRESULT CallWorker(DWORD request);
    // Waits for the worker to end (it must be ending: send your exit request first).
    void Close();
    bool ThreadExists() const;

    // Worker side.
    DWORD GetRequest();
    bool CheckRequest(DWORD* request);
    void Reply(HRESULT reply);
    // Set while a request waits (manual reset, so a wait on it, alone or
    // with other objects, leaves the request pending): take the request with
    // GetRequest or CheckRequest afterwards.
    platform::Event& request_event() { return request_; }
    // The last request GetRequest / CheckRequest took (worker only).
    DWORD last_request() const { return last_request_; }

    // Serialises callers of CallWorker (and their Create / Close).
    platform::CriticalSection access_lock_;
    // Free for the worker and its controller to guard their shared state.
    platform::CriticalSection worker_lock_;

protected:
    virtual DWORD ThreadProc() = 0;

private:
    platform::Event request_;  // manual reset: a request is pending; cleared by the worker
    platform::Event reply_;    // auto-reset: the worker replied
    DWORD param_ = 0;          // written before request_ is set
    HRESULT reply_value_ = 0;  // written before reply_ is set
    DWORD last_request_ = 0;   // worker only
    platform::Thread thread_;
    std::atomic<bool> running_{false};  // changed under access_lock_
};

}  // namespace graph
