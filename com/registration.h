// Class registration in the registry's classes hive:
//   CLSID\{...}                   default value = friendly name
//   CLSID\{...}\InprocServer32    default value = module path, "ThreadingModel"
#pragma once

#include <string>

#include "lumbra/com.h"

namespace com {

// "CLSID\{36A723CF-...}"
std::string clsid_key(REFCLSID clsid);

HRESULT register_class(REFCLSID clsid, const std::string& name, const std::string& module_path,
                       const std::string& threading_model);
// Removes the class key with everything under it; S_FALSE when it was absent.
HRESULT unregister_class(REFCLSID clsid);
// The registered module path, or false when the class is not registered.
bool registered_module(REFCLSID clsid, std::string* module_path);

}  // namespace com
