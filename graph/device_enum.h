// The system device enumerator: the members of a category that the stock
// library registered (stock_registry.h), as monikers that create them.
// Application thread.
#pragma once

#include <vector>

#include "com/unknown.h"
#include "graph/control_interfaces.h"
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

class CEnumMoniker : public IEnumMoniker, public com::CUnknown {
public:
    explicit CEnumMoniker(std::vector<CategoryMember> members);
    LUMBRA_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;

private:
    const std::vector<CategoryMember> members_;
    size_t position_ = 0;
};

class CSystemDeviceEnum : public ICreateDevEnum, public com::CUnknown {
public:
    CSystemDeviceEnum();
    static HRESULT create(REFIID iid, void** object);
    LUMBRA_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** monikers, DWORD flags) override;
};

}  // namespace graph
