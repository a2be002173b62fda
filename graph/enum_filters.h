// An enumerator over a snapshot of a graph's filters (each AddRef'd while
// the enumerator lives), so removing filters while enumerating is safe.
#pragma once

#include <vector>

#include "com/unknown.h"
#include "graph/interfaces.h"

namespace graph {

class CEnumFilters : public IEnumFilters, public com::CUnknown {
public:
    explicit CEnumFilters(std::vector<IBaseFilter*> filters, size_t position = 0);
    ~CEnumFilters() override;

    LUMBRA_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumFilters** clone) override;

private:
    std::vector<IBaseFilter*> filters_;  // each AddRef'd
    size_t position_;
};

}  // namespace graph
