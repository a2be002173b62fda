// The decoder's module entry points: one class, "RE VAVU4 Dozirer".
#include "com/module.h"
#include "decoder/decoder_filter.h"

namespace {

// The single class entry (display name, class id, factory and the threading-model string "Both");
// lookup, registration and unregistration all read this one table.
const com::ClassTemplate kClasses[] = {
    {kMpeg4DecoderName, &CLSID_Mpeg4Decoder, &CDecoderFilter::create, "Both"},
};

}  // namespace

extern "C" LUMBRA_COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    // The shared module helper matches clsid against kClasses and returns that entry's class
    // object.
    return com::module_get_class_object(kClasses, clsid, iid, object);
}

extern "C" LUMBRA_COM_EXPORT HRESULT DllCanUnloadNow() { return com::module_can_unload_now(); }

extern "C" LUMBRA_COM_EXPORT HRESULT DllRegisterServer() { return com::module_register(kClasses); }

extern "C" LUMBRA_COM_EXPORT HRESULT DllUnregisterServer() { return com::module_unregister(kClasses); }
