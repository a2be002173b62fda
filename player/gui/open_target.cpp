/*
 * Turns a path or a drive number into a MediaChoice using the detection shared with the command
 * line. For a path that detection calls a drive image, it also maps drive 0 onto the image's
 * absolute path through the drive map's environment variable and reads the image's size. Failure
 * reasons lose the path prefix the window already shows.
 */
#include "player/gui/open_target.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/disk_image.h"
#include "platform/drive_map.h"
#include "player/discovery/drive_pick.h"

namespace player::gui {

namespace {

// Decimal gigabytes of the drive an image stands for (not of its files:
// an EnCase image is compressed).
uint32_t size_gb(const std::string& path)
{
    std::unique_ptr<platform::DiskImage> image;
    uint64_t bytes = 0;
    // A failure to open the image or to read its size gives 0.
    if (platform::open_disk_image(path, false, &image) != 0 || image->size(&bytes) != 0)
        return 0;
    // Bytes are counted in 512-byte sectors, e.g. 1,000,000,000,000 bytes become 1,953,125,000
    // sectors for discovery::size_gb.
    return discovery::size_gb(bytes / 512);
}

// The detection names the path; the window names it already.
std::string reason(const std::string& detail, const std::string& path)
{
    // Only a leading prefix is removed. For path "a.img", the detail "a.img: no signature" becomes
    // "no signature"; a detail without either prefix is returned whole.
    for (const std::string& named : {"cannot open " + path + ": ", path + ": "})
        if (detail.rfind(named, 0) == 0)
            return detail.substr(named.size());
    return detail;
}

}  // namespace

bool choose_path(const std::string& path, MediaChoice* choice, std::string* why)
{
    std::string detail;
    if (!player::choose_path(path, 0, choice, &detail)) {
        if (why)
            *why = reason(detail, path);
        return false;
    }
    // Any choice other than a plain file is an image that plays as a drive.
    if (choice->record.drive_number != lumbra::kFileDriveNumber) {
        std::error_code ec;
        const std::string absolute = std::filesystem::absolute(path, ec).string();
        // Overwrites any earlier mapping in the environment, so the last image chosen becomes
        // drive 0.
        setenv(platform::kDriveMapEnv, ("0=" + absolute).c_str(), 1);
        choice->record.size_gb = size_gb(absolute);
    }
    return true;
}

bool choose_listed_drive(const discovery::ListedDrive& drive, MediaChoice* choice, std::string* why)
{
    const lumbra::DriveRecord& r = drive.record;
    return player::choose_drive(r.drive_number, r.drive_type, r.size_gb, choice, why);
}

bool choose_drive_number(int number, MediaChoice* choice, discovery::ListedDrive* drive, std::string* why)
{
    discovery::ListedDrive found;
    // Negative numbers are refused before the cast to unsigned, which would wrap them to huge
    // drive numbers.
    if (number < 0) {
        if (why)
            *why = "there is no drive " + std::to_string(number);
        return false;
    }
    if (!discovery::find_drive(static_cast<uint32_t>(number), &found, why))
        return false;
    if (drive)
        *drive = found;
    return choose_listed_drive(found, choice, why);
}

}  // namespace player::gui
