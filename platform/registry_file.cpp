/*
 * Converts registry files between their text form and a list of keys, each holding its values,
 * kept in the order first met. parse rebuilds the whole list from text, sending each section
 * header through ensure_key and each value line through parse_value_line. serialize writes the
 * list back in the same form, escaping strings so that read_quoted undoes them. Key and value-name
 * lookups compare case-insensitively with equal_nocase, and remove_tree and children match
 * descendants by the path plus a backslash.
 */
#include "platform/registry_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace platform::registry {

namespace {

// Goes through unsigned char because tolower on a negative char, as bytes above 127 can be, is
// undefined.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool starts_with_nocase(const std::string& s, const std::string& prefix)
{
    return s.size() >= prefix.size() && equal_nocase(s.substr(0, prefix.size()), prefix);
}

// Only backslash, quote, LF and CR change; read_quoted maps \n and \r back and any other escaped
// character to itself, so each pair round-trips.
std::string escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Reads a quoted string starting at line[pos] == '"'; pos ends after the
// closing quote. False when the quote is not closed.
bool read_quoted(const std::string& line, size_t& pos, std::string* out)
{
    out->clear();
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        // A backslash as the line's last character falls to the else branch and the loop then
        // ends, so the string counts as unclosed.
        if (c == '\\' && pos + 1 < line.size()) {
            char n = line[++pos];
            *out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            *out += c;
        }
    }
    return false;
}

bool parse_value_line(const std::string& line, RegValue* value)
{
    size_t pos = 0;
    // line is never empty here, because parse skips empty lines before calling.
    if (line[0] == '@') {
        value->name.clear();
        pos = 1;
    } else if (line[0] == '"') {
        if (!read_quoted(line, pos, &value->name))
            return false;
    } else {
        return false;
    }
    if (pos >= line.size() || line[pos] != '=')
        return false;
    ++pos;
    if (line.compare(pos, 6, "dword:") == 0) {
        std::string hex = line.substr(pos + 6);
        // One to eight hex digits, so the value fits 32 bits: dword:ff and dword:000000ff both
        // give 255, while nine digits drop the line.
        if (hex.empty() || hex.size() > 8 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        value->is_dword = true;
        value->dword = static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
        return true;
    }
    if (pos < line.size() && line[pos] == '"') {
        value->is_dword = false;
        // Anything after the closing quote, such as "a"x, drops the whole line.
        return read_quoted(line, pos, &value->text) && pos == line.size();
    }
    return false;
}

}  // namespace

bool equal_nocase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// An empty path, or one made only of backslashes, gives an empty string, which parse treats as no
// key.
std::string normalize_key_path(const std::string& path)
{
    std::string out;
    std::string part;
    std::istringstream in(path);
    while (std::getline(in, part, '\\')) {
        if (part.empty())
            continue;
        if (!out.empty())
            out += '\\';
        out += part;
    }
    return out;
}

void RegistryFile::parse(const std::string& text)
{
    keys_.clear();
    RegKey* current = nullptr;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            size_t close = line.rfind(']');
            // A header without ']' or with an empty path leaves current null, so its value lines
            // are dropped until the next good header.
            std::string path = close == std::string::npos ? "" : normalize_key_path(line.substr(1, close - 1));
            // Repeated sections merge: [A\b] and a later [a\B] share one key, and the header's
            // parents are created too.
            current = path.empty() ? nullptr : &ensure_key(path);
            continue;
        }
        RegValue value;
        if (!current || !parse_value_line(line, &value))
            continue;
        // A repeated value name keeps its first position but takes the later line's contents.
        if (RegValue* existing = find_value(*current, value.name))
            *existing = value;
        else
            current->values.push_back(value);
    }
}

std::string RegistryFile::serialize() const
{
    std::string out = "; lumbra registry\n";
    for (const RegKey& key : keys_) {
        out += "\n[" + key.path + "]\n";
        for (const RegValue& v : key.values) {
            out += v.name.empty() ? "@" : "\"" + escape(v.name) + "\"";
            if (v.is_dword) {
                char hex[16];
                // Always eight lower-case digits: 1 becomes 00000001.
                std::snprintf(hex, sizeof hex, "%08x", v.dword);
                out += std::string("=dword:") + hex + "\n";
            } else {
                out += "=\"" + escape(v.text) + "\"\n";
            }
        }
    }
    return out;
}

RegKey* RegistryFile::find_key(const std::string& path)
{
    for (RegKey& key : keys_)
        if (equal_nocase(key.path, path))
            return &key;
    return nullptr;
}

const RegKey* RegistryFile::find_key(const std::string& path) const
{
    return const_cast<RegistryFile*>(this)->find_key(path);
}

// The returned reference points into keys_, so it stays valid only until another key is added and
// the vector may reallocate.
RegKey& RegistryFile::ensure_key(const std::string& path)
{
    // Parents first, so a file lists a key after the keys above it.
    size_t sep = path.rfind('\\');
    if (sep != std::string::npos)
        ensure_key(path.substr(0, sep));
    if (RegKey* key = find_key(path))
        return *key;
    keys_.push_back(RegKey{path, {}});
    return keys_.back();
}

bool RegistryFile::remove_tree(const std::string& path)
{
    // The trailing backslash spares siblings with the same prefix: removing a\b takes a\b\c but
    // not a\bc.
    const std::string below = path + "\\";
    auto doomed = [&](const RegKey& key) {
        return equal_nocase(key.path, path) || starts_with_nocase(key.path, below);
    };
    auto end = std::remove_if(keys_.begin(), keys_.end(), doomed);
    bool removed = end != keys_.end();
    keys_.erase(end, keys_.end());
    return removed;
}

std::vector<std::string> RegistryFile::children(const std::string& path) const
{
    const std::string below = path + "\\";
    std::vector<std::string> names;
    for (const RegKey& key : keys_) {
        if (!starts_with_nocase(key.path, below))
            continue;
        // For path a and key a\b\c\d, rest is b\c\d and name is b, so deeper keys still report
        // their first level.
        std::string rest = key.path.substr(below.size());
        std::string name = rest.substr(0, rest.find('\\'));
        // Duplicates compare case-insensitively; the first spelling met in file order is kept.
        bool seen =
            std::any_of(names.begin(), names.end(), [&](const std::string& n) { return equal_nocase(n, name); });
        if (!seen)
            names.push_back(name);
    }
    return names;
}

RegValue* RegistryFile::find_value(RegKey& key, const std::string& name)
{
    for (RegValue& v : key.values)
        if (equal_nocase(v.name, name))
            return &v;
    return nullptr;
}

const RegValue* RegistryFile::find_value(const RegKey& key, const std::string& name)
{
    return find_value(const_cast<RegKey&>(key), name);
}

}  // namespace platform::registry
