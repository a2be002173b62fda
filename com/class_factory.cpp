/*
 * Implements the factory that builds objects from one class template. CreateInstance calls the
 * template's create function, then hands the new object out through the object's own
 * NonDelegatingQueryInterface. LockServer feeds the module lock count that DllCanUnloadNow checks.
 */
#include "com/class_factory.h"

namespace com {

CClassFactory::CClassFactory(const ClassTemplate& t)
    : CUnknown("class factory"),
      template_(t)
{
}

HRESULT CClassFactory::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (iid == IID_IClassFactory || iid == IID_IUnknown) {
        return get_interface(static_cast<IClassFactory*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    HRESULT hr = S_OK;
    CUnknown* created = template_.create(outer, &hr);
    if (created == nullptr)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    // The create function may return an object together with a failure code. That object still has
    // count 0, so it is deleted here directly.
    if (FAILED(hr)) {
        delete created;
        return hr;
    }
    // Hold a reference across the query so that a refused interface frees
    // the object instead of leaking it.
    created->NonDelegatingAddRef();
    hr = created->NonDelegatingQueryInterface(iid, object);
    created->NonDelegatingRelease();
    return hr;
}

HRESULT CClassFactory::LockServer(BOOL lock)
{
    module_lock(lock != 0);
    return S_OK;
}

}  // namespace com
