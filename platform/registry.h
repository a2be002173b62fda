// The registry, on INI-backed hives. The user hive is
// $XDG_CONFIG_HOME/lumbra/registry.ini (default ~/.config); the machine hive
// (class registration) is a file beside the installed modules. When
// LUMBRA_REGISTRY is set, both hives are sections of that one file, so tests
// point everything at a temporary folder.
//
// Keys are backslash paths ("software\\Halvarin\\QMT7", "CLSID\\{...}\\InprocServer32"),
// compared case-insensitively; the empty value name is the key's default
// value. Writing creates the key and its parents. Thread- and process-safe
// enough for our use: every call re-reads and rewrites the file under a lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::registry {

enum class Hive { CurrentUser, LocalMachine, ClassesRoot };

bool set_dword(Hive hive, const std::string& key, const std::string& name, uint32_t value);
bool get_dword(Hive hive, const std::string& key, const std::string& name, uint32_t* value);
bool set_string(Hive hive, const std::string& key, const std::string& name, const std::string& value);
bool get_string(Hive hive, const std::string& key, const std::string& name, std::string* value);
bool key_exists(Hive hive, const std::string& key);
// Creates the key (and parents) without values.
bool create_key(Hive hive, const std::string& key);
// Deletes the key with its values and subkeys; false when it did not exist.
bool delete_key(Hive hive, const std::string& key);
bool delete_value(Hive hive, const std::string& key, const std::string& name);
// Direct subkey names of key.
std::vector<std::string> subkeys(Hive hive, const std::string& key);

}  // namespace platform::registry
