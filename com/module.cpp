/*
 * Keeps this module's live-object and lock counts in two atomics and builds the DllGetClassObject
 * and DllCanUnloadNow answers on them. module_get_class_object finds a template by CLSID and wraps
 * it in a fresh class factory.
 */
#include "com/module.h"

#include <dlfcn.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <new>

#include "com/class_factory.h"

namespace com {
namespace {

std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

}  // namespace

void module_object_created() { g_objects.fetch_add(1, std::memory_order_relaxed); }
// The decrement is acquire-release and the load is acquire. A thread that reads zero therefore
// also sees the work the destroying thread finished.
void module_object_destroyed() { g_objects.fetch_sub(1, std::memory_order_acq_rel); }
long module_object_count() { return g_objects.load(std::memory_order_acquire); }

void module_lock(bool lock)
{
    if (lock) {
        g_locks.fetch_add(1, std::memory_order_relaxed);
    } else {
        g_locks.fetch_sub(1, std::memory_order_acq_rel);
    }
}

long module_lock_count() { return g_locks.load(std::memory_order_acquire); }

HRESULT module_get_class_object(std::span<const ClassTemplate> classes, REFCLSID clsid, REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    // The first template with a matching CLSID wins; entries with a null clsid are skipped.
    for (const ClassTemplate& t : classes) {
        if (t.clsid == nullptr || !(*t.clsid == clsid))
            continue;
        // Each request gets a new factory, itself a counted CUnknown, so DllCanUnloadNow answers
        // S_FALSE while a caller holds it. The AddRef-query-Release sequence deletes the factory
        // when iid is refused.
        auto* factory = new (std::nothrow) CClassFactory(t);
        if (factory == nullptr)
            return E_OUTOFMEMORY;
        factory->NonDelegatingAddRef();
        const HRESULT hr = factory->NonDelegatingQueryInterface(iid, object);
        factory->NonDelegatingRelease();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT module_can_unload_now() { return module_object_count() == 0 && module_lock_count() == 0 ? S_OK : S_FALSE; }

std::string module_path()
{
    Dl_info info{};
    // The address of a function of this copy of the library names the object
    // it was linked into.
    if (dladdr(reinterpret_cast<void*>(&module_path), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    char resolved[4096];
    // realpath resolves symbolic links; when it fails, the unresolved dladdr name is returned
    // instead.
    if (realpath(info.dli_fname, resolved) == nullptr)
        return info.dli_fname;
    return resolved;
}

}  // namespace com
