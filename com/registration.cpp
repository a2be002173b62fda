/*
 * Writes, removes and reads class entries in the classes hive through platform::registry. The
 * module-wide register and unregister entry points apply these to every template of a class table,
 * using this module's own path.
 */
#include "com/registration.h"

#include "com/guid.h"
#include "com/module.h"
#include "platform/registry.h"

namespace com {

using platform::registry::Hive;

std::string clsid_key(REFCLSID clsid) { return "CLSID\\" + guid_to_string(clsid); }

HRESULT register_class(REFCLSID clsid, const std::string& name, const std::string& module_path,
                       const std::string& threading_model)
{
    namespace reg = platform::registry;
    const std::string key = clsid_key(clsid);
    const std::string server = key + "\\InprocServer32";
    // The writes stop at the first failure, leaving the values already written in place.
    if (!reg::set_string(Hive::ClassesRoot, key, "", name) ||
        !reg::set_string(Hive::ClassesRoot, server, "", module_path) ||
        !reg::set_string(Hive::ClassesRoot, server, "ThreadingModel", threading_model)) {
        return SELFREG_E_CLASS;
    }
    return S_OK;
}

HRESULT unregister_class(REFCLSID clsid)
{
    return platform::registry::delete_key(Hive::ClassesRoot, clsid_key(clsid)) ? S_OK : S_FALSE;
}

bool registered_module(REFCLSID clsid, std::string* module_path)
{
    std::string path;
    if (!platform::registry::get_string(Hive::ClassesRoot, clsid_key(clsid) + "\\InprocServer32", "", &path) ||
        path.empty()) {
        return false;
    }
    if (module_path != nullptr)
        *module_path = path;
    return true;
}

HRESULT module_register(std::span<const ClassTemplate> classes)
{
    const std::string path = module_path();
    // Without its own path the module cannot name itself under InprocServer32, so nothing is
    // written.
    if (path.empty())
        return E_FAIL;
    for (const ClassTemplate& t : classes) {
        const HRESULT hr = register_class(*t.clsid, t.name, path, t.threading_model);
        // The first failing class ends registration; the classes before it stay registered.
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT module_unregister(std::span<const ClassTemplate> classes)
{
    HRESULT result = S_OK;
    // Every class is attempted. unregister_class answers only S_OK or S_FALSE, so an absent key
    // does not turn the result into a failure.
    for (const ClassTemplate& t : classes) {
        const HRESULT hr = unregister_class(*t.clsid);
        if (FAILED(hr))
            result = hr;
    }
    return result;
}

}  // namespace com
