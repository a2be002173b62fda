/*
 * Opens a path as a reader. drive:N is found among the listed drives, and any other path by
 * detecting its type; then CHV_ZUZ or CHV_MZR is picked by type. The reader is opened with
 * drive_open and indexed with track_init. Each failure returns early with status and error set in
 * the Opened, which the caller must check before using the reader.
 */
#include "tools/cli/reader.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "drive/mzr/mzr.h"
#include "drive/zuz/zuz.h"
#include "platform/drive_map.h"
#include "player/discovery/drive_pick.h"
#include "tools/cli/detect.h"

namespace cli {

namespace {

// Eight hex digits, so 255 gives "0x000000ff".
std::string hex(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", v);
    return buf;
}

// ": why" after the path, when the reader said why.
std::string said(const std::string& why) { return why.empty() ? "" : ": " + why; }

}  // namespace

Opened open_path(const std::string& path, uint8_t type)
{
    // Starts with a null reader and HDA_E_FAIL, so each early return reports a failure.
    Opened o;
    uint32_t number = 0;
    const bool numbered = discovery::parse_drive_arg(path, &number);
    if (numbered) {
        // A drive by number opens as the window opens a listed drive: the
        // drive map stays as the user set it.
        discovery::ListedDrive d;
        if (!discovery::find_drive(number, &d, &o.error))
            return o;
        o.type = type ? type : d.record.drive_type;
    } else {
        o.type = type ? type : detect_type(path, &o.error);
    }
    // Detection or lookup failed; the error text was set by that call.
    if (o.type == 0)
        return o;
    if (o.type == kTypeZuzDrive || o.type == kTypeZuzArchive) {
        o.reader = std::make_unique<CHV_ZUZ>();
    } else if (o.type == kTypeMzrDrive || o.type == kTypeMzrImage) {
        o.reader = std::make_unique<CHV_MZR>();
    } else {
        o.status = HDA_E_NOTIMPL;
        o.error = "no reader for drive type " + std::to_string(o.type) + " yet";
        return o;
    }
    std::string name = path;
    if (numbered) {
        // A numbered drive is opened by its physical drive name.
        name = "\\\\.\\PHYSICALDRIVE" + std::to_string(number);
    } else if (o.type == kTypeZuzDrive || o.type == kTypeMzrDrive) {
        std::error_code ec;
        name = std::filesystem::absolute(path, ec).string();
        setenv(platform::kDriveMapEnv, ("0=" + name).c_str(), 1);
    }
    // Drive number N for drive:N, else 0, the drive the map points at the image.
    o.status = o.reader->drive_open(static_cast<uint8_t>(numbered ? number : 0), o.type, name.c_str());
    if (HDA_FAILED(o.status)) {
        o.error = "cannot open " + path + said(o.reader->failure()) + " (status " + hex(o.status) + ")";
        return o;
    }
    // Run only after a successful open; its status replaces that of drive_open.
    o.status = o.reader->track_init();
    if (HDA_FAILED(o.status))
        o.error = "cannot index " + path + said(o.reader->failure()) + " (status " + hex(o.status) + ")";
    return o;
}

}  // namespace cli
