/*
 * load() opens each path once with dlopen, looks up its two entry points and records them in a map
 * keyed by path. The unload members close the handles whose DllCanUnloadNow answers S_OK and drop
 * their entries, so the next request for that path opens it afresh.
 */
#include "com/module_cache.h"

#include <dlfcn.h>

namespace com {

ModuleCache& ModuleCache::instance()
{
    static ModuleCache cache;
    return cache;
}

ModuleCache::Module* ModuleCache::load(const std::string& path)
{
    // A path already in the map is not passed to dlopen again, so each cached module holds exactly
    // one dlopen reference.
    auto found = modules_.find(path);
    if (found != modules_.end())
        return &found->second;
    // RTLD_LOCAL keeps the module's symbols (its own copies of our static
    // libraries among them) out of the global namespace.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return nullptr;
    Module m;
    m.handle = handle;
    m.get_class_object = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    m.can_unload_now = reinterpret_cast<DllCanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"));
    // A file without DllGetClassObject is closed and not cached, so every later request for that
    // path opens and rejects it again.
    if (m.get_class_object == nullptr) {
        dlclose(handle);
        return nullptr;
    }
    return &modules_.emplace(path, m).first->second;
}

HRESULT ModuleCache::get_class_object(const std::string& path, REFCLSID clsid, REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    Module* m = load(path);
    if (m == nullptr)
        return REGDB_E_CLASSNOTREG;
    return m->get_class_object(clsid, iid, object);
}

void ModuleCache::free_unused()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = modules_.begin(); it != modules_.end();) {
        // A module without DllCanUnloadNow cannot tell: it stays loaded.
        if (it->second.can_unload_now != nullptr && it->second.can_unload_now() == S_OK) {
            dlclose(it->second.handle);
            // erase returns the following iterator, which keeps the loop valid after a removal.
            it = modules_.erase(it);
        } else {
            ++it;
        }
    }
}

void ModuleCache::unload_if_unused(const std::string& path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = modules_.find(path);
    // A module lacking DllCanUnloadNow is never unloaded here either.
    if (it == modules_.end() || it->second.can_unload_now == nullptr)
        return;
    if (it->second.can_unload_now() == S_OK) {
        dlclose(it->second.handle);
        modules_.erase(it);
    }
}

bool ModuleCache::is_loaded(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return modules_.count(path) != 0;
}

void free_unused_libraries() { ModuleCache::instance().free_unused(); }

}  // namespace com
