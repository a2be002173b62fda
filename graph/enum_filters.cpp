/*
 * Builds the filter enumerator's snapshot: the constructor takes a reference on each filter, and
 * hand_out gives the caller one more.
 */
#include "graph/enum_filters.h"

namespace graph {

FilterList::FilterList(const std::vector<IBaseFilter*>& filters)
{
    filters_.reserve(filters.size());
    for (IBaseFilter* f : filters)
        filters_.emplace_back(f);
}

bool FilterList::hand_out(size_t i, IBaseFilter** out)
{
    if (!has(i))
        return false;
    *out = filters_[i].get();
    (*out)->AddRef();
    return true;
}

}  // namespace graph
