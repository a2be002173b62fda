/*
 * Gives a graph filter its state machine, clock and graph membership: Stop, Pause and Run take the
 * filter's lock_ and walk the connected pins from GetPinCount and GetPin, calling Inactive, Active
 * or Run on each. The reference clock is held with a counted reference; the graph and its event
 * sink are held without one, under graph_mutex_, so QueryFilterInfo and NotifyEvent never wait on
 * lock_.
 */
#include "graph/base_filter.h"

#include <cstdio>

#include "graph/base_pin.h"
#include "graph/enum_pins.h"
#include "graph/errors.h"

namespace graph {

// lock is never deleted here; it must outlive the filter, as every state call locks it.
CBaseFilter::CBaseFilter(const char* object_name, REFCLSID clsid, platform::CriticalSection* lock)
    : CUnknown(object_name),
      lock_(lock),
      clsid_(clsid)
{
}

CBaseFilter::~CBaseFilter()
{
    if (clock_ != nullptr)
        clock_->Release();
}

HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (iid == IID_IBaseFilter || iid == IID_IMediaFilter || iid == IID_IPersist || iid == IID_IUnknown) {
        return com::get_interface(static_cast<IBaseFilter*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CBaseFilter::GetClassID(CLSID* clsid)
{
    if (clsid == nullptr)
        return E_POINTER;
    *clsid = clsid_;
    return S_OK;
}

// Every connected pin is made inactive even after one fails; the first failure is returned and the
// state is Stopped in any case.
HRESULT CBaseFilter::Stop()
{
    platform::ScopedLock lock(*lock_);
    HRESULT result = S_OK;
    if (state_ != State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin == nullptr || !pin->IsConnected())
                continue;
            const HRESULT hr = pin->Inactive();
            if (FAILED(hr) && SUCCEEDED(result))
                result = hr;
        }
    }
    state_ = State_Stopped;
    return result;
}

// Pins are activated only on leaving Stopped, so Running to Paused touches none; a failing pin
// returns at once, leaving the state as it was and earlier pins active.
HRESULT CBaseFilter::Pause()
{
    platform::ScopedLock lock(*lock_);
    if (state_ == State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin == nullptr || !pin->IsConnected())
                continue;
            const HRESULT hr = pin->Active();
            if (FAILED(hr))
                return hr;
        }
    }
    state_ = State_Paused;
    return S_OK;
}

// start_ is kept even when a later step fails. An already running filter calls no pin, so a second
// Run only replaces start_.
HRESULT CBaseFilter::Run(REFERENCE_TIME start)
{
    platform::ScopedLock lock(*lock_);
    start_ = start;
    if (state_ == State_Stopped) {
        const HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    if (state_ != State_Running) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin == nullptr || !pin->IsConnected())
                continue;
            const HRESULT hr = pin->Run(start);
            if (FAILED(hr))
                return hr;
        }
    }
    state_ = State_Running;
    return S_OK;
}

HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* state)
{
    if (state == nullptr)
        return E_POINTER;
    platform::ScopedLock lock(*lock_);
    *state = state_;
    return S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock* clock)
{
    platform::ScopedLock lock(*lock_);
    // AddRef before Release: setting the same clock again would otherwise drop its last reference
    // before taking the new one.
    if (clock != nullptr)
        clock->AddRef();
    if (clock_ != nullptr)
        clock_->Release();
    clock_ = clock;
    return S_OK;
}

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** clock)
{
    if (clock == nullptr)
        return E_POINTER;
    platform::ScopedLock lock(*lock_);
    *clock = clock_;
    if (clock_ != nullptr)
        clock_->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** pins) { return CEnumPins::create(PinList(this), pins); }

HRESULT CBaseFilter::FindPin(const char* name, IPin** pin)
{
    if (name == nullptr || pin == nullptr)
        return E_POINTER;
    *pin = nullptr;
    platform::ScopedLock lock(*lock_);
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* p = GetPin(i);
        if (p != nullptr && p->Name() == name) {
            return com::get_interface(static_cast<IPin*>(p), reinterpret_cast<void**>(pin));
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* info)
{
    if (info == nullptr)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(graph_mutex_);
    // The name is cut to fit achName and always ends with a terminator.
    std::snprintf(info->achName, sizeof info->achName, "%s", name_.c_str());
    info->pGraph = graph_;
    if (graph_ != nullptr)
        graph_->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* graph, const char* name)
{
    IMediaEventSink* sink = nullptr;
    if (graph != nullptr && SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)))) {
        // Kept without a reference, like the graph itself: holding one would
        // make a cycle, and the graph calls JoinFilterGraph(null) before it goes.
        sink->Release();
    }
    std::lock_guard<std::mutex> lock(graph_mutex_);
    graph_ = graph;
    sink_ = sink;
    // Leaving the graph (graph null) clears the name.
    name_ = graph != nullptr && name != nullptr ? name : "";
    return S_OK;
}

HRESULT CBaseFilter::NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2)
{
    std::lock_guard<std::mutex> lock(graph_mutex_);
    // E_NOTIMPL both outside a graph and in a graph with no event sink.
    if (sink_ == nullptr)
        return E_NOTIMPL;
    return sink_->Notify(code, param1, param2);
}

}  // namespace graph
