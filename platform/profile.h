// Profile (INI) files read with the rules the skin files were written for:
// "[section]" headers and "key=value" lines; section and key names compare
// case-insensitively and lose surrounding blanks; a value loses surrounding
// blanks and then one pair of matching quotes ('...' or "...") around it;
// ';' starts a comment only at the start of a line; the first of two equal
// sections or keys wins; a value is cut to fit a buffer of buffer_size
// characters including its terminator (the skin uses 1000).
//
// File names and values may use backslashes as path separators; native_path
// turns them into slashes. The profile functions do that for the file name.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

inline constexpr size_t kProfileBufferSize = 1000;

std::string native_path(const std::string& path);

// A profile file parsed once, for callers that read many keys.
class Profile {
public:
    // False when the file cannot be read; the profile is then empty and
    // every lookup gives its default.
    bool load(const std::string& path);
    void parse(const std::string& text);

    // The value, or default_value with its trailing blanks removed when the
    // key is absent. Both are cut to buffer_size - 1 characters.
    std::string get_string(const std::string& section, const std::string& key, const std::string& default_value,
                           size_t buffer_size = kProfileBufferSize) const;
    // Leading blanks, an optional sign, then decimal digits or "0x" and hex
    // digits, up to the first other character ("12px" is 12, "px" is 0).
    // default_value when the key is absent or its value is empty.
    int get_int(const std::string& section, const std::string& key, int default_value) const;

    bool has_section(const std::string& section) const;
    std::vector<std::string> section_names() const;
    std::vector<std::string> keys(const std::string& section) const;

private:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    const Section* find_section(const std::string& name) const;
    const Entry* find(const std::string& section, const std::string& key) const;

    std::vector<Section> sections_;
};

// One-shot reads that load the file on every call; callers that read many
// keys load a Profile once instead.
std::string get_private_profile_string(const std::string& section, const std::string& key,
                                       const std::string& default_value, const std::string& file,
                                       size_t buffer_size = kProfileBufferSize);
int get_private_profile_int(const std::string& section, const std::string& key, int default_value,
                            const std::string& file);

}  // namespace platform
