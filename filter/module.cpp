// The module's entry points: the class factory of CHV_LVT under the
// ZUZ-family class and under the MZR-family class the player asks for
// MZR drives, and their registration. Everything else in the module is
// hidden (filter/hv_lvt.map), but for the voice codec's HI_VOICE_ calls.
#include "com/module.h"
#include "filter/hv_lvt.h"

namespace {

const com::ClassTemplate kClasses[] = {
    {"Halvarin M2 Source Filter", &CLSID_HVSourceFilter, &CHV_LVT::create_zuz, "Both"},
    {"Halvarin M2 Source Filter", &CLSID_MzrSourceFilter, &CHV_LVT::create_mzr, "Both"},
};

}  // namespace

extern "C" LUMBRA_COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    return com::module_get_class_object(kClasses, clsid, iid, object);
}

extern "C" LUMBRA_COM_EXPORT HRESULT DllCanUnloadNow() { return com::module_can_unload_now(); }

// TODO(filter): also enter the filter with the filter mapper (merit
// 0x200000, pins "Video Output" and "Audio Output") once graph/ has one.
extern "C" LUMBRA_COM_EXPORT HRESULT DllRegisterServer() { return com::module_register(kClasses); }

extern "C" LUMBRA_COM_EXPORT HRESULT DllUnregisterServer() { return com::module_unregister(kClasses); }
