// The base of every filter: state (Stopped / Paused / Running), the stream
// start time, the reference clock, membership of a graph and the pin list.
//
// Threads and locks:
// - Stop, Pause, Run, SetSyncSource, JoinFilterGraph, EnumPins, FindPin are
//   called on the application's thread and run under the filter lock (the
//   re-entrant lock the derived filter hands in; CSource calls it its state
//   lock). Pins use the same lock for connection changes.
// - NotifyEvent may be called from any thread (streaming threads post
//   EC_ERRORABORT); it takes only graph_mutex_, never the filter lock, so a
//   streaming thread can post while the application thread holds the filter
//   lock and waits for that streaming thread.
// - Derived classes report their pins through GetPinCount / GetPin, under
//   the filter lock.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "com/unknown.h"
#include "graph/interfaces.h"
#include "platform/sync.h"

namespace graph {

class CBasePin;

class CBaseFilter : public IBaseFilter, public com::CUnknown {
public:
    // lock: the filter lock, owned by the derived filter (it must outlive
    // this base, which only stores the pointer).
    CBaseFilter(const char* object_name, REFCLSID clsid, platform::CriticalSection* lock);
    ~CBaseFilter() override;

    LUMBRA_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT GetClassID(CLSID* clsid) override;
    // Stop: every connected pin's Inactive, then Stopped.
    HRESULT Stop() override;
    // Pause from Stopped: every connected pin's Active first.
    HRESULT Pause() override;
    // Run from Stopped pauses first; then every connected pin's Run(start).
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD timeout_ms, FILTER_STATE* state) override;
    HRESULT SetSyncSource(IReferenceClock* clock) override;
    HRESULT GetSyncSource(IReferenceClock** clock) override;
    HRESULT EnumPins(IEnumPins** pins) override;
    HRESULT FindPin(const char* name, IPin** pin) override;
    HRESULT QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT JoinFilterGraph(IFilterGraph* graph, const char* name) override;

    // Under the filter lock.
    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int index) = 0;

    // Posts an event to the graph's IMediaEventSink; E_NOTIMPL outside a graph.
    HRESULT NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2);

    platform::CriticalSection* filter_lock() const { return lock_; }
    // Any thread: the state is atomic so streaming threads may test it.
    FILTER_STATE state() const { return state_; }
    bool IsStopped() const { return state_ == State_Stopped; }
    bool IsActive() const { return state_ != State_Stopped; }
    REFERENCE_TIME start_time() const { return start_; }
    // Changes whenever the pin list changes; enumerators compare it.
    int pin_version() const { return pin_version_.load(); }
    void increment_pin_version() { ++pin_version_; }
    const std::string& filter_name() const { return name_; }

protected:
    platform::CriticalSection* const lock_;
    // Changed under the filter lock, read anywhere.
    std::atomic<FILTER_STATE> state_{State_Stopped};
    // guarded by the filter lock:
    REFERENCE_TIME start_ = 0;
    IReferenceClock* clock_ = nullptr;  // AddRef'd

private:
    const CLSID clsid_;
    std::atomic<int> pin_version_{1};
    std::mutex graph_mutex_;
    IFilterGraph* graph_ = nullptr;    // guarded by graph_mutex_; not AddRef'd: the graph owns us
    IMediaEventSink* sink_ = nullptr;  // guarded by graph_mutex_; the graph's, not AddRef'd
    std::string name_;                 // guarded by graph_mutex_
};

}  // namespace graph
