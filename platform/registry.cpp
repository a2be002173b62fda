/*
 * Stores registry values, 32-bit numbers and strings, in one text file per hive, which
 * RegistryFile parses and serializes. Every call takes a process-wide mutex, then a flock on a
 * NAME.lock file beside the hive: shared for reads, exclusive for changes. Each call parses the
 * whole file. update_hive writes the serialized result back only when its change callback returns
 * true. Keys are addressed by the hive's root name joined to the normalized key path with a
 * backslash, so hives that share one file stay apart.
 */
#include "platform/registry.h"

#include "platform/fs_util.h"
#include "platform/registry_file.h"

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

#ifndef LUMBRA_MODULE_DIR
// Used only when the build does not define it. Without LUMBRA_SYSTEM_REGISTRY, the machine and
// classes hives both keep their file here.
#define LUMBRA_MODULE_DIR "/usr/local/lib/lumbra"
#endif

namespace platform::registry {

namespace {

// Serialises the threads of this process; flock on a lock file beside the
// hive serialises processes (the player and a registration tool).
std::mutex g_mutex;

const char* root_name(Hive hive)
{
    switch (hive) {
    case Hive::CurrentUser:
        return "HKEY_CURRENT_USER";
    case Hive::LocalMachine:
        return "HKEY_LOCAL_MACHINE";
    case Hive::ClassesRoot:
        return "HKEY_CLASSES_ROOT";
    }
    // Reached only for a value outside the three enumerators; it falls back to the user root.
    return "HKEY_CURRENT_USER";
}

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    // An unset variable and an empty one both read as empty, so setting a variable to an empty
    // string never overrides the default.
    return v ? v : "";
}

// The machine hive lives beside the installed modules; LUMBRA_SYSTEM_REGISTRY
// moves it (an uninstalled tree, a packaging step).
std::string hive_file(Hive hive)
{
    // LUMBRA_REGISTRY puts every hive into one file; the root names at the start of each key path
    // keep them apart.
    if (std::string all = env("LUMBRA_REGISTRY"); !all.empty())
        return all;
    if (hive == Hive::CurrentUser) {
        std::string base = env("XDG_CONFIG_HOME");
        if (base.empty())
            base = home_dir() + "/.config";
        // With XDG_CONFIG_HOME unset and a home of /home/u, this gives
        // /home/u/.config/lumbra/registry.ini.
        return base + "/lumbra/registry.ini";
    }
    if (std::string sys = env("LUMBRA_SYSTEM_REGISTRY"); !sys.empty())
        return sys;
    return std::string(LUMBRA_MODULE_DIR) + "/registry.ini";
}

std::string full_path(Hive hive, const std::string& key)
{
    std::string rel = normalize_key_path(key);
    // A key that normalizes to empty addresses the root itself, such as HKEY_CURRENT_USER. One
    // that normalizes to Software gives HKEY_CURRENT_USER\Software.
    return rel.empty() ? root_name(hive) : std::string(root_name(hive)) + "\\" + rel;
}

class FileLock {
public:
    FileLock(const std::string& path, bool exclusive)
    {
        // When the lock file cannot be opened, fd_ stays negative. The flock result is not
        // checked, so locked() only reports that the file opened.
        fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0)
            ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
    }
    ~FileLock()
    {
        if (fd_ >= 0)
            ::close(fd_);  // closing drops the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Runs look on the hive's current content.
bool read_hive(Hive hive, const std::function<bool(const RegistryFile&)>& look)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    const std::string path = hive_file(hive);
    RegistryFile file;
    std::string text;
    // A read never creates a missing hive; look then sees an empty file, so every lookup fails.
    if (::access(path.c_str(), F_OK) == 0) {
        // A reader without write access to the folder still reads the file.
        FileLock lock(path, false);
        if (read_text_file(path, &text))
            file.parse(text);
    }
    // look runs after the flock has been released, but still under g_mutex.
    return look(file);
}

// Runs change on the hive's content and writes it back when change says so.
bool update_hive(Hive hive, const std::function<bool(RegistryFile&)>& change)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    const std::string path = hive_file(hive);
    // The folder must exist before the lock file beside the hive can be made.
    if (!make_dirs(dir_name(path)))
        return false;
    FileLock lock(path, true);
    if (!lock.locked())
        return false;
    RegistryFile file;
    std::string text;
    // A missing hive starts empty, so the first successful change creates it.
    if (read_text_file(path, &text))
        file.parse(text);
    // A change that reports false leaves the file untouched and makes the call return false.
    if (!change(file))
        return false;
    // The whole hive is rewritten on every change.
    return replace_file(path, file.serialize());
}

