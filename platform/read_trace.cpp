#include "platform/read_trace.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace platform {

namespace {

std::atomic<ReadTrace*> g_trace{nullptr};
// Reports hold it shared while they call the trace; replacing the trace
// takes it exclusively, so once set_read_trace has returned no thread is
// still inside the trace it replaced and its owner may destroy it.
std::shared_mutex g_calls;
thread_local int t_muted = 0;  // ReadTraceMute objects alive on this thread

}  // namespace

ReadTrace* set_read_trace(ReadTrace* trace)
{
    std::unique_lock lock(g_calls);
    return g_trace.exchange(trace, std::memory_order_acq_rel);
}

ReadTraceMute::ReadTraceMute() { ++t_muted; }

ReadTraceMute::~ReadTraceMute() { --t_muted; }

void report_read(uint64_t offset, uint64_t bytes)
{
    if (t_muted != 0 || !g_trace.load(std::memory_order_relaxed))
        return;
    std::shared_lock lock(g_calls);
    if (ReadTrace* t = g_trace.load(std::memory_order_acquire))
        t->on_read(offset, bytes);
}

}  // namespace platform
