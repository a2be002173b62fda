/*
 * Decides which path each drive number stands for. list_drives parses a configured map
 * (environment first, then the registry) or else scans a /sys/block folder, keeps whole-disk names
 * of the known families, sorts them by family and then kernel naming order, and numbers them from
 * 0 with paths in the dev folder. drive_path and mapped_drives read that configuration again on
 * every call.
 */
#include "platform/drive_map.h"

#include "platform/fs_util.h"
#include "platform/registry.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dirent.h>

namespace platform {

namespace {

// Family prefixes in numbering order, with what must follow the prefix.
enum class Tail { Letters, NvmeNamespace, Number };
struct Family {
    const char* prefix;
    Tail tail;
};
// The array index is the family's rank in drive order: every sd disk numbers before every vd disk,
// and so on down the list.
constexpr Family kFamilies[] = {
    {"sd", Tail::Letters},  {"vd", Tail::Letters},         {"hd", Tail::Letters},
    {"xvd", Tail::Letters}, {"nvme", Tail::NvmeNamespace}, {"mmcblk", Tail::Number},
};

// True when s is non-empty and every character passes is, such as ::isdigit; an empty run never
// counts.
bool all_of_class(const std::string& s, int (*is)(int))
{
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [is](char c) { return is(static_cast<unsigned char>(c)) != 0; });
}

bool is_lower_letters(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The index in kFamilies of the first family whose prefix starts name and whose tail has that
// family's form, or -1. Partitions fail the tail test: "sda1" leaves "a1", not all letters;
// "mmcblk0boot0" leaves "0boot0", not all digits.
int family_of(const std::string& name)
{
    for (int i = 0; i < static_cast<int>(std::size(kFamilies)); ++i) {
        const Family& f = kFamilies[i];
        std::string prefix = f.prefix;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string tail = name.substr(prefix.size());
        bool ok = false;
        switch (f.tail) {
        case Tail::Letters:
            ok = is_lower_letters(tail);
            break;
        case Tail::Number:
            ok = all_of_class(tail, ::isdigit);
            break;
        case Tail::NvmeNamespace: {
            // nvme<controller>n<namespace>; the hidden per-path nodes
            // (nvme0c1n1) are not disks of their own.
            size_t n = tail.find('n');
            ok = n != std::string::npos && all_of_class(tail.substr(0, n), ::isdigit) &&
                 all_of_class(tail.substr(n + 1), ::isdigit);
            break;
        }
        }
        if (ok)
            return i;
    }
    return -1;
}

// Kernel naming order: letter runs by length then alphabet, digit runs by value.
bool kernel_order_less(const std::string& a, const std::string& b)
{
    // Walks both names run by run, each run all digits or all non-digits. For "sdz" and "sdaa" the
    // runs "sd" match, then "z" is shorter than "aa"; for "nvme2n1" and "nvme10n1" the digit runs
    // "2" and "10" differ in length.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        size_t ei = i, ej = j;
        while (ei < a.size() && (std::isdigit(static_cast<unsigned char>(a[ei])) != 0) == da)
            ++ei;
        while (ej < b.size() && (std::isdigit(static_cast<unsigned char>(b[ej])) != 0) == db)
            ++ej;
        std::string ra = a.substr(i, ei - i), rb = b.substr(j, ej - j);
        if (da && db) {
            // Leading zeros go but one digit stays, so "007" and "7" compare equal and "000"
            // becomes "0".
            ra.erase(0, std::min(ra.find_first_not_of('0'), ra.size() - 1));
            rb.erase(0, std::min(rb.find_first_not_of('0'), rb.size() - 1));
        }
        if (ra.size() != rb.size())
            return ra.size() < rb.size();
        if (ra != rb)
            return ra < rb;
        i = ei;
        j = ej;
    }
    // Every compared run matched: the name with less left over sorts first, so "sda" before
    // "sda1".
    return a.size() - i < b.size() - j;
}

std::string trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// A set variable wins even when empty, giving an empty map and so no drives; the registry value is
// read only when the variable is unset.
bool configured_map(std::string* text)
{
    if (const char* env = std::getenv(kDriveMapEnv)) {
        *text = env;
        return true;
    }
    return registry::get_string(registry::Hive::CurrentUser, kDriveMapKey, kDriveMapValue, text);
}

}  // namespace

