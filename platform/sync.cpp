/*
 * Implements every waitable object over one mutex and one condition variable, both function-local
 * statics created on first use. Each state change happens under the mutex and then wakes all
 * waiters, which re-check their whole object list. wait_for_multiple tests readiness and takes it
 * through acquire in one locked step, so no other waiter can take the same signal in between.
 */
#include "platform/sync.h"

#include <chrono>
#include <condition_variable>

namespace platform {
namespace {

std::condition_variable& changed()
{
    static std::condition_variable cv;
    return cv;
}

}  // namespace

std::mutex& Waitable::sync_mutex()
{
    static std::mutex m;
    return m;
}

void Waitable::notify_all_waiters() { changed().notify_all(); }

Event::Event(bool manual_reset, bool initially_set)
    : manual_(manual_reset),
      state_(initially_set)
{
}

void Event::set()
{
    std::lock_guard lock(sync_mutex());
    state_ = true;
    notify_all_waiters();
}

void Event::reset()
{
    std::lock_guard lock(sync_mutex());
    // No notification: clearing an event cannot make any wait ready.
    state_ = false;
}

bool Event::is_set() const
{
    std::lock_guard lock(sync_mutex());
    return state_;
}

// Runs with the sync mutex already held by wait_for_multiple, so it must not lock the
// non-recursive mutex again.
void Event::acquire()
{
    if (!manual_)
        state_ = false;
}

Semaphore::Semaphore(long initial, long maximum)
    : max_(maximum),
      count_(initial < 0 ? 0 : initial)
{
}

bool Semaphore::release(long count, long* previous)
{
    std::lock_guard lock(sync_mutex());
    // Written as count_ > max_ - count so the sum is never formed: with a maximum of 5 and a count
    // of 4, releasing 2 fails and changes nothing.
    if (count <= 0 || count_ > max_ - count)
        return false;
    if (previous)
        *previous = count_;
    count_ += count;
    notify_all_waiters();
    return true;
}

long Semaphore::count() const
{
    std::lock_guard lock(sync_mutex());
    return count_;
}

Thread::~Thread() { join(); }

bool Thread::start(std::function<uint32_t()> body)
{
    if (worker_.joinable() || !body)
        return false;
    {
        std::lock_guard lock(sync_mutex());
        done_ = false;
        code_ = 259;
    }
    try {
        // The exit code and done flag are set under the mutex before waiters are woken, so a
        // satisfied wait sees both.
        worker_ = std::thread([this, body = std::move(body)] {
            uint32_t code = body();
            std::lock_guard lock(sync_mutex());
            code_ = code;
            done_ = true;
            notify_all_waiters();
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void Thread::join()
{
    // A thread cannot join itself, so a call from the worker itself returns at once.
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id())
        worker_.join();
}

bool Thread::finished() const
{
    std::lock_guard lock(sync_mutex());
    return done_;
}

uint32_t Thread::exit_code() const
{
    std::lock_guard lock(sync_mutex());
    return code_;
}

uint32_t wait_for_multiple(Waitable* const* objects, size_t count, bool wait_all, uint32_t timeout_ms)
{
    if (!objects || count == 0 || count > 64)
        return kWaitFailed;
    for (size_t i = 0; i < count; ++i)
        if (!objects[i])
            return kWaitFailed;

    auto ready = [&]() -> long {
        // Every object must be signalled at the same moment before any is taken, so a partial set
        // takes nothing.
        if (wait_all) {
            for (size_t i = 0; i < count; ++i)
                if (!objects[i]->signalled())
                    return -1;
            for (size_t i = 0; i < count; ++i)
                objects[i]->acquire();
            return 0;
        }
        // The lowest-indexed signalled object wins, and only it is taken.
        for (size_t i = 0; i < count; ++i) {
            if (objects[i]->signalled()) {
                objects[i]->acquire();
                return static_cast<long>(i);
            }
        }
        return -1;
    };

    std::unique_lock lock(Waitable::sync_mutex());
    long which = ready();
    if (which >= 0)
        return kWaitObject0 + static_cast<uint32_t>(which);
    if (timeout_ms == 0)
        return kWaitTimeout;
    if (timeout_ms == kInfinite) {
        changed().wait(lock, [&] { return (which = ready()) >= 0; });
    } else {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        // wait_until returns the predicate's last result, so false means the deadline passed with
        // nothing ready.
        if (!changed().wait_until(lock, deadline, [&] { return (which = ready()) >= 0; }))
            return kWaitTimeout;
    }
    return kWaitObject0 + static_cast<uint32_t>(which);
}

uint32_t wait_for(Waitable& object, uint32_t timeout_ms)
{
    Waitable* one = &object;
    return wait_for_multiple(&one, 1, false, timeout_ms);
}

void sleep_ms(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint32_t tick_count()
{
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    // Truncating to 32 bits wraps the count about every 49.7 days.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

uint32_t time_get_time() { return tick_count(); }
uint32_t time_begin_period(uint32_t) { return 0; }
uint32_t time_end_period(uint32_t) { return 0; }

}  // namespace platform
