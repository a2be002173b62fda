// What an in-process module needs to serve its classes: a table of class
// templates and the four entry points built on it. A module writes
//
//   static const com::ClassTemplate kClasses[] = {
//       {"Halvarin M2 Source Filter", &CLSID_X, &CThing::create, "Both"}};
//   extern "C" LUMBRA_COM_EXPORT HRESULT DllGetClassObject(REFCLSID c, REFIID i, void** o) {
//       return com::module_get_class_object(kClasses, c, i, o);
//   }
//   extern "C" LUMBRA_COM_EXPORT HRESULT DllCanUnloadNow() { return com::module_can_unload_now(); }
//
// and builds with lumbra_com_module() (com/CMakeLists.txt), which hides every
// other symbol so that the module's copy of the static libraries never binds
// to the program's copy and the module can be unloaded again.
//
// Each module (and the program) links its own copy of this library, so the
// counts below are per module. They are atomic; any thread may create and
// release objects.
//
// One consequence of the per-module copies: the platform synchronisation
// objects (platform/sync.h) share one internal mutex per copy. Never hand an
// Event or Semaphore to another module to wait on or signal; cross the
// boundary with interface calls and let each module signal its own objects.
#pragma once

#include <span>
#include <string>

#include "com/unknown.h"
#include "lumbra/com.h"

#define LUMBRA_COM_EXPORT __attribute__((visibility("default")))

namespace com {

// Creates an object with reference count 0. On failure returns null or sets
// *hr to a failure code (the caller then deletes what was returned).
using CreateFunction = CUnknown* (*)(IUnknown* outer, HRESULT* hr);

struct ClassTemplate {
    const char* name;  // friendly name: the class key's default value
    const CLSID* clsid;
    CreateFunction create;
    const char* threading_model;  // "Both", "Apartment", ...
};

void module_object_created();
void module_object_destroyed();
long module_object_count();
void module_lock(bool lock);
long module_lock_count();

// The entry points over a class table.
HRESULT module_get_class_object(std::span<const ClassTemplate> classes, REFCLSID clsid, REFIID iid, void** object);
// S_OK when no object and no lock of this module is alive, else S_FALSE.
HRESULT module_can_unload_now();
// Writes (removes) the "CLSID\{...}" keys of every class, with this module's
// full path under "InprocServer32".
HRESULT module_register(std::span<const ClassTemplate> classes);
HRESULT module_unregister(std::span<const ClassTemplate> classes);

// Full path of the shared object (or program) this copy of the library is
// linked into.
std::string module_path();

}  // namespace com