bool set_value(Hive hive, const std::string& key, const std::string& name, const RegValue& value)
{
    return update_hive(hive, [&](RegistryFile& file) {
        RegKey& k = file.ensure_key(full_path(hive, key));
        if (RegValue* existing = RegistryFile::find_value(k, name)) {
            std::string kept = existing->name;  // the first spelling stays, as names compare blind to case
            *existing = value;
            existing->name = kept;
        } else {
            // A new value takes the caller's spelling of name; the name field of value is not
            // used.
            k.values.push_back(value);
            k.values.back().name = name;
        }
        return true;
    });
}

}  // namespace

bool set_dword(Hive hive, const std::string& key, const std::string& name, uint32_t value)
{
    RegValue v;
    v.is_dword = true;
    v.dword = value;
    return set_value(hive, key, name, v);
}

bool get_dword(Hive hive, const std::string& key, const std::string& name, uint32_t* value)
{
    if (!value)
        return false;
    return read_hive(hive, [&](const RegistryFile& file) {
        const RegKey* k = file.find_key(full_path(hive, key));
        const RegValue* v = k ? RegistryFile::find_value(*k, name) : nullptr;
        // A value of the other type counts as absent. *value is changed only when true is
        // returned.
        if (!v || !v->is_dword)
            return false;
        *value = v->dword;
        return true;
    });
}

bool set_string(Hive hive, const std::string& key, const std::string& name, const std::string& value)
{
    RegValue v;
    v.text = value;
    return set_value(hive, key, name, v);
}

bool get_string(Hive hive, const std::string& key, const std::string& name, std::string* value)
{
    if (!value)
        return false;
    return read_hive(hive, [&](const RegistryFile& file) {
        const RegKey* k = file.find_key(full_path(hive, key));
        const RegValue* v = k ? RegistryFile::find_value(*k, name) : nullptr;
        if (!v || v->is_dword)
            return false;
        *value = v->text;
        return true;
    });
}

bool key_exists(Hive hive, const std::string& key)
{
    if (normalize_key_path(key).empty())
        return true;  // the hive root always exists
    return read_hive(hive, [&](const RegistryFile& file) {
        const std::string path = full_path(hive, key);
        if (file.find_key(path))
            return true;
        // A hand-edited file may name a deeper key without its parents.
        size_t sep = path.rfind('\\');
        if (sep == std::string::npos)
            return false;
        // For HKEY_CURRENT_USER\A\B, sep splits the path into HKEY_CURRENT_USER\A and B. The key
        // exists if the parent's children include B in any case.
        for (const std::string& child : file.children(path.substr(0, sep)))
            if (equal_nocase(child, path.substr(sep + 1)))
                return true;
        return false;
    });
}

bool create_key(Hive hive, const std::string& key)
{
    return update_hive(hive, [&](RegistryFile& file) {
        file.ensure_key(full_path(hive, key));
        return true;
    });
}

bool delete_key(Hive hive, const std::string& key)
{
    // Deleting a hive root is refused. Otherwise remove_tree's result decides whether the file is
    // rewritten.
    if (normalize_key_path(key).empty())
        return false;
    return update_hive(hive, [&](RegistryFile& file) { return file.remove_tree(full_path(hive, key)); });
}

bool delete_value(Hive hive, const std::string& key, const std::string& name)
{
    return update_hive(hive, [&](RegistryFile& file) {
        RegKey* k = file.find_key(full_path(hive, key));
        // An absent key or value returns false and leaves the hive unwritten.
        if (!k)
            return false;
        for (auto it = k->values.begin(); it != k->values.end(); ++it) {
            if (equal_nocase(it->name, name)) {
                // Only the first value with a matching name is removed.
                k->values.erase(it);
                return true;
            }
        }
        return false;
    });
}

std::vector<std::string> subkeys(Hive hive, const std::string& key)
{
    std::vector<std::string> names;
    // read_hive's boolean is not used; names is whatever children returns for the full path.
    read_hive(hive, [&](const RegistryFile& file) {
        names = file.children(full_path(hive, key));
        return true;
    });
    return names;
}

}  // namespace platform::registry
