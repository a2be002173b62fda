#include "graph/enum_filters.h"

#include <new>

namespace graph {

CEnumFilters::CEnumFilters(std::vector<IBaseFilter*> filters, size_t position)
    : CUnknown("filter enumerator"), filters_(std::move(filters)), position_(position) {
    for (IBaseFilter* f : filters_) f->AddRef();
}

CEnumFilters::~CEnumFilters() {
    for (IBaseFilter* f : filters_) f->Release();
}

HRESULT CEnumFilters::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IID_IEnumFilters || iid == IID_IUnknown) {
        return com::get_interface(static_cast<IEnumFilters*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CEnumFilters::Next(ULONG count, IBaseFilter** filters, ULONG* fetched) {
    if (filters == nullptr) return E_POINTER;
    if (fetched == nullptr && count > 1) return E_INVALIDARG;
    ULONG got = 0;
    while (got < count && position_ < filters_.size()) {
        filters[got] = filters_[position_++];
        filters[got]->AddRef();
        ++got;
    }
    if (fetched != nullptr) *fetched = got;
    return got == count ? S_OK : S_FALSE;
}

HRESULT CEnumFilters::Skip(ULONG count) {
    position_ += count;
    if (position_ > filters_.size()) {
        position_ = filters_.size();
        return S_FALSE;
    }
    return S_OK;
}

HRESULT CEnumFilters::Reset() {
    position_ = 0;
    return S_OK;
}

HRESULT CEnumFilters::Clone(IEnumFilters** clone) {
    if (clone == nullptr) return E_POINTER;
    auto* made = new (std::nothrow) CEnumFilters(filters_, position_);
    if (made == nullptr) return E_OUTOFMEMORY;
    return com::get_interface(static_cast<IEnumFilters*>(made), reinterpret_cast<void**>(clone));
}

}  // namespace graph
