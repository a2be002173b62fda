/*
 * Runs the request/reply handshake between controlling threads and one worker: CallWorker, holding
 * access_lock_, stores param_, sets request_ and waits for reply_ or the thread's end; the worker
 * takes the request with GetRequest (blocking) or CheckRequest (polling), each clearing request_,
 * and answers with Reply, which stores reply_value_ before setting reply_.
 */
#include "graph/am_thread.h"

namespace graph {

CAMThread::CAMThread()
    : request_(true, false),
      reply_(false, false)
{
}

CAMThread::~CAMThread() { Close(); }

bool CAMThread::Create()
{
    platform::ScopedLock lock(access_lock_);
    if (running_)
        return false;
    thread_.join();  // a previous worker that has ended
    if (!thread_.start([this] { return ThreadProc(); }))
        return false;
    running_ = true;
    return true;
}

HRESULT CAMThread::CallWorker(DWORD request)
{
    platform::ScopedLock lock(access_lock_);
    if (!running_)
        return E_UNEXPECTED;
    param_ = request;
    request_.set();
    platform::Waitable* both[] = {&reply_, &thread_};
    if (platform::wait_for_multiple(both, 2, false, platform::kInfinite) != platform::kWaitObject0) {
        // The worker ended without answering.
        request_.reset();
        return E_UNEXPECTED;
    }
    return reply_value_;
}

void CAMThread::Close()
{
    platform::ScopedLock lock(access_lock_);
    thread_.join();
    // running_ drops only here, so after a worker ends by itself Create keeps returning false
    // until Close is called.
    running_ = false;
}

bool CAMThread::ThreadExists() const { return running_.load(); }

DWORD CAMThread::GetRequest()
{
    platform::wait_for(request_, platform::kInfinite);
    request_.reset();
    last_request_ = param_;
    return param_;
}

bool CAMThread::CheckRequest(DWORD* request)
{
    if (!request_.is_set())
        return false;
    request_.reset();
    last_request_ = param_;
    if (request != nullptr)
        *request = param_;
    return true;
}

void CAMThread::Reply(HRESULT reply)
{
    reply_value_ = reply;
    reply_.set();
}

}  // namespace graph
