// The system device enumerator: the members of a category that the stock
// library registered (stock_registry.h), as monikers that create them.
// Application thread.
#pragma once

#include <vector>

#include "com/unknown.h"
#include "graph/control_interfaces.h"
#include "graph/enumerator.h"
#include "graph/stock_registry.h"

namespace graph {

class CMoniker : public IMoniker, public com::CUnknown {
public:
    explicit CMoniker(CategoryMember member);
    LUMBRA_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT BindToObject(REFIID iid, void** object) override;
    HRESULT GetFriendlyName(char* name, ULONG size) override;

private:
    const CategoryMember member_;
};

// The members of a category as they were when the enumerator was made; each
// Next makes new monikers.
class MonikerList : public UnversionedList {
public:
    using Item = IMoniker;
    static constexpr const char* kName = "moniker enumerator";

    explicit MonikerList(std::vector<CategoryMember> members)
        : members_(std::move(members))
    {
    }
    bool has(size_t i) { return i < members_.size(); }
    bool hand_out(size_t i, IMoniker** out);

private:
    std::vector<CategoryMember> members_;
};

using CEnumMoniker = CEnumerator<IEnumMoniker, IID_IEnumMoniker, MonikerList>;

class CSystemDeviceEnum : public ICreateDevEnum, public com::CUnknown {
public:
    CSystemDeviceEnum();
    static HRESULT create(REFIID iid, void** object);
    LUMBRA_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** monikers, DWORD flags) override;
};

}  // namespace graph
