/*
 * Parses profile text into an ordered list of sections, each holding an ordered list of key/value
 * entries, and answers lookups from that list. load reads the file under its native_path spelling
 * and always parses, while parse clears any earlier content first. Lookups trim the section and
 * key they are given and compare names case-insensitively through same_name. get_string and
 * get_int then shape either the found value or the default into the result. The one-shot functions
 * build a fresh Profile on every call.
 */
#include "platform/profile.h"

#include "platform/fs_util.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <sstream>

namespace platform {

namespace {

// Only these six ASCII whitespace characters count as blanks; no byte above 127 is ever treated as
// one.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b]))
        ++b;
    while (e > b && is_blank(s[e - 1]))
        --e;
    // For a string of blanks only, b meets e and the result is empty.
    return s.substr(b, e - b);
}

bool same_name(const std::string& a, const std::string& b)
{
    // Sizes are compared first, so std::equal never reads past the end of b. Each char is cast to
    // unsigned char because std::tolower is undefined for negative values other than EOF.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string unquote(const std::string& v)
{
    // Only a matching pair is removed: 'abc' gives abc, but 'abc" stays as it is. A lone quote is
    // kept because two characters are required. Quotes inside the value are untouched.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

std::string fit(std::string s, size_t buffer_size)
{
    // buffer_size counts the terminator, so 1000 keeps at most 999 characters. A size of 0 or 1
    // gives an empty string.
    size_t max = buffer_size == 0 ? 0 : buffer_size - 1;
    if (s.size() > max)
        s.resize(max);
    return s;
}

int parse_int(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && is_blank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    unsigned base = 10;
    // Both '0' and 'x' must be present to switch to hex. A lone "0" stays decimal, and "0x" with
    // nothing after it gives 0.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Digits accumulate modulo 2^32, and the sign is applied afterwards by unsigned negation: "-5"
    // gives 0u - 5, which the cast turns back into -5.
    uint32_t value = 0;  // wraps like the 32-bit original on overlong input
    // Parsing stops at the first character that is not a digit of the base, so "12px" gives 12 and
    // a lone "-" gives 0.
    for (; i < text.size(); ++i) {
        int c = std::tolower(static_cast<unsigned char>(text[i]));
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else
            break;
        value = value * base + digit;
    }
    return static_cast<int>(negative ? 0u - value : value);
}

}  // namespace

std::string native_path(const std::string& path)
{
    std::string out = path;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

bool Profile::load(const std::string& path)
{
    std::string text;
    // Parsing runs whether or not the read succeeded; because parse clears sections_, earlier
    // content never survives a reload.
    bool ok = read_text_file(native_path(path), &text);
    parse(text);
    return ok;
}

void Profile::parse(const std::string& text)
{
    sections_.clear();
    Section* current = nullptr;
    bool duplicate = false;  // lines of a repeated section are ignored: the first one wins
    std::istringstream in(text);
    std::string raw;
    bool first_line = true;
    while (std::getline(in, raw)) {
        if (first_line && raw.compare(0, 3, "\xEF\xBB\xBF") == 0)
            raw.erase(0, 3);  // UTF-8 byte order mark
        first_line = false;
        // Lines are split on '\n' only; trimming removes the '\r' left by CRLF line ends.
        std::string line = trim(raw);
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            // A header without ']' takes the rest of the line as its name. For "[ Main ]", close
            // is 7, and substr(1, 6) is " Main ", which trims to Main.
            std::string name = trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            // Every header resets duplicate, so lines that follow a later new section are read
            // again.
            duplicate = find_section(name) != nullptr;
            if (!duplicate) {
                sections_.push_back(Section{name, {}});
                // current points into sections_. A push_back may reallocate, but current is
                // reassigned right after each one.
                current = &sections_.back();
            }
            continue;
        }
        // Lines before the first header belong to no section and are dropped.
        if (!current || duplicate)
            continue;
        size_t eq = line.find('=');
        // A line without '=' becomes a key with an empty value, since substr(0, npos) takes the
        // whole line. A line starting with "=" gives an empty key.
        std::string key = trim(line.substr(0, eq));
        std::string value = eq == std::string::npos ? "" : unquote(trim(line.substr(eq + 1)));
        // A key already present in this section keeps its first value; the later line is ignored.
        bool known = std::any_of(current->entries.begin(), current->entries.end(),
                                 [&](const Entry& e) { return same_name(e.key, key); });
        if (!known)
            current->entries.push_back(Entry{key, value});
    }
}

const Profile::Section* Profile::find_section(const std::string& name) const
{
    for (const Section& s : sections_)
        if (same_name(s.name, name))
            return &s;
    return nullptr;
}

const Profile::Entry* Profile::find(const std::string& section, const std::string& key) const
{
    const Section* s = find_section(trim(section));
    if (!s)
        return nullptr;
    const std::string k = trim(key);
    for (const Entry& e : s->entries)
        if (same_name(e.key, k))
            return &e;
    return nullptr;
}

std::string Profile::get_string(const std::string& section, const std::string& key, const std::string& default_value,
                                size_t buffer_size) const
{
    if (const Entry* e = find(section, key))
        return fit(e->value, buffer_size);
    std::string def = default_value;
    // Only trailing spaces and tabs are stripped from the default. A found value was already
    // trimmed by parse.
    while (!def.empty() && (def.back() == ' ' || def.back() == '\t'))
        def.pop_back();
    return fit(def, buffer_size);
}

int Profile::get_int(const std::string& section, const std::string& key, int default_value) const
{
    const Entry* e = find(section, key);
    // An empty value counts as absent: "Width=" gives default_value, while "Width=px" gives 0.
    if (!e || e->value.empty())
        return default_value;
    return parse_int(e->value);
}

bool Profile::has_section(const std::string& section) const { return find_section(trim(section)) != nullptr; }

std::vector<std::string> Profile::section_names() const
{
    std::vector<std::string> names;
    for (const Section& s : sections_)
        names.push_back(s.name);
    return names;
}

std::vector<std::string> Profile::keys(const std::string& section) const
{
    std::vector<std::string> names;
    if (const Section* s = find_section(trim(section)))
        for (const Entry& e : s->entries)
            names.push_back(e.key);
    return names;
}

std::string get_private_profile_string(const std::string& section, const std::string& key,
                                       const std::string& default_value, const std::string& file, size_t buffer_size)
{
    Profile profile;
    // load's result is ignored: an unreadable file leaves an empty profile, so the default comes
    // back.
    profile.load(file);
    return profile.get_string(section, key, default_value, buffer_size);
}

int get_private_profile_int(const std::string& section, const std::string& key, int default_value,
                            const std::string& file)
{
    Profile profile;
    profile.load(file);
    return profile.get_int(section, key, default_value);
}

}  // namespace platform
