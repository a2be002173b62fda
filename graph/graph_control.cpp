// State changes of the whole graph: filters are told downstream first, so a
// renderer is running before its source delivers and has let go of its
// sample before its source stops.
#include <algorithm>

#include "graph/errors.h"
#include "graph/filter_graph.h"
#include "graph/pin_helpers.h"

namespace graph {
namespace {

// The filters directly downstream of filter (each AddRef'd).
std::vector<IBaseFilter*> downstream_of(IBaseFilter* filter)
{
    std::vector<IBaseFilter*> result;
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins)))
        return result;
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION dir;
        IPin* other = nullptr;
        if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_OUTPUT && SUCCEEDED(pin->ConnectedTo(&other))) {
            if (IBaseFilter* next = pin_filter(other))
                result.push_back(next);
            other->Release();
        }
        pin->Release();
    }
    pins->Release();
    return result;
}

}  // namespace

std::vector<IBaseFilter*> CFilterGraph::downstream_first()
{
    std::vector<IBaseFilter*> order;
    std::vector<IBaseFilter*> pending;
    for (const Member& m : filters_)
        pending.push_back(m.filter);
    // Repeatedly place the filters whose downstream filters are all placed.
    while (!pending.empty()) {
        bool placed_any = false;
        for (auto it = pending.begin(); it != pending.end();) {
            std::vector<IBaseFilter*> next = downstream_of(*it);
            bool ready = true;
            for (IBaseFilter* n : next) {
                if (contains(n) && std::find(order.begin(), order.end(), n) == order.end())
                    ready = false;
                n->Release();
            }
            if (ready) {
                order.push_back(*it);
                it = pending.erase(it);
                placed_any = true;
            } else {
                ++it;
            }
        }
        if (!placed_any) {  // a cycle: keep the rest in insertion order
            order.insert(order.end(), pending.begin(), pending.end());
            break;
        }
    }
    return order;
}

int CFilterGraph::count_renderers()
{
    // A renderer is a filter with input pins and no output pin: each sends
    // EC_COMPLETE at the end of its stream.
    int renderers = 0;
    for (const Member& m : filters_) {
        IEnumPins* pins = nullptr;
        if (FAILED(m.filter->EnumPins(&pins)))
            continue;
        bool inputs = false, outputs = false;
        IPin* pin = nullptr;
        while (pins->Next(1, &pin, nullptr) == S_OK) {
            PIN_DIRECTION dir;
            if (SUCCEEDED(pin->QueryDirection(&dir)))
                (dir == PINDIR_INPUT ? inputs : outputs) = true;
            pin->Release();
        }
        pins->Release();
        if (inputs && !outputs)
            ++renderers;
    }
    return renderers;
}

HRESULT CFilterGraph::change_state(FILTER_STATE target)
{
    const std::vector<IBaseFilter*> order = downstream_first();
    REFERENCE_TIME now = 0;
    if (clock_ != nullptr)
        clock_->GetTime(&now);
    if (target == State_Running) {
        // Stream time goes on from where a pause left it; from Stopped it starts now.
        start_ = state_ == State_Paused && paused_at_ != 0 ? start_ + (now - paused_at_) : now;
        paused_at_ = 0;
        events_.expect_completions(count_renderers());
    } else if (target == State_Paused && state_ == State_Running) {
        paused_at_ = now;
    } else if (target == State_Paused) {
        paused_at_ = 0;
    }
    HRESULT result = S_OK;
    for (IBaseFilter* f : order) {
        const HRESULT hr = target == State_Running ? f->Run(start_) : target == State_Paused ? f->Pause() : f->Stop();
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
        if (FAILED(hr) && target != State_Stopped)
            break;
    }
    if (FAILED(result) && target != State_Stopped) {
        // Leave nothing half-started.
        for (IBaseFilter* f : order)
            f->Stop();
        state_ = State_Stopped;
        return result;
    }
    state_ = target;
    return result;
}

HRESULT CFilterGraph::Run()
{
    platform::ScopedLock lock(graph_lock_);
    if (state_ == State_Running)
        return S_OK;
    if (clock_ == nullptr && !clock_chosen_)
        SetDefaultSyncSource();
    if (state_ == State_Stopped) {
        const HRESULT hr = change_state(State_Paused);
        if (FAILED(hr))
            return hr;
    }
    return change_state(State_Running);
}

HRESULT CFilterGraph::Pause()
{
    platform::ScopedLock lock(graph_lock_);
    if (state_ == State_Paused)
        return S_OK;
    if (clock_ == nullptr && !clock_chosen_)
        SetDefaultSyncSource();
    return change_state(State_Paused);
}

HRESULT CFilterGraph::Stop()
{
    platform::ScopedLock lock(graph_lock_);
    if (state_ == State_Stopped)
        return S_OK;
    return change_state(State_Stopped);
}

HRESULT CFilterGraph::GetState(LONG timeout_ms, OAFilterState* state)
{
    if (state == nullptr)
        return E_POINTER;
    platform::ScopedLock lock(graph_lock_);
    *state = state_;
    HRESULT result = S_OK;
    for (const Member& m : filters_) {
        FILTER_STATE fs;
        const HRESULT hr = m.filter->GetState(timeout_ms < 0 ? 0xFFFFFFFFu : static_cast<DWORD>(timeout_ms), &fs);
        if (hr == VFW_S_STATE_INTERMEDIATE)
            result = hr;
        else if (FAILED(hr))
            return hr;
    }
    return result;
}

}  // namespace graph
