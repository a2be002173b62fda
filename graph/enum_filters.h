// An enumerator over a snapshot of a graph's filters (each AddRef'd while
// the enumerator lives), so removing filters while enumerating is safe.
#pragma once

#include <vector>

#include "graph/enumerator.h"
#include "graph/interfaces.h"

namespace graph {

class FilterList : public UnversionedList {
public:
    using Item = IBaseFilter;
    static constexpr const char* kName = "filter enumerator";

    explicit FilterList(const std::vector<IBaseFilter*>& filters);
    bool has(size_t i) { return i < filters_.size(); }
    bool hand_out(size_t i, IBaseFilter** out);

private:
    std::vector<Counted<IBaseFilter>> filters_;
};

using CEnumFilters = CEnumerator<IEnumFilters, IID_IEnumFilters, FilterList>;

}  // namespace graph
