#include "graph/enum_pins.h"

#include <new>

#include "graph/base_filter.h"
#include "graph/base_pin.h"
#include "graph/errors.h"

namespace graph {

CEnumPins::CEnumPins(CBaseFilter* filter, const CEnumPins* other)
    : CUnknown("pin enumerator"), filter_(filter), version_(filter->pin_version()) {
    filter_->NonDelegatingAddRef();
    if (other != nullptr) {
        position_ = other->position_;
        version_ = other->version_;
    }
}

CEnumPins::~CEnumPins() { filter_->NonDelegatingRelease(); }

HRESULT CEnumPins::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IID_IEnumPins || iid == IID_IUnknown) {
        return com::get_interface(static_cast<IEnumPins*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched) {
    if (pins == nullptr) return E_POINTER;
    if (fetched == nullptr && count > 1) return E_INVALIDARG;
    if (fetched != nullptr) *fetched = 0;
    platform::ScopedLock lock(*filter_->filter_lock());
    if (version_ != filter_->pin_version()) return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG got = 0;
    while (got < count && position_ < filter_->GetPinCount()) {
        CBasePin* pin = filter_->GetPin(position_++);
        if (pin == nullptr) continue;
        pins[got] = pin;
        pin->AddRef();
        ++got;
    }
    if (fetched != nullptr) *fetched = got;
    return got == count ? S_OK : S_FALSE;
}

HRESULT CEnumPins::Skip(ULONG count) {
    platform::ScopedLock lock(*filter_->filter_lock());
    if (version_ != filter_->pin_version()) return VFW_E_ENUM_OUT_OF_SYNC;
    const int left = filter_->GetPinCount() - position_;
    if (static_cast<ULONG>(left) < count) {
        position_ = filter_->GetPinCount();
        return S_FALSE;
    }
    position_ += static_cast<int>(count);
    return S_OK;
}

HRESULT CEnumPins::Reset() {
    position_ = 0;
    version_ = filter_->pin_version();
    return S_OK;
}

HRESULT CEnumPins::Clone(IEnumPins** clone) {
    if (clone == nullptr) return E_POINTER;
    auto* made = new (std::nothrow) CEnumPins(filter_, this);
    if (made == nullptr) return E_OUTOFMEMORY;
    return com::get_interface(static_cast<IEnumPins*>(made), reinterpret_cast<void**>(clone));
}

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin, int position)
    : CUnknown("media type enumerator"), pin_(pin), position_(position) {
    pin_->AddRef();
}

CEnumMediaTypes::~CEnumMediaTypes() { pin_->Release(); }

HRESULT CEnumMediaTypes::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IID_IEnumMediaTypes || iid == IID_IUnknown) {
        return com::get_interface(static_cast<IEnumMediaTypes*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
    if (types == nullptr) return E_POINTER;
    if (fetched == nullptr && count > 1) return E_INVALIDARG;
    if (fetched != nullptr) *fetched = 0;
    ULONG got = 0;
    while (got < count) {
        CMediaType type;
        if (pin_->GetMediaType(position_, &type) != S_OK) break;
        ++position_;
        types[got] = create_media_type(type);
        if (types[got] == nullptr) break;
        ++got;
    }
    if (fetched != nullptr) *fetched = got;
    return got == count ? S_OK : S_FALSE;
}

HRESULT CEnumMediaTypes::Skip(ULONG count) {
    position_ += static_cast<int>(count);
    return S_OK;
}

HRESULT CEnumMediaTypes::Reset() {
    position_ = 0;
    return S_OK;
}

HRESULT CEnumMediaTypes::Clone(IEnumMediaTypes** clone) {
    if (clone == nullptr) return E_POINTER;
    auto* made = new (std::nothrow) CEnumMediaTypes(pin_, position_);
    if (made == nullptr) return E_OUTOFMEMORY;
    return com::get_interface(static_cast<IEnumMediaTypes*>(made), reinterpret_cast<void**>(clone));
}

}  // namespace graph
