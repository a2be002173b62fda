/*
 * Builds the Load Drive records by probing drive numbers through the driver device, and turns them
 * into menu entries and access-denied messages. rebuild fills records_ with the drives whose probe
 * found a signature and whose size listed_size accepts. It fills probed_ with every number the
 * device maps to a path, each noting which record it filled. entries labels only MZR and ZUZ
 * records and keeps record numbers as command offsets, while denied picks out the probed drives
 * refused for lack of permission.
 */
#include "player/discovery/drive_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file.h"

namespace discovery {

namespace {

constexpr int kLogTag = 12345;
// The highest drive number probed; rebuild covers first through 15 inclusive.
constexpr uint32_t kLastDrive = 15;

// Both EACCES and EPERM count as missing permission.
bool no_access(uint32_t error) { return error == EACCES || error == EPERM; }

}  // namespace

std::string drive_label(int j, uint8_t type, uint32_t size_gb)
{
    // Record 0 of the ZUZ type at 500 GB is labelled "Meridel00 500GB", and an MZR drive "MZR00
    // 500GB".
    const char* format = type == lumbra::kDriveTypeMzrDrive   ? "MZR%02d %dGB"
                         : type == lumbra::kDriveTypeZuzDrive ? "Meridel%02d %dGB"
                                                              : nullptr;
    if (!format)
        return "";
    char text[40];
    std::snprintf(text, sizeof text, format, j, static_cast<int>(size_gb));
    return text;
}

ListedDrive listed_drive(uint32_t number, const std::string& path, const ProbeResult& probe)
{
    ListedDrive d;
    d.record.size_gb = size_gb(probe.len);
    d.record.drive_number = static_cast<uint8_t>(number);
    d.record.drive_type = probe.type;
    // The Windows device name for the drive number, for example \\.\PHYSICALDRIVE3 for 3.
    std::snprintf(d.record.name, sizeof d.record.name, "\\\\.\\PHYSICALDRIVE%d", static_cast<int>(number));
    d.identity.drive_number = static_cast<uint8_t>(number);
    d.identity.drive_type = probe.type;
    d.identity.device_path = path;
    d.identity.len = probe.len;
    d.identity.fingerprint = probe.fingerprint;
    d.removable = probe.removable;
    return d;
}

bool DriveList::rebuild(int first, platform::Log* log)
{
    // Both lists are cleared before the device opens, so a failed open leaves them empty.
    records_.clear();
    probed_.clear();
    std::unique_ptr<platform::DriverDevice> device;
    if (platform::DriverDevice::open(&device) != 0)
        return false;
    // A first outside 0..15 gives an empty list that still counts as success.
    if (first < 0 || first > static_cast<int>(kLastDrive))
        return true;
    for (uint32_t i = static_cast<uint32_t>(first); i <= kLastDrive; ++i) {
        ProbedDrive p;
        p.number = i;
        p.path = device_path(*device, i);
        // A number the device maps to no path is marked ENODEV instead of being probed, and is
        // then left out of probed_.
        if (p.path.empty())
            p.probe.error = ENODEV;
        else
            p.probe = probe_drive(*device, i);
        char name[32];
        std::snprintf(name, sizeof name, "\\\\.\\PHYSICALDRIVE%d", static_cast<int>(i));
        if (p.probe.found && listed_size(p.probe.len)) {
            // The record index is taken before push_back, so it equals the new record's position.
            p.record = count();
            records_.push_back(listed_drive(i, p.path, p.probe));
            const ListedDrive& d = records_.back();
            if (log)
                log->log(kLogTag, 1,
                         "OnLoaddrive ---- after checking: drive %d pointer = %d, index = %d type = %d size = %dGB\n",
                         count(), p.record, static_cast<int>(i), d.record.drive_type,
                         static_cast<int>(d.record.size_gb));
        } else if (log) {
            log->log(kLogTag, 1, "OnLoaddrive ---- checking disk %s failed,bVerify %d,disk_size %f,drv_type %d\n", name,
                     p.probe.found ? 1 : 0, static_cast<double>(p.probe.size), p.probe.type);
        }
        if (p.probe.error != ENODEV)
            probed_.push_back(std::move(p));
    }
    return true;
}

std::vector<DriveEntry> DriveList::entries(platform::Log* log) const
{
    std::vector<DriveEntry> out;
    for (int j = 0; j < count(); ++j) {
        const lumbra::DriveRecord& r = records_[static_cast<size_t>(j)].record;
        const std::string label = drive_label(j, r.drive_type, r.size_gb);
        if (label.empty())
            continue;
        // The command is tied to j rather than to out's size, so a skipped record leaves a gap in
        // the command numbers.
        out.push_back(DriveEntry{j, kLoadDriveCommand + static_cast<uint32_t>(j), label});
        if (log)
            log->log(kLogTag, 1,
                     r.drive_type == lumbra::kDriveTypeMzrDrive
                         ? "OnLoadDrive ---- MZR drive index = %d type = %d size = %dGB\n"
                         : "OnLoadDrive ---- Meridel drive index = %d type = %d size = %dGB\n",
                     j, r.drive_type, static_cast<int>(r.size_gb));
    }
    return out;
}

std::vector<ProbedDrive> DriveList::denied() const
{
    std::vector<ProbedDrive> out;
    for (const ProbedDrive& p : probed_)
        if (no_access(p.probe.error))
            out.push_back(p);
    return out;
}

std::string denied_text(const ProbedDrive& d)
{
    const std::string hint = platform::access_hint(static_cast<int>(d.probe.error));
    // Uses the platform's access hint when there is one, and falls back to the error's strerror
    // text otherwise.
    return "drive " + std::to_string(d.number) + " (" + d.path +
           "): " + (hint.empty() ? std::string(std::strerror(static_cast<int>(d.probe.error))) : hint);
}

}  // namespace discovery
