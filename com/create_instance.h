// Creation of objects by class identifier, in this order:
//  1. classes the program registered in process (register_inproc_class): the
//     filter graph's own classes;
//  2. the registry: "CLSID\{...}\InprocServer32" names the module to load;
//  3. an unregistered module found beside the program or in the build tree
//     ($LUMBRA_BUILD_DIR, else the nearest folder above the program holding a
//     CMakeCache.txt): every shared object there that exports
//     DllGetClassObject is asked for the class.
// The module is then kept loaded while its objects live (module_cache.h).
// Thread-safe.
#pragma once

#include <string>
#include <vector>

#include "lumbra/com.h"

namespace com {

// Creates an object of a class served by the program itself; fills *object
// with the interface iid (AddRef'd) or returns a failure.
using InprocCreateFunction = HRESULT (*)(REFIID iid, void** object);

// Adds or replaces an in-process class.
void register_inproc_class(REFCLSID clsid, InprocCreateFunction create);
void unregister_inproc_class(REFCLSID clsid);

// E_POINTER for a null object; CLASS_E_NOAGGREGATION for an outer object;
// REGDB_E_CLASSNOTREG when no module serves the class; otherwise the class
// factory's result.
HRESULT co_create_instance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** object);

// The class factory of a class (registered module or search), for callers
// that create several objects of one class.
HRESULT co_get_class_object(REFCLSID clsid, REFIID iid, void** object);

// The folders searched for unregistered modules, in order.
std::vector<std::string> module_search_folders();

}  // namespace com