bool is_drive_name(const std::string& name) { return family_of(name) >= 0; }

std::vector<std::string> list_sysfs_disks(const std::string& sys_block_dir)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(sys_block_dir.c_str())) {
        while (const dirent* e = ::readdir(dir))
            if (is_drive_name(e->d_name))
                names.push_back(e->d_name);
        ::closedir(dir);
    }
    // readdir's order is arbitrary; this sort makes the numbering follow family rank, then kernel
    // order.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        int fa = family_of(a), fb = family_of(b);
        return fa != fb ? fa < fb : kernel_order_less(a, b);
    });
    return names;
}

bool parse_drive_map(const std::string& text, std::vector<DriveEntry>* out)
{
    if (!out)
        return false;
    out->clear();
    bool ok = true;
    std::string item;
    // pos runs one past the end so the last item is handled even without a trailing ';' or
    // newline.
    for (size_t pos = 0; pos <= text.size(); ++pos) {
        if (pos < text.size() && text[pos] != ';' && text[pos] != '\n') {
            item += text[pos];
            continue;
        }
        std::string entry = trim(item);
        item.clear();
        if (entry.empty())
            continue;
        // Only the first '=' splits, so a path may itself contain '='.
        size_t eq = entry.find('=');
        std::string number = eq == std::string::npos ? "" : trim(entry.substr(0, eq));
        std::string path = eq == std::string::npos ? "" : trim(entry.substr(eq + 1));
        // No '=', an empty or non-digit number, or an empty path makes an entry malformed. At most
        // nine digits keeps the value below 1,000,000,000, inside uint32_t.
        if (!all_of_class(number, ::isdigit) || number.size() > 9 || path.empty()) {
            ok = false;
            continue;
        }
        uint32_t n = static_cast<uint32_t>(std::strtoul(number.c_str(), nullptr, 10));
        // An earlier entry for the same number is removed, so "0=/a;0=/b" leaves only 0=/b.
        out->erase(std::remove_if(out->begin(), out->end(), [n](const DriveEntry& d) { return d.number == n; }),
                   out->end());
        out->push_back(DriveEntry{n, path});
    }
    std::sort(out->begin(), out->end(), [](const DriveEntry& a, const DriveEntry& b) { return a.number < b.number; });
    return ok;
}

std::vector<DriveEntry> list_drives()
{
    std::vector<DriveEntry> drives;
    std::string map;
    if (configured_map(&map)) {
        parse_drive_map(map, &drives);
        return drives;
    }
    const char* sys_block = std::getenv(kSysBlockEnv);
    const char* dev = std::getenv(kDevDirEnv);
    return sysfs_drives(sys_block && *sys_block ? sys_block : "/sys/block", dev && *dev ? dev : "/dev");
}

std::vector<DriveEntry> sysfs_drives(const std::string& sys_block_dir, const std::string& dev_dir)
{
    std::vector<DriveEntry> drives;
    // Numbers are positions in the sorted list, so a disk that appears or vanishes shifts every
    // later number.
    uint32_t n = 0;
    for (const std::string& name : list_sysfs_disks(sys_block_dir)) {
        std::string flag;
        // Only a file whose first character is '1' marks the disk removable; a missing or empty
        // file means fixed.
        const bool removable =
            read_text_file(sys_block_dir + "/" + name + "/removable", &flag) && !flag.empty() && flag[0] == '1';
        drives.push_back(DriveEntry{n++, dev_dir + "/" + name, removable});
    }
    return drives;
}

bool mapped_drives(std::vector<DriveEntry>* out)
{
    if (!out)
        return false;
    out->clear();
    std::string map;
    if (!configured_map(&map))
        return false;
    // Malformed entries are dropped, yet the result stays true because a map exists.
    parse_drive_map(map, out);
    return true;
}

bool drive_path(uint32_t number, std::string* path)
{
    if (!path)
        return false;
    for (const DriveEntry& d : list_drives()) {
        if (d.number == number) {
            *path = d.path;
            return true;
        }
    }
    return false;
}

}  // namespace platform
