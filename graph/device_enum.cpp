/*
 * Serves the system device enumerator. A category's members are looked up once, wrapped in a
 * moniker list and handed out through an enumerator. Each moniker creates its filter on
 * BindToObject and reports its friendly name.
 */
#include "graph/device_enum.h"

#include <cstdio>
#include <new>

namespace graph {

CMoniker::CMoniker(CategoryMember member)
    : CUnknown("moniker"),
      member_(std::move(member))
{
}

HRESULT CMoniker::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (iid == IID_IMoniker || iid == IID_IUnknown)
        return com::get_interface(static_cast<IMoniker*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CMoniker::BindToObject(REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    IBaseFilter* filter = nullptr;
    // The moniker's reference to the new filter is released after the query, so the caller holds
    // only the interface it asked for. A success that yields no filter becomes E_UNEXPECTED.
    HRESULT hr = member_.create(&filter);
    if (FAILED(hr))
        return hr;
    if (filter == nullptr)
        return E_UNEXPECTED;
    hr = filter->QueryInterface(iid, object);
    filter->Release();
    return hr;
}

HRESULT CMoniker::GetFriendlyName(char* name, ULONG size)
{
    if (name == nullptr)
        return E_POINTER;
    if (size == 0)
        return E_INVALIDARG;
    // The name is cut to size bytes, terminator included.
    std::snprintf(name, size, "%s", member_.friendly_name.c_str());
    return S_OK;
}

bool MonikerList::hand_out(size_t i, IMoniker** out)
{
    if (!has(i))
        return false;
    // Each hand-out builds a new moniker from a copy of the member. False covers both an index out
    // of range and a failed allocation.
    auto* made = new (std::nothrow) CMoniker(members_[i]);
    if (made == nullptr)
        return false;
    return SUCCEEDED(com::get_interface(static_cast<IMoniker*>(made), reinterpret_cast<void**>(out)));
}

CSystemDeviceEnum::CSystemDeviceEnum()
    : CUnknown("system device enumerator")
{
}

HRESULT CSystemDeviceEnum::create(REFIID iid, void** object)
{
    return com::hand_out_new(object ? new (std::nothrow) CSystemDeviceEnum : nullptr, iid, object);
}

HRESULT CSystemDeviceEnum::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (iid == IID_ICreateDevEnum || iid == IID_IUnknown) {
        return com::get_interface(static_cast<ICreateDevEnum*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CSystemDeviceEnum::CreateClassEnumerator(REFCLSID category, IEnumMoniker** monikers, DWORD)
{
    if (monikers == nullptr)
        return E_POINTER;
    *monikers = nullptr;
    std::vector<CategoryMember> members = category_members(category);
    // An empty category gives S_FALSE with *monikers left null; the flags are not used.
    if (members.empty())
        return S_FALSE;
    return CEnumMoniker::create(MonikerList(std::move(members)), monikers);
}

}  // namespace graph
