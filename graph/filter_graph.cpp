/*
 * Keeps the graph's members in filters_ under graph_lock_, each with a unique name and one
 * reference held by the graph. AddFilter and RemoveFilter attach and detach a filter: its graph
 * and its clock, and on removal the connections of every pin. Event calls reach only the event
 * queue and take no graph lock. Volume calls go to each member that answers IBasicAudio.
 */
#include "graph/filter_graph.h"

#include <new>

#include "graph/enum_filters.h"
#include "graph/errors.h"
#include "graph/reference_clock.h"

namespace graph {

CFilterGraph::CFilterGraph()
    : CUnknown("filter graph")
{
}

CFilterGraph::~CFilterGraph()
{
    // The loop ends because RemoveFilter always finds and erases the member it is given, so each
    // pass shortens filters_ by one.
    Stop();
    while (!filters_.empty())
        RemoveFilter(filters_.back().filter);
    if (clock_ != nullptr)
        clock_->Release();
}

HRESULT CFilterGraph::create(REFIID iid, void** object)
{
    return com::hand_out_new(object ? new (std::nothrow) CFilterGraph : nullptr, iid, object);
}

HRESULT CFilterGraph::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (iid == IID_IGraphBuilder || iid == IID_IFilterGraph || iid == IID_IUnknown) {
        return com::get_interface(static_cast<IGraphBuilder*>(this), object);
    }
    if (iid == IID_IMediaControl)
        return com::get_interface(static_cast<IMediaControl*>(this), object);
    if (iid == IID_IMediaEvent)
        return com::get_interface(static_cast<IMediaEvent*>(this), object);
    if (iid == IID_IMediaEventSink)
        return com::get_interface(static_cast<IMediaEventSink*>(this), object);
    if (iid == IID_IBasicAudio)
        return com::get_interface(static_cast<IBasicAudio*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

bool CFilterGraph::contains(IBaseFilter* filter)
{
    for (const Member& m : filters_) {
        if (m.filter == filter)
            return true;
    }
    return false;
}

// Null or empty names become "Filter". The base is cut to kMaxFilterName - 6 so that the
// five-character suffix and the terminator fit. For example, adding "Src" twice gives "Src", then
// "Src 0001" when next_name_ is 1.
std::string CFilterGraph::unique_name(const char* wanted, bool* renamed)
{
    std::string base = wanted != nullptr && *wanted != '\0' ? wanted : "Filter";
    if (base.size() > kMaxFilterName - 6)
        base.resize(kMaxFilterName - 6);
    auto taken = [this](const std::string& name) {
        for (const Member& m : filters_) {
            if (m.name == name)
                return true;
        }
        return false;
    };
    *renamed = false;
    if (!taken(base))
        return base;
    for (;;) {
        char suffix[8];
        // next_name_ is shared by all names and wraps at 10000, so suffixes are not numbered per
        // base.
        std::snprintf(suffix, sizeof suffix, " %04d", next_name_++ % 10000);
        // renamed stays false for a defaulted name, so AddFilter returns S_OK even when "Filter"
        // needed a suffix.
        if (!taken(base + suffix)) {
            *renamed = wanted != nullptr && *wanted != '\0';
            return base + suffix;
        }
    }
}

HRESULT CFilterGraph::AddFilter(IBaseFilter* filter, const char* name)
{
    if (filter == nullptr)
        return E_POINTER;
    platform::ScopedLock lock(graph_lock_);
    // The same object added twice is refused, whatever name is passed.
    if (contains(filter))
        return VFW_E_DUPLICATE_NAME;
    bool renamed = false;
    const std::string unique = unique_name(name, &renamed);
    // The filter joins before it is stored or AddRef'd, so a refusal leaves filters_ unchanged.
    HRESULT hr = filter->JoinFilterGraph(this, unique.c_str());
    if (FAILED(hr))
        return hr;
    filter->AddRef();
    filters_.push_back({filter, unique});
    // A filter added after a clock was set gets that clock here; SetSyncSource covers the filters
    // already present.
    if (clock_ != nullptr)
        filter->SetSyncSource(clock_);
    return renamed ? VFW_S_DUPLICATE_NAME : S_OK;
}

HRESULT CFilterGraph::RemoveFilter(IBaseFilter* filter)
{
    if (filter == nullptr)
        return E_POINTER;
    platform::ScopedLock lock(graph_lock_);
    auto it = filters_.begin();
    while (it != filters_.end() && it->filter != filter)
        ++it;
    if (it == filters_.end())
        return VFW_E_NOT_FOUND;
    if (state_ != State_Stopped)
        filter->Stop();
    IEnumPins* pins = nullptr;
    if (SUCCEEDED(filter->EnumPins(&pins))) {
        IPin* pin = nullptr;
        // Next with a count of 1 may take a null fetched pointer. Any result other than S_OK,
        // whether end, out of sync or error, ends the loop.
        while (pins->Next(1, &pin, nullptr) == S_OK) {
            Disconnect(pin);  // both ends
            pin->Release();
        }
        pins->Release();
    }
    // The clock and graph are cleared while the graph's reference still keeps the filter alive.
    // The entry is erased before that reference is released.
    filter->SetSyncSource(nullptr);
    filter->JoinFilterGraph(nullptr, nullptr);
    filters_.erase(it);
    filter->Release();
    return S_OK;
}

HRESULT CFilterGraph::EnumFilters(IEnumFilters** filters)
{
    if (filters == nullptr)
        return E_POINTER;
    *filters = nullptr;
    platform::ScopedLock lock(graph_lock_);
    // FilterList takes its own references, so filters removed later stay valid inside the
    // enumerator.
    std::vector<IBaseFilter*> list;
    for (const Member& m : filters_)
        list.push_back(m.filter);
    return CEnumFilters::create(FilterList(list), filters);
}

HRESULT CFilterGraph::FindFilterByName(const char* name, IBaseFilter** filter)
{
    if (name == nullptr || filter == nullptr)
        return E_POINTER;
    *filter = nullptr;
    platform::ScopedLock lock(graph_lock_);
    for (const Member& m : filters_) {
        if (m.name == name) {
            *filter = m.filter;
            m.filter->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT CFilterGraph::SetDefaultSyncSource()
{
    // A new system clock is made on each call. SetSyncSource keeps its own reference, so the local
    // one is released whatever the result.
    IReferenceClock* clock = nullptr;
    HRESULT hr = CSystemClock::create(&clock);
    if (FAILED(hr))
        return hr;
    hr = SetSyncSource(clock);
    clock->Release();
    return hr;
}

HRESULT CFilterGraph::SetSyncSource(IReferenceClock* clock)
{
    platform::ScopedLock lock(graph_lock_);
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    // The new clock is AddRef'd before the old one is released, so passing the current clock again
    // cannot free it in between.
    if (clock != nullptr)
        clock->AddRef();
    if (clock_ != nullptr)
        clock_->Release();
    clock_ = clock;
    clock_chosen_ = true;
    for (const Member& m : filters_)
        m.filter->SetSyncSource(clock_);
    return S_OK;
}

HRESULT CFilterGraph::GetSyncSource(IReferenceClock** clock)
{
    if (clock == nullptr)
        return E_POINTER;
    platform::ScopedLock lock(graph_lock_);
    *clock = clock_;
    if (clock_ != nullptr)
        clock_->AddRef();
    return S_OK;
}

HRESULT CFilterGraph::GetEventHandle(platform::Event** handle)
{
    if (handle == nullptr)
        return E_POINTER;
    *handle = events_.handle();
    return S_OK;
}

HRESULT CFilterGraph::GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeout_ms)
{
    if (code == nullptr || param1 == nullptr || param2 == nullptr)
        return E_POINTER;
    // When take fails, the outputs are left as the caller passed them.
    QueuedEvent e{};
    const HRESULT hr = events_.take(&e, timeout_ms);
    if (FAILED(hr))
        return hr;
    *code = e.code;
    *param1 = e.param1;
    *param2 = e.param2;
    return S_OK;
}

HRESULT CFilterGraph::WaitForCompletion(LONG timeout_ms, LONG* code)
{
    return events_.wait_for_completion(timeout_ms, code);
}

HRESULT CFilterGraph::Notify(LONG code, LONG_PTR param1, LONG_PTR param2)
{
    events_.post(code, param1, param2);
    return S_OK;
}

HRESULT CFilterGraph::put_Volume(LONG volume)
{
    if (volume < -10000 || volume > 0)
        return E_INVALIDARG;
    platform::ScopedLock lock(graph_lock_);
    // result stays E_NOTIMPL until the first filter with IBasicAudio answers. After that only
    // failures overwrite it, so the last failure wins: answers of S_OK, E_FAIL, S_OK give E_FAIL.
    HRESULT result = E_NOTIMPL;  // no filter with a volume
    for (const Member& m : filters_) {
        IBasicAudio* audio = nullptr;
        if (FAILED(m.filter->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio))))
            continue;
        const HRESULT hr = audio->put_Volume(volume);
        audio->Release();
        if (result == E_NOTIMPL || FAILED(hr))
            result = hr;
    }
    return result;
}

HRESULT CFilterGraph::get_Volume(LONG* volume)
{
    if (volume == nullptr)
        return E_POINTER;
    platform::ScopedLock lock(graph_lock_);
    // Only the first member with IBasicAudio, in filters_ order, is asked.
    for (const Member& m : filters_) {
        IBasicAudio* audio = nullptr;
        if (FAILED(m.filter->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio))))
            continue;
        const HRESULT hr = audio->get_Volume(volume);
        audio->Release();
        return hr;
    }
    return E_NOTIMPL;
}

}  // namespace graph
