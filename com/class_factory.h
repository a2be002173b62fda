// The class factory a module hands out from DllGetClassObject: creates
// objects of one class template. Any thread may call it.
#pragma once

#include "com/module.h"
#include "com/unknown.h"

namespace com {

class CClassFactory : public IClassFactory, public CUnknown {
public:
    explicit CClassFactory(const ClassTemplate& t);

    LUMBRA_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // CLASS_E_NOAGGREGATION for an outer object, E_OUTOFMEMORY when the
    // creation function returns nothing, its failure code when it reports one;
    // else the object's answer to iid (the object is gone again if it lacks iid).
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    HRESULT LockServer(BOOL lock) override;

private:
    const ClassTemplate& template_;
};

}  // namespace com
