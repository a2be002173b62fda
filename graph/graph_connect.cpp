// Connections between the pins of a graph's filters.
#include "graph/errors.h"
#include "graph/filter_graph.h"
#include "graph/pin_helpers.h"

namespace graph {

// Connections change only while the whole graph is stopped; any other state returns
// VFW_E_NOT_STOPPED before a pin is touched.
HRESULT CFilterGraph::ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type)
{
    if (output == nullptr || input == nullptr)
        return E_POINTER;
    platform::ScopedLock lock(graph_lock_);
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    PIN_DIRECTION out_dir, in_dir;
    if (FAILED(output->QueryDirection(&out_dir)) || FAILED(input->QueryDirection(&in_dir)))
        return E_FAIL;
    if (out_dir != PINDIR_OUTPUT || in_dir != PINDIR_INPUT)
        return VFW_E_INVALID_DIRECTION;
    // The owning filters are looked up only to test that both belong to this graph. Their
    // references are released before either exit, so no path keeps one.
    IBaseFilter* from = pin_filter(output);
    IBaseFilter* to = pin_filter(input);
    const bool members = contains(from) && contains(to);
    if (from != nullptr)
        from->Release();
    if (to != nullptr)
        to->Release();
    if (!members)
        return VFW_E_NOT_IN_GRAPH;
    // The output pin drives the negotiation. A null type lets the two pins agree on one
    // themselves.
    return output->Connect(input, type);
}

HRESULT CFilterGraph::Connect(IPin* output, IPin* input) { return ConnectDirect(output, input, nullptr); }

HRESULT CFilterGraph::Reconnect(IPin*) { return E_NOTIMPL; }

HRESULT CFilterGraph::Disconnect(IPin* pin)
{
    if (pin == nullptr)
        return E_POINTER;
    platform::ScopedLock lock(graph_lock_);
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    // Both ends, so that neither pin is left pointing at the other.
    IPin* other = nullptr;
    if (SUCCEEDED(pin->ConnectedTo(&other))) {
        other->Disconnect();
        other->Release();
    }
    // The given pin is disconnected last, and also when it had no peer, so its result is the one
    // the caller sees.
    return pin->Disconnect();
}

}  // namespace graph
