/*
 * A reference clock counts time in 100 ns units and fires advice requests, stored by cookie.
 * fire_due removes the requests that are due and calls their sinks, either at once in AdviseTime
 * or from CSystemClock's timer thread. That thread starts with the first request that is not yet
 * due. mutex_ guards the requests. firing_ is held for a whole firing pass, so Unadvise can wait
 * until a call in progress is over.
 */
#include "graph/reference_clock.h"

#include <chrono>
#include <cstdint>
#include <new>
#include <vector>

namespace graph {

CBaseReferenceClock::CBaseReferenceClock(const char* name)
    : CUnknown(name)
{
}

HRESULT CBaseReferenceClock::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (iid == IID_IReferenceClock || iid == IID_IUnknown) {
        return com::get_interface(static_cast<IReferenceClock*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CBaseReferenceClock::GetTime(REFERENCE_TIME* time)
{
    if (time == nullptr)
        return E_POINTER;
    *time = now();
    return S_OK;
}

HRESULT CBaseReferenceClock::AdviseTime(REFERENCE_TIME base, REFERENCE_TIME offset, IReferenceClockSink* sink,
                                        DWORD_PTR* cookie)
{
    if (sink == nullptr || cookie == nullptr)
        return E_POINTER;
    // Negative times are refused, and so is a sum that would overflow, such as a base of INT64_MAX
    // - 5 with an offset of 10.
    if (base < 0 || offset < 0 || base > INT64_MAX - offset)
        return E_INVALIDARG;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        *cookie = next_cookie_++;
        advices_[*cookie] = Advice{base + offset, sink};
    }
    // A request that is already due fires on the caller's thread; otherwise the timer is told to
    // plan again.
    if (base + offset <= now()) {
        fire_due();
    } else {
        advice_added();
    }
    return S_OK;
}

HRESULT CBaseReferenceClock::Unadvise(DWORD_PTR cookie)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A request removed before it fired gives S_OK.
        if (advices_.erase(cookie) != 0)
            return S_OK;
    }
    // Fired already, or being fired right now: wait until that call is over.
    std::lock_guard<std::mutex> wait(firing_);
    return S_FALSE;
}

REFERENCE_TIME CBaseReferenceClock::fire_due()
{
    // firing_ is held across the whole pass, including the sink calls.
    std::lock_guard<std::mutex> firing(firing_);
    std::vector<std::pair<DWORD_PTR, IReferenceClockSink*>> due;
    REFERENCE_TIME next = INT64_MAX;
    {
        // The time is read once, and every request due by then fires in this pass.
        const REFERENCE_TIME t = now();
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = advices_.begin(); it != advices_.end();) {
            if (it->second.due <= t) {
                due.emplace_back(it->first, it->second.sink);
                it = advices_.erase(it);
            } else {
                if (it->second.due < next)
                    next = it->second.due;
                ++it;
            }
        }
    }
    // Sinks are called after mutex_ is released, so new requests can be added meanwhile.
    for (auto& [cookie, sink] : due)
        sink->ClockTimeReached(cookie);
    // The result is the earliest due time still waiting, or INT64_MAX when nothing is.
    return next;
}

CSystemClock::CSystemClock()
    : CBaseReferenceClock("system clock")
{
}

CSystemClock::~CSystemClock()
{
    {
        std::lock_guard<std::mutex> lock(timer_mutex_);
        // shutdown_ is set under timer_mutex_, so the loop cannot miss it between its check and
        // its wait.
        shutdown_ = true;
    }
    timer_wake_.notify_all();
    timer_.join();
}

HRESULT CSystemClock::create(IReferenceClock** clock)
{
    if (clock == nullptr)
        return E_POINTER;
    auto* made = new (std::nothrow) CSystemClock;
    if (made == nullptr)
        return E_OUTOFMEMORY;
    return com::get_interface(static_cast<IReferenceClock*>(made), reinterpret_cast<void**>(clock));
}

REFERENCE_TIME CSystemClock::now()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // For example, 1,234,567 ns gives 12,345 units.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
}

void CSystemClock::advice_added()
{
    // The timer thread starts only once, on the first request that is not yet due.
    std::call_once(timer_started_, [this] { timer_.start([this] { return timer_loop(); }); });
    {
        std::lock_guard<std::mutex> lock(timer_mutex_);
        // replan_ makes the loop work out its wait again.
        replan_ = true;
    }
    timer_wake_.notify_all();
}

uint32_t CSystemClock::timer_loop()
{
    std::unique_lock<std::mutex> lock(timer_mutex_);
    while (!shutdown_) {
        // replan_ is cleared before firing; a request added during fire_due sets it again, and the
        // loop then runs once more without waiting.
        replan_ = false;
        lock.unlock();
        const REFERENCE_TIME next = fire_due();
        lock.lock();
        if (shutdown_ || replan_)
            continue;
        if (next == INT64_MAX) {
            timer_wake_.wait(lock, [this] { return shutdown_ || replan_; });
        } else {
            // For example, a next time 50,000 units ahead gives 5,000,000 ns, which is 5 ms; a
            // next time already past gives a wait of zero or less, which returns at once.
            const auto wait = std::chrono::nanoseconds((next - now()) * 100);
            timer_wake_.wait_for(lock, wait, [this] { return shutdown_ || replan_; });
        }
    }
    return 0;
}

}  // namespace graph
