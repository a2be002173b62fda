/*
 * Two pin look-ups, each handing its result to the caller with one reference.
 */
#include "graph/pin_helpers.h"

#include "graph/errors.h"

namespace graph {

HRESULT find_unconnected_pin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin)
{
    if (filter == nullptr || pin == nullptr)
        return E_POINTER;
    *pin = nullptr;
    IEnumPins* pins = nullptr;
    HRESULT hr = filter->EnumPins(&pins);
    if (FAILED(hr))
        return hr;
    IPin* candidate = nullptr;
    // Each pin that Next returns is either handed to the caller or released.
    while (pins->Next(1, &candidate, nullptr) == S_OK) {
        PIN_DIRECTION d;
        IPin* other = nullptr;
        if (SUCCEEDED(candidate->QueryDirection(&d)) && d == direction) {
            // A pin whose ConnectedTo fails counts as unconnected; when the call succeeds, the
            // peer reference it gave is dropped.
            if (FAILED(candidate->ConnectedTo(&other))) {
                *pin = candidate;
                pins->Release();
                return S_OK;
            }
            other->Release();
        }
        candidate->Release();
    }
    pins->Release();
    return VFW_E_NOT_FOUND;
}

IBaseFilter* pin_filter(IPin* pin)
{
    if (pin == nullptr)
        return nullptr;
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info)))
        return nullptr;
    // The reference that QueryPinInfo put in pFilter passes to the caller.
    return info.pFilter;
}

}  // namespace graph
