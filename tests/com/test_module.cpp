// A minimal in-process module for the creation tests: one class, the four
// entry points and a live-object counter.
#include <atomic>

#include "com/module.h"
#include "com/unknown.h"
#include "tests/com/test_module.h"

namespace {

// Lives in the module, so it starts again at zero each time the module is loaded. Serials
// therefore count the objects created since that load.
std::atomic<ULONG> g_serial{0};

class CTestObject : public ITestObject, public com::CUnknown {
public:
    // Pre-increment, so the first object after a load gets serial 1.
    CTestObject()
        : CUnknown("test object"),
          serial_(++g_serial)
    {
    }

    LUMBRA_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override
    {
        // IUnknown is answered with the ITestObject pointer, so both queries return the same
        // address.
        if (iid == IID_ITestObject || iid == IID_IUnknown) {
            return com::get_interface(static_cast<ITestObject*>(this), object);
        }
        return CUnknown::NonDelegatingQueryInterface(iid, object);
    }
    ULONG Serial() override { return serial_; }

    // Ignores any outer object and always reports success.
    static com::CUnknown* create(IUnknown*, HRESULT* hr)
    {
        *hr = S_OK;
        return new CTestObject;
    }

private:
    const ULONG serial_;
};

const com::ClassTemplate kClasses[] = {
    {"Lumbra Test Object", &CLSID_TestObject, &CTestObject::create, "Both"},
};

}  // namespace

// Each of the four standard entry points hands its work to the shared module helpers along with
// this file's class table.
extern "C" LUMBRA_COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    return com::module_get_class_object(kClasses, clsid, iid, object);
}
extern "C" LUMBRA_COM_EXPORT HRESULT DllCanUnloadNow() { return com::module_can_unload_now(); }
extern "C" LUMBRA_COM_EXPORT HRESULT DllRegisterServer() { return com::module_register(kClasses); }
extern "C" LUMBRA_COM_EXPORT HRESULT DllUnregisterServer() { return com::module_unregister(kClasses); }
// Live objects of this module, read by the creation test through dlsym.
extern "C" LUMBRA_COM_EXPORT long TestModuleLiveObjects() { return com::module_object_count(); }
