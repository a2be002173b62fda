// Reference clocks. CBaseReferenceClock keeps the list of advised times and
// tells the sinks when they are due; a subclass supplies the time (now())
// and calls fire_due() when it may have passed one. CSystemClock is the
// graph's clock: the monotonic system time, with a timer thread of its own.
// Test clocks (graph/testing) move by hand.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>

#include "com/unknown.h"
#include "graph/interfaces.h"
#include "platform/sync.h"

namespace graph {

inline constexpr CLSID CLSID_SystemClock = make_guid("{A01BB52C-C993-48DB-AD5A-11A5E705B5D0}");

class CBaseReferenceClock : public IReferenceClock, public com::CUnknown {
public:
    explicit CBaseReferenceClock(const char* name);

    LUMBRA_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT GetTime(REFERENCE_TIME* time) override;
    HRESULT AdviseTime(REFERENCE_TIME base, REFERENCE_TIME offset, IReferenceClockSink* sink,
                       DWORD_PTR* cookie) override;
    HRESULT Unadvise(DWORD_PTR cookie) override;

protected:
    // The current time; any thread.
    virtual REFERENCE_TIME now() = 0;
    // Called (without locks) after an advice was added, so a timer can re-plan.
    virtual void advice_added() {}
    // Tells every sink whose time has come; returns the earliest time still
    // pending, or INT64_MAX when none is.
    REFERENCE_TIME fire_due();

private:
    struct Advice {
        REFERENCE_TIME due;
        IReferenceClockSink* sink;
    };
    std::mutex mutex_;
    std::map<DWORD_PTR, Advice> advices_;  // guarded by mutex_
    DWORD_PTR next_cookie_ = 1;            // guarded by mutex_
    // Held while sinks are told, so Unadvise can wait out a call in flight.
    std::mutex firing_;
};

class CSystemClock : public CBaseReferenceClock {
public:
    CSystemClock();
    ~CSystemClock() override;

    // A new clock with one reference.
    static HRESULT create(IReferenceClock** clock);

protected:
    REFERENCE_TIME now() override;
    void advice_added() override;

private:
    uint32_t timer_loop();

    std::mutex timer_mutex_;
    std::condition_variable timer_wake_;
    bool replan_ = false;     // guarded by timer_mutex_
    bool shutdown_ = false;   // guarded by timer_mutex_
    platform::Thread timer_;  // started on the first advice, joined by the destructor
    std::once_flag timer_started_;
};

}  // namespace graph
