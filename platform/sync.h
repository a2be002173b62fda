// Synchronisation objects with the semantics the readers, the filter and the
// player were designed around: events (auto- and manual-reset), counting
// semaphores with a maximum, re-entrant critical sections, threads with an
// exit code, and waits on one or several objects with a millisecond time-out.
//
// All waitable objects share one internal mutex and condition variable, so a
// wait on several objects of different kinds is exact (no polling). Signalling
// is cheap enough for our scale: a few dozen threads at most.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;
inline constexpr uint32_t kWaitObject0 = 0;  // + index of the signalled object
inline constexpr uint32_t kWaitTimeout = 258;
inline constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;

// Something a thread can wait for. Any thread may wait; state changes are
// made under the shared sync mutex.
class Waitable {
public:
    Waitable() = default;
    Waitable(const Waitable&) = delete;
    Waitable& operator=(const Waitable&) = delete;
    virtual ~Waitable() = default;

protected:
    friend uint32_t wait_for_multiple(Waitable* const* objects, size_t count, bool wait_all, uint32_t timeout_ms);
    // Both are called with the sync mutex held.
    virtual bool signalled() const = 0;
    // Takes what a satisfied wait takes: an auto-reset event resets, a
    // semaphore count drops by one. Nothing for manual events and threads.
    virtual void acquire() {}
    static std::mutex& sync_mutex();
    static void notify_all_waiters();
};

class Event : public Waitable {
public:
    Event(bool manual_reset, bool initially_set);
    void set();
    void reset();
    // Whether the event is set right now, without taking it.
    bool is_set() const;

protected:
    bool signalled() const override { return state_; }
    void acquire() override;

private:
    const bool manual_;
    bool state_;  // guarded by sync_mutex()
};

class Semaphore : public Waitable {
public:
    Semaphore(long initial, long maximum);
    // Adds count; fails (false, nothing changes) when the maximum would be
    // passed or count is not positive. previous receives the old count.
    bool release(long count = 1, long* previous = nullptr);
    long count() const;

protected:
    bool signalled() const override { return count_ > 0; }
    void acquire() override { --count_; }

private:
    const long max_;
    long count_;  // guarded by sync_mutex()
};

// Re-entrant lock: the owning thread may enter again.
class CriticalSection {
public:
    void enter() { mutex_.lock(); }
    bool try_enter() { return mutex_.try_lock(); }
    void leave() { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};

class ScopedLock {
public:
    explicit ScopedLock(CriticalSection& cs)
        : cs_(cs)
    {
        cs_.enter();
    }
    ~ScopedLock() { cs_.leave(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CriticalSection& cs_;
};

// A thread with an exit code. It is signalled once its body has returned.
// The owner joins it: join() or the destructor, which joins when needed.
class Thread : public Waitable {
public:
    Thread() = default;
    ~Thread() override;
    // Starts body on a new thread; false when one is already started or the
    // system cannot create it.
    bool start(std::function<uint32_t()> body);
    // Waits for the body to return; safe to call more than once.
    void join();
    bool started() const { return worker_.joinable(); }
    bool finished() const;
    // 259 (still active) until the body has returned.
    uint32_t exit_code() const;

protected:
    bool signalled() const override { return done_; }

private:
    std::thread worker_;
    bool done_ = false;    // guarded by sync_mutex()
    uint32_t code_ = 259;  // guarded by sync_mutex()
};

// Returns kWaitObject0 + index of the object that satisfied the wait (with
// wait_all, kWaitObject0), kWaitTimeout, or kWaitFailed for bad arguments
// (no objects, more than 64, a null entry).
uint32_t wait_for_multiple(Waitable* const* objects, size_t count, bool wait_all, uint32_t timeout_ms);
uint32_t wait_for(Waitable& object, uint32_t timeout_ms);

void sleep_ms(uint32_t ms);
// Milliseconds since an arbitrary start, wrapping at 2^32 like the system's tick.
uint32_t tick_count();
uint32_t time_get_time();
// The timer-resolution calls: Linux timers are already fine-grained, so these
// only answer success (0).
uint32_t time_begin_period(uint32_t ms);
uint32_t time_end_period(uint32_t ms);

// The operating system's major version as the system's version checks see it.
inline constexpr uint32_t kOsMajorVersion = 6;

}  // namespace platform
