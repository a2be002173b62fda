/*
 * CSource keeps borrowed pointers to its output pins in creation order under state_lock_, which it
 * also hands CBaseFilter as the filter lock; pins add and remove themselves, and every change
 * calls increment_pin_version.
 */
#include "graph/source.h"

#include <algorithm>

#include "graph/source_stream.h"

namespace graph {

// CBaseFilter only keeps the lock's address, so handing it a member that is
// constructed later is fine.
CSource::CSource(const char* object_name, REFCLSID clsid)
    : CBaseFilter(object_name, clsid, &state_lock_)
{
}

CSource::~CSource() = default;

int CSource::GetPinCount()
{
    platform::ScopedLock lock(state_lock_);
    return static_cast<int>(pins_.size());
}

CBasePin* CSource::GetPin(int index)
{
    platform::ScopedLock lock(state_lock_);
    // An index out of range gives null rather than an error.
    if (index < 0 || index >= static_cast<int>(pins_.size()))
        return nullptr;
    return pins_[index];
}

HRESULT CSource::AddPin(CSourceStream* pin)
{
    if (pin == nullptr)
        return E_POINTER;
    platform::ScopedLock lock(state_lock_);
    pins_.push_back(pin);
    increment_pin_version();
    return S_OK;
}

HRESULT CSource::RemovePin(CSourceStream* pin)
{
    platform::ScopedLock lock(state_lock_);
    auto it = std::find(pins_.begin(), pins_.end(), pin);
    // A pin not in the list is no error: S_FALSE, and the version stays.
    if (it == pins_.end())
        return S_FALSE;
    pins_.erase(it);
    increment_pin_version();
    return S_OK;
}

}  // namespace graph
