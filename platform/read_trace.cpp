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

}  // namespace

ReadTrace* set_read_trace(ReadTrace* trace)
{
    std::unique_lock lock(g_calls);
    return g_trace.exchange(trace, std::memory_order_acq_rel);
}

void report_read(uint64_t offset, uint64_t bytes)
{
    if (!g_trace.load(std::memory_order_relaxed))
        return;
    std::shared_lock lock(g_calls);
    if (ReadTrace* t = g_trace.load(std::memory_order_acquire))
        t->on_read(offset, bytes);
}

}  // namespace platform
