#include "player/gui/open_target.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/drive_map.h"
#include "platform/file.h"
#include "player/discovery/drive_detect.h"

namespace player::gui {

namespace {

// Decimal gigabytes, as drive makers count them.
uint32_t size_gb(const std::string& path)
{
    std::unique_ptr<platform::File> f;
    uint64_t bytes = 0;
    if (platform::File::open(path, platform::FileAccess::Read, &f) != 0 || f->size(&bytes) != 0)
        return 0;
    return static_cast<uint32_t>(bytes / 1000000000ull);
}

// The detection names the path; the window names it already.
std::string reason(const std::string& detail, const std::string& path)
{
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
    if (choice->record.drive_number != lumbra::kFileDriveNumber) {
        std::error_code ec;
        const std::string absolute = std::filesystem::absolute(path, ec).string();
        setenv(platform::kDriveMapEnv, ("0=" + absolute).c_str(), 1);
        choice->record.size_gb = size_gb(absolute);
    }
    return true;
}

bool choose_drive_number(int number, MediaChoice* choice, std::string* why)
{
    std::string path;
    if (number < 0 || number > 15 || !platform::drive_path(static_cast<uint32_t>(number), &path)) {
        if (why)
            *why = "there is no drive " + std::to_string(number);
        return false;
    }
    std::string detail;
    uint8_t type = 0;
    if (!discovery::detect_recording(path, &type, &detail) ||
        (type != lumbra::kDriveTypeZuzDrive && type != lumbra::kDriveTypeMzrDrive)) {
        if (why)
            *why = detail.empty() ? path + " is not a recorder drive" : detail;
        return false;
    }
    return player::choose_drive(static_cast<uint8_t>(number), type, size_gb(path), choice, why);
}

}  // namespace player::gui
