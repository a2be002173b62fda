// The modules the program has loaded to create objects: one dlopen handle per
// module path, kept until free_unused() finds the module's DllCanUnloadNow
// saying yes. A module is therefore never unloaded while an object or a lock
// of it is alive, and once unloaded nothing of it is called again: the cache
// forgets its entry points and the next creation loads it afresh.
//
// Thread-safe: every member takes the cache's mutex. Calls into a module
// (DllGetClassObject, DllCanUnloadNow) are made with the mutex held, so a
// module's entry points must not create objects through the cache themselves.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "lumbra/com.h"

namespace com {

class ModuleCache {
public:
    static ModuleCache& instance();

    // Loads path when needed and asks it for its class object. Failures:
    // REGDB_E_CLASSNOTREG when the file cannot be loaded or exports no
    // DllGetClassObject, else the module's own answer.
    HRESULT get_class_object(const std::string& path, REFCLSID clsid, REFIID iid, void** object);
    // Unloads every module whose DllCanUnloadNow answers S_OK.
    void free_unused();
    // Unloads path if it is loaded and its DllCanUnloadNow answers S_OK.
    void unload_if_unused(const std::string& path);
    bool is_loaded(const std::string& path) const;

private:
    struct Module {
        void* handle = nullptr;
        DllGetClassObjectFn get_class_object = nullptr;
        DllCanUnloadNowFn can_unload_now = nullptr;
    };

    Module* load(const std::string& path);  // with mutex_ held

    mutable std::mutex mutex_;
    std::map<std::string, Module> modules_;  // guarded by mutex_
};

// Unloads the modules that no longer have live objects or locks.
void free_unused_libraries();

}  // namespace com
