/*
 * Holds one process-wide table of filter factories by class ID and of named factories by category.
 * Both are keyed by the GUID's string form and guarded by one mutex. Registering again replaces a
 * factory, and creation copies the factory out and calls it after the lock is released.
 */
#include "graph/stock_registry.h"

#include <map>
#include <mutex>

#include "com/guid.h"

namespace graph {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, FilterFactory> filters;                   // guarded by mutex
    std::map<std::string, std::vector<CategoryMember>> categories;  // guarded by mutex
};

Registry& registry()
{
    // A function-local static, built on first use.
    static Registry r;
    return r;
}

}  // namespace

void register_stock_filter(REFCLSID clsid, FilterFactory create)
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().filters[com::guid_to_string(clsid)] = create;
}

HRESULT create_stock_filter(REFCLSID clsid, IBaseFilter** filter)
{
    if (filter == nullptr)
        return E_POINTER;
    *filter = nullptr;
    FilterFactory create = nullptr;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        auto it = registry().filters.find(com::guid_to_string(clsid));
        if (it != registry().filters.end())
            create = it->second;
    }
    if (create == nullptr)
        return REGDB_E_CLASSNOTREG;
    return create(filter);
}

void register_category_member(REFCLSID category, const std::string& friendly_name, FilterFactory create)
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    auto& members = registry().categories[com::guid_to_string(category)];
    for (CategoryMember& m : members) {
        // An existing name keeps its place and gets the new factory. Otherwise the member is
        // appended, so members keep their registration order.
        if (m.friendly_name == friendly_name) {
            m.create = create;
            return;
        }
    }
    members.push_back({friendly_name, create});
}

std::vector<CategoryMember> category_members(REFCLSID category)
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    auto it = registry().categories.find(com::guid_to_string(category));
    // Returns a copy; an unknown category gives an empty list.
    return it != registry().categories.end() ? it->second : std::vector<CategoryMember>{};
}

}  // namespace graph
