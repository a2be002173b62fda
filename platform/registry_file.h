// The content of one registry file: keys with their values, in the file's
// order. The text form is close to a registry export:
//
//   [HKEY_CURRENT_USER\software\Halvarin\QMT7]
//   "HDD"=dword:00000001
//   "Path"="/data/dvr"
//   @="default value"
//
// Strings escape backslash, quote, CR and LF. Lines that do not parse are
// dropped, so a damaged file loses those entries and nothing else. Key paths
// start with the hive's root name and compare case-insensitively, as do value
// names. Not thread-safe; registry.cpp serialises access.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::registry {

struct RegValue {
    std::string name;  // empty: the key's default value
    bool is_dword = false;
    uint32_t dword = 0;
    std::string text;
};

struct RegKey {
    std::string path;  // "HKEY_CURRENT_USER\\software\\Halvarin"
    std::vector<RegValue> values;
};

class RegistryFile {
public:
    void parse(const std::string& text);
    std::string serialize() const;

    RegKey* find_key(const std::string& path);
    const RegKey* find_key(const std::string& path) const;
    // Finds the key, creating it and its missing parents.
    RegKey& ensure_key(const std::string& path);
    // Removes the key and everything below it; false when nothing matched.
    bool remove_tree(const std::string& path);
    // Names of the direct children of path, also of children that only
    // appear as part of a deeper key.
    std::vector<std::string> children(const std::string& path) const;

    static RegValue* find_value(RegKey& key, const std::string& name);
    static const RegValue* find_value(const RegKey& key, const std::string& name);

private:
    std::vector<RegKey> keys_;
};

bool equal_nocase(const std::string& a, const std::string& b);
// "a\\\\b\\" -> "a\\b": no empty components, no leading or trailing separator.
std::string normalize_key_path(const std::string& path);

}  // namespace platform::registry
