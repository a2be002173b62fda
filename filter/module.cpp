// The module's entry points: the class factory of CHV_LVT under the
// ZUZ-family class and under the MZR-family class the player asks for
// MZR drives, and their registration. Everything else in the module is
// hidden (filter/hv_lvt.map), but for the voice codec's HI_VOICE_ calls.
#include "com/module.h"
#include "filter/hv_lvt.h"
#include "graph/filter_mapper.h"

namespace {

// What the graph editor's list shows of the filter: at run time it has 17
// pins, but two describe it.
const REGPINTYPES kVideoTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_HVUnits}};
const REGPINTYPES kAudioTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
const REGFILTERPINS kPins[] = {
    {"Video Output", 0, 1, 0, 0, nullptr, nullptr, 1, kVideoTypes},
    {"Audio Output", 0, 1, 0, 0, nullptr, nullptr, 1, kAudioTypes},
};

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

// The filter is listed with merit "unlikely", so that automatic graph
// building never picks it.
extern "C" LUMBRA_COM_EXPORT HRESULT DllRegisterServer()
{
    const HRESULT hr = com::module_register(kClasses);
    if (FAILED(hr))
        return hr;
    return graph::register_filter(CLSID_HVSourceFilter, kClasses[0].name, MERIT_UNLIKELY, 2, kPins);
}

extern "C" LUMBRA_COM_EXPORT HRESULT DllUnregisterServer()
{
    graph::unregister_filter(CLSID_HVSourceFilter);
    return com::module_unregister(kClasses);
}
