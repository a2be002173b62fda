/*
 * Turns a "drive:N" argument into a drive number, then checks that number against the driver
 * device and yields a ListedDrive or a reason in plain words. parse_drive_arg only checks the
 * text. find_drive opens the device, looks up the drive's path, probes its signature and refuses
 * layouts without a reader, in that order, so the reason names the first check that failed.
 */
#include "player/discovery/drive_pick.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/disk_image.h"
#include "platform/drive_map.h"

namespace discovery {

namespace {

// Highest drive number accepted; with 0 this gives 16 drives.
constexpr uint32_t kLastDrive = 15;

}  // namespace

bool parse_drive_arg(const std::string& arg, uint32_t* number)
{
    const size_t n = std::strlen(kDrivePrefix);
    // The prefix must be followed by one or two characters, so "drive:" and "drive:123" fail
    // before any digit is read, and v cannot overflow; "drive:07" passes as 7.
    if (!number || arg.compare(0, n, kDrivePrefix) != 0 || arg.size() == n || arg.size() > n + 2)
        return false;
    uint32_t v = 0;
    for (size_t i = n; i < arg.size(); ++i) {
        if (arg[i] < '0' || arg[i] > '9')
            return false;
        v = v * 10 + static_cast<uint32_t>(arg[i] - '0');
    }
    // "drive:16" parses to 16 and is refused here.
    if (v > kLastDrive)
        return false;
    *number = v;
    return true;
}

bool find_drive(uint32_t number, ListedDrive* out, std::string* why)
{
    std::string ignored;
    // Without a caller's string, reasons go to a local, so every failure path can assign
    // unconditionally.
    std::string& reason = why ? *why : ignored;
    if (!out || number > kLastDrive) {
        reason = "there is no drive " + std::to_string(number) + " (drives are numbered 0 to 15)";
        return false;
    }
    std::unique_ptr<platform::DriverDevice> device;
    // A nonzero code from open is an errno value; the device is owned by the unique_ptr and closed
    // on every return.
    if (const uint32_t e = platform::DriverDevice::open(&device)) {
        reason = std::string("the driver device cannot be opened: ") + std::strerror(static_cast<int>(e));
        return false;
    }
    const std::string path = device_path(*device, number);
    const std::string name = "drive " + std::to_string(number);
    // An empty path means the device maps no drive to this number.
    if (path.empty()) {
        reason = "there is no " + name + " (lumbra-cli drives --all lists them; " + platform::kDriveMapEnv +
                 " attaches images)";
        return false;
    }
    const ProbeResult p = probe_drive(*device, number);
    if (p.error) {
        // p.error is the geometry request's errno; the hint is appended only when image_open_hint
        // has one.
        const std::string hint = platform::image_open_hint(path, static_cast<int>(p.error));
        reason = name + " (" + path + ") cannot be opened: " + std::strerror(static_cast<int>(p.error)) +
                 (hint.empty() ? "" : ". " + hint);
        return false;
    }
    if (!p.found) {
        reason = name + " (" + path + ") carries no recorder signature";
        return false;
    }
    // A signature can be found and still be refused here when its type is neither of the two
    // layouts read.
    if (p.type != lumbra::kDriveTypeMzrDrive && p.type != lumbra::kDriveTypeZuzDrive) {
        reason = name + " (" + path + ") carries the signature of a recorder layout lumbra does not read (type " +
                 std::to_string(p.type) + ")";
        return false;
    }
    *out = listed_drive(number, path, p);
    return true;
}

}  // namespace discovery
