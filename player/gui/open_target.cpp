#include "player/gui/open_target.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/drive_map.h"
#include "platform/file.h"
#include "tools/cli/detect.h"

namespace player::gui {

namespace {

bool is_drive_type(uint8_t type) { return type == lumbra::kDriveTypeZuzDrive || type == lumbra::kDriveTypeMzrDrive; }

// Decimal gigabytes, as drive makers count them.
uint32_t size_gb(const std::string& path)
{
    std::unique_ptr<platform::File> f;
    uint64_t bytes = 0;
    if (platform::File::open(path, platform::FileAccess::Read, &f) != 0 || f->size(&bytes) != 0)
        return 0;
    return static_cast<uint32_t>(bytes / 1000000000ull);
}

}  // namespace

bool choose_path(const std::string& path, MediaChoice* choice, std::string* why)
{
    std::string detail;
    const uint8_t type = cli::detect_type(path, &detail);
    if (is_drive_type(type)) {
        std::error_code ec;
        const std::string absolute = std::filesystem::absolute(path, ec).string();
        setenv(platform::kDriveMapEnv, ("0=" + absolute).c_str(), 1);
        return player::choose_drive(0, type, size_gb(absolute), choice, why);
    }
    if (type == 0) {
        // An unreadable file stops here; a readable one without a signature
        // is tried as a ZUZ archive, as unknown extensions always were.
        std::unique_ptr<platform::File> f;
        if (platform::File::open(path, platform::FileAccess::Read, &f) != 0) {
            if (why)
                *why = detail.empty() ? "cannot read " + path : detail;
            return false;
        }
    }
    return player::choose_file(path, choice, why);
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
    const uint8_t type = cli::detect_type(path, &detail);
    if (!is_drive_type(type)) {
        if (why)
            *why = "drive " + std::to_string(number) + " (" + path + ") carries no recorder signature" +
                   (detail.empty() ? "" : ": " + detail);
        return false;
    }
    return player::choose_drive(static_cast<uint8_t>(number), type, size_gb(path), choice, why);
}

}  // namespace player::gui
