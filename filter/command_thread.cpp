/*
 * Runs the command handshake on one platform thread: two events signal each command and its
 * answer, and two atomics carry their values.
 */
#include "filter/command_thread.h"

namespace lvt {

CommandThread::~CommandThread() { join(); }

bool CommandThread::create(std::function<uint32_t()> body)
{
    if (thread_)
        return false;
    auto thread = std::make_unique<platform::Thread>();
    if (!thread->start(std::move(body)))
        return false;
    thread_ = std::move(thread);
    return true;
}

void CommandThread::join()
{
    if (!thread_)
        return;
    thread_->join();
    thread_.reset();
    // Both events are cleared, so a request or reply left by the ended thread cannot reach the
    // next one.
    request_.reset();
    reply_.reset();
}

uint32_t CommandThread::call_worker(uint32_t cmd)
{
    std::lock_guard<std::mutex> lock(call_mutex_);
    if (!thread_ || thread_->finished())
        return kNoThread;
    param_.store(cmd);
    request_.set();
    // A worker that ends without answering must not leave the caller hanging.
    platform::Waitable* objects[] = {&reply_, thread_.get()};
    // The thread object is signalled when its body returns, so a worker that ends also wakes the
    // caller.
    const uint32_t r = platform::wait_for_multiple(objects, 2, false, platform::kInfinite);
    if (r == platform::kWaitObject0)
        return reply_value_.load();
    // Clears a command that the ended worker never took.
    request_.reset();
    return kNoThread;
}

uint32_t CommandThread::get_request()
{
    platform::wait_for(request_, platform::kInfinite);
    request_.reset();
    return param_.load();
}

bool CommandThread::check_request(uint32_t* cmd)
{
    if (!request_.is_set())
        return false;
    request_.reset();
    if (cmd)
        *cmd = param_.load();
    return true;
}

void CommandThread::reply(uint32_t value)
{
    reply_value_.store(value);
    reply_.set();
}

}  // namespace lvt
