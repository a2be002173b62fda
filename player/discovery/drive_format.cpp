/*
 * Blanks the signature sectors of a recorder drive through the driver device, after confirming
 * that the drive is still the disk that was chosen. format_plan turns the drive's sector count
 * into an ordered list of zero writes. format_drive probes again and compares the result with the
 * DriveIdentity through changed, writes each run from one shared zero buffer, then probes once
 * more to confirm that no signature remains. drive_changed runs the same comparison without
 * writing anything.
 */
#include "player/discovery/drive_format.h"

#include <cstring>
#include <memory>

#include "platform/file.h"
#include "player/discovery/drive_detect.h"
#include "player/discovery/driver_sectors.h"

namespace discovery {

namespace {

constexpr int kLogTag = 12345;
// kRun sectors of 512 bytes also size the zero buffer, so no run can be longer than it.
constexpr uint32_t kRun = 40;             // sectors per write: 20480 bytes
// Covers sectors 0..2079 as 52 runs of 40 sectors, ending exactly at 2080.
constexpr uint64_t kStartSectors = 2080;  // 0..2079
constexpr uint64_t kIndexSector = 2008;
constexpr uint64_t kBlockSectors = 2048;

std::string disk_name(const DriveIdentity& t)
{
    return "drive " + std::to_string(t.drive_number) + " (" + t.device_path + ")";
}

// Empty when the fresh probe shows the chosen disk, else why not.
std::string changed(const DriveIdentity& t, const std::string& path, const ProbeResult& p)
{
    // The checks run from coarsest to finest, so the first mismatch is the one reported: a
    // different device path, then a read error, the size, the signature type, and last the
    // fingerprint of the signature sectors.
    if (path != t.device_path)
        return "drive " + std::to_string(t.drive_number) + " is now " + (path.empty() ? "gone" : path) +
               ", not the chosen " + t.device_path;
    if (p.error)
        return disk_name(t) + " cannot be read: " + std::strerror(static_cast<int>(p.error));
    if (p.len != t.len)
        return disk_name(t) + " now has " + std::to_string(p.len) + " sectors, not " + std::to_string(t.len) +
               ": another disk";
    if (!p.found || p.type != t.drive_type)
        return disk_name(t) + " no longer carries the recorder signature it was chosen with";
    if (p.fingerprint != t.fingerprint)
        return disk_name(t) + " has changed since it was chosen (its signature sectors differ)";
    return "";
}

}  // namespace

std::vector<SectorRun> format_plan(uint64_t len)
{
    std::vector<SectorRun> plan;
    auto add = [&](uint64_t start, uint32_t count) {
        // Drops any run that would reach past len; checking start <= len first lets count be
        // compared with len - start without start + count overflowing.
        if (start <= len && count <= len - start)
            plan.push_back(SectorRun{start, count});
    };
    for (uint64_t s = 0; s < kStartSectors; s += kRun)
        add(s, kRun);
    const SectorMath m = sector_math(len);
    // The third layout's probe sector: for len 0x0A000000, e is 2 and unit is 131072, len divides
    // evenly into 1280 units, and last_unit is 1279 * 131072 = 167641088.
    add(m.last_unit, 1);
    const uint64_t segment = m.h * kBlockSectors;
    // Keeps the unsigned subtraction from wrapping on drives smaller than one segment.
    if (m.top >= segment)
        add(m.top - segment, 1);
    // Block-index runs for blocks 0 to h - 2; with h = 32 that is 31 runs, and block 0's run
    // repeats sectors 2008..2047, which the start runs already cover.
    for (uint64_t k = 0; k + 1 < m.h; ++k)
        add(kIndexSector + k * kBlockSectors, kRun);
    return plan;
}

std::string drive_changed(const DriveIdentity& target)
{
    std::unique_ptr<platform::DriverDevice> device;
    if (const uint32_t e = platform::DriverDevice::open(&device))
        return std::string("the driver device cannot be opened: ") + std::strerror(static_cast<int>(e));
    return changed(target, device_path(*device, target.drive_number), probe_drive(*device, target.drive_number));
}

FormatResult format_drive(const DriveIdentity& target, platform::Log* log)
{
    FormatResult r;
    std::unique_ptr<platform::DriverDevice> device;
    if (const uint32_t e = platform::DriverDevice::open(&device)) {
        r.why = std::string("the driver device cannot be opened: ") + std::strerror(static_cast<int>(e));
        return r;
    }
    const ProbeResult before = probe_drive(*device, target.drive_number);
    r.why = changed(target, device_path(*device, target.drive_number), before);
    // Any mismatch stops here with kChanged, before a single write.
    if (!r.why.empty()) {
        r.status = FormatStatus::kChanged;
        return r;
    }
    const std::vector<SectorRun> plan = format_plan(target.len);
    r.planned = static_cast<uint32_t>(plan.size());
    // Static, so the 20480-byte buffer is not placed on the stack; every run reads from its start.
    static const uint8_t zeros[kRun * 512] = {};
    for (const SectorRun& run : plan) {
        // Stops at the first failed write; r.writes then counts only the runs that completed
        // before it.
        if (const uint32_t e = write_sectors(*device, target.drive_number, run.start, run.count, zeros)) {
            if (log)
                log->log(kLogTag, 1, "OnFormat ---- write of %u sectors at %llu failed, error %u", run.count,
                         static_cast<unsigned long long>(run.start), e);
            r.status = FormatStatus::kWriteFailed;
            r.why = "writing " + std::to_string(run.count) + " sectors at sector " + std::to_string(run.start) +
                    " of " + disk_name(target) + " failed: " + std::strerror(static_cast<int>(e)) + " (" +
                    std::to_string(r.writes) + " of " + std::to_string(r.planned) + " writes done)";
            if (const std::string hint = platform::access_hint(static_cast<int>(e)); !hint.empty())
                r.why += ". " + hint;
            return r;
        }
        ++r.writes;
    }
    const ProbeResult after = probe_drive(*device, target.drive_number);
    // A read error on the final probe also gives kStillSigned, because the absence of a signature
    // cannot be confirmed.
    if (after.error || after.found) {
        r.status = FormatStatus::kStillSigned;
        r.why = after.error
                    ? disk_name(target) + " cannot be read back: " + std::strerror(static_cast<int>(after.error))
                    : disk_name(target) + " still carries a recorder signature after every write";
        return r;
    }
    r.status = FormatStatus::kDone;
    r.why.clear();
    return r;
}

}  // namespace discovery
