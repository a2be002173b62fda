// The creation function the stock registry keeps for a stock filter class:
// a new filter with one reference (FilterFactory, graph/stock_registry.h).
#pragma once

#include <new>

#include "graph/interfaces.h"

namespace graph::stock {

template <class Filter>
HRESULT create_filter(IBaseFilter** filter)
{
    if (!filter)
        return E_POINTER;
    *filter = nullptr;
    auto* made = new (std::nothrow) Filter;
    if (!made)
        return E_OUTOFMEMORY;
    *filter = static_cast<IBaseFilter*>(made);
    (*filter)->AddRef();
    return S_OK;
}

}  // namespace graph::stock
