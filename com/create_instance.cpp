/*
 * Resolves a class identifier to an object through three tiers tried in turn: the in-process
 * table, the registry's InprocServer32 path, then a scan of shared objects beside the program and
 * in the build tree. The Classes singleton holds the in-process create functions and a record of
 * which scanned module served each class. Both maps are keyed by the upper-case GUID text and
 * guarded by one mutex. Loading modules and calling DllGetClassObject go through ModuleCache.
 */
#include "com/create_instance.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "com/guid.h"
#include "com/module_cache.h"
#include "com/registration.h"

namespace com {
namespace {

namespace fs = std::filesystem;

struct Classes {
    std::mutex mutex;
    std::map<std::string, InprocCreateFunction> inproc;  // guarded by mutex
    std::map<std::string, std::string> found;            // guarded by mutex: class -> searched module
};

Classes& classes()
{
    static Classes c;
    return c;
}

std::string program_folder()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // An unreadable link gives an empty folder rather than an error.
    return ec ? std::string() : exe.parent_path().string();
}

std::string build_tree()
{
    if (const char* dir = std::getenv("LUMBRA_BUILD_DIR"); dir != nullptr && *dir != '\0')
        return dir;
    fs::path folder = program_folder();
    // Checks at most four folders: the program folder itself, then its parent, grandparent and
    // great-grandparent. The walk also stops at the root, where a path equals its parent.
    for (int up = 0; up < 4 && !folder.empty(); ++up) {
        std::error_code ec;
        if (fs::exists(folder / "CMakeCache.txt", ec))
            return folder.string();
        if (folder == folder.parent_path())
            break;
        folder = folder.parent_path();
    }
    return {};
}

// Shared objects under root, at most depth folders down, skipping CMake's
// own folders and the test state.
void collect_modules(const fs::path& root, int depth, std::vector<std::string>* out)
{
    std::error_code ec;
    // An iterator error ends the listing quietly, so an unreadable folder adds no candidates.
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        if (it->is_directory(ec)) {
            if (depth > 0 && name != "CMakeFiles" && name != "test-state" && name != "Testing") {
                collect_modules(p, depth - 1, out);
            }
        } else if (p.extension() == ".so" && it->is_regular_file(ec)) {
            out->push_back(p.string());
        }
    }
}

HRESULT search_class_object(REFCLSID clsid, REFIID iid, void** object)
{
    const std::string key = guid_to_string(clsid);
    std::string known;
    {
        std::lock_guard<std::mutex> lock(classes().mutex);
        auto it = classes().found.find(key);
        if (it != classes().found.end())
            known = it->second;
    }
    // The remembered module is tried first; if it no longer serves the class, the full scan below
    // runs again.
    if (!known.empty()) {
        const HRESULT hr = ModuleCache::instance().get_class_object(known, clsid, iid, object);
        if (SUCCEEDED(hr))
            return hr;
    }
    std::vector<std::string> candidates;
    const std::vector<std::string> folders = module_search_folders();
    for (size_t i = 0; i < folders.size(); ++i) {
        // Beside the program: that folder only; the build tree: its layer
        // folders and tests/<layer>.
        collect_modules(folders[i], i == 0 ? 0 : 2, &candidates);
    }
    // Candidates are asked in directory-listing order, which std::filesystem leaves unspecified.
    // The first module that serves the class is recorded in found.
    for (const std::string& path : candidates) {
        const HRESULT hr = ModuleCache::instance().get_class_object(path, clsid, iid, object);
        if (SUCCEEDED(hr)) {
            std::lock_guard<std::mutex> lock(classes().mutex);
            classes().found[key] = path;
            return hr;
        }
        // A module that did not serve the class is closed again unless it already has live objects
        // or locks.
        ModuleCache::instance().unload_if_unused(path);
    }
    return REGDB_E_CLASSNOTREG;
}

}  // namespace

void register_inproc_class(REFCLSID clsid, InprocCreateFunction create)
{
    std::lock_guard<std::mutex> lock(classes().mutex);
    classes().inproc[guid_to_string(clsid)] = create;
}

void unregister_inproc_class(REFCLSID clsid)
{
    std::lock_guard<std::mutex> lock(classes().mutex);
    classes().inproc.erase(guid_to_string(clsid));
}

std::vector<std::string> module_search_folders()
{
    std::vector<std::string> folders;
    const std::string program = program_folder();
    folders.push_back(program);
    const std::string tree = build_tree();
    // The build tree is added only when it differs from the program folder, so no folder is
    // scanned twice.
    if (!tree.empty() && tree != program)
        folders.push_back(tree);
    return folders;
}

HRESULT co_get_class_object(REFCLSID clsid, REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    std::string path;
    // Any answer from a registered module other than REGDB_E_CLASSNOTREG is final. That includes
    // CLASS_E_CLASSNOTAVAILABLE when the module loads but lacks the class.
    if (registered_module(clsid, &path)) {
        const HRESULT hr = ModuleCache::instance().get_class_object(path, clsid, iid, object);
        // A stale registration (module moved or deleted) falls back to the search.
        if (hr != REGDB_E_CLASSNOTREG)
            return hr;
    }
    return search_class_object(clsid, iid, object);
}

HRESULT co_create_instance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    // The create function is copied out under the mutex and called after the lock is released. It
    // may therefore register classes itself without blocking on the non-recursive mutex.
    InprocCreateFunction inproc = nullptr;
    {
        std::lock_guard<std::mutex> lock(classes().mutex);
        auto it = classes().inproc.find(guid_to_string(clsid));
        if (it != classes().inproc.end())
            inproc = it->second;
    }
    if (inproc != nullptr)
        return inproc(iid, object);

    IClassFactory* factory = nullptr;
    HRESULT hr = co_get_class_object(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr == CLASS_E_CLASSNOTAVAILABLE ? REGDB_E_CLASSNOTREG : hr;
    hr = factory->CreateInstance(nullptr, iid, object);
    factory->Release();
    return hr;
}

}  // namespace com
