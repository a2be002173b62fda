// lumbra-cli format PATH --yes-erase: blanks an MZR recorder drive so that
// the recorder lays it out afresh. It erases every recording, so it is
// offered only where nothing else can be hit: PATH must be a drive the user
// attached by name through the drive map (QMTDRV_MAP or the registry
// value), it must carry the MZR signatures, and the erase must be asked for
// with --yes-erase. Images, archives, ZUZ drives and any file or disk not
// in the map are refused before anything is opened for writing.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "drive/mzr/mzr.h"
#include "platform/drive_map.h"
#include "player/discovery/drive_pick.h"
#include "tools/cli/commands.h"
#include "tools/cli/detect.h"
#include "tools/cli/json_text.h"

namespace cli {

namespace {

bool has_image_extension(const std::string& path)
{
    std::string tail = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".mzr" || tail == ".avr";
}

// The map entry that names path (the same file or device, however it is
// spelt); false when there is none.
bool mapped_number(const std::string& path, uint32_t* number)
{
    std::vector<platform::DriveEntry> drives;
    platform::mapped_drives(&drives);
    for (const platform::DriveEntry& d : drives) {
        std::error_code ec;
        if (d.path == path || std::filesystem::equivalent(d.path, path, ec)) {
            *number = d.number;
            return true;
        }
    }
    return false;
}

// Why path may not be formatted, or an empty text when it may; the drive
// number it is attached as goes to *number.
std::string refusal(const std::string& path, uint32_t* number)
{
    if (has_image_extension(path))
        return path + " is an image or archive file; format erases only MZR recorder drives";
    if (!mapped_number(path, number))
        return path + " is not a drive attached through the drive map (" + platform::kDriveMapEnv +
               "); format writes only to such drives";
    std::string error;
    const uint8_t type = detect_type(path, &error);
    if (type == kTypeZuzDrive)
        return path + " is a ZUZ drive; format erases only MZR recorder drives";
    if (type != kTypeMzrDrive)
        return error.empty() ? path + " carries no MZR recorder signature" : error;
    return "";
}

}  // namespace

int run_format(const std::string& given, bool yes_erase, FILE* out, FILE* err)
{
    uint32_t number = 0;
    // drive:N names the drive map's entry N; the rules below hold for it
    // as for the path it maps to.
    std::string path = given;
    if (discovery::parse_drive_arg(given, &number) && !platform::drive_path(number, &path)) {
        std::fprintf(err, "lumbra-cli: there is no drive %u\n", number);
        return 1;
    }
    const std::string why = refusal(path, &number);
    if (!why.empty()) {
        std::fprintf(err, "lumbra-cli: %s\n", why.c_str());
        return 1;
    }
    if (!yes_erase) {
        std::fprintf(err, "lumbra-cli: format erases every recording on %s (drive %u); add --yes-erase to go ahead\n",
                     path.c_str(), number);
        return 2;
    }
    CHV_MZR r;
    HDA_STATUS st = r.drive_open(static_cast<uint8_t>(number), kTypeMzrDrive, path.c_str());
    // A drive without recordings opens far enough to be formatted.
    if (HDA_FAILED(st) && st != HDA_E_NOVIDEO) {
        std::fprintf(err, "lumbra-cli: cannot open drive %u (%s) (status 0x%08x)\n", number, path.c_str(), st);
        return 1;
    }
    st = r.format();
    std::fprintf(out, "{\"path\":%s,\"drive\":%u,\"status\":\"0x%08x\",\"total_sectors\":%u,\"size_gb\":%u}\n",
                 json_text(path).c_str(), number, st, r.hda_info(kInfoTotalSectors), r.hda_info(kInfoSizeGb));
    if (HDA_FAILED(st)) {
        std::fprintf(err, "lumbra-cli: formatting %s failed (status 0x%08x)\n", path.c_str(), st);
        return 1;
    }
    return 0;
}

int run_format_command(int argc, char** argv, FILE* out, FILE* err)
{
    bool yes_erase = false;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--yes-erase")) {
            yes_erase = true;
        } else {
            std::fprintf(err, "lumbra-cli: bad argument %s\nusage: lumbra-cli format PATH --yes-erase\n", argv[i]);
            return 2;
        }
    }
    if (argc < 2) {
        std::fprintf(err, "lumbra-cli: no path\nusage: lumbra-cli format PATH --yes-erase\n");
        return 2;
    }
    return run_format(argv[1], yes_erase, out, err);
}

}  // namespace cli
