#include "player/export/own_reader.h"

#include <cstdio>
#include <cstring>

#include "drive/mzr/mzr.h"
#include "drive/zuz/zuz.h"

namespace player {

namespace {

std::string status_text(HDA_STATUS s)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", unsigned(s));
    return buf;
}

}  // namespace

bool is_mzr_reader_type(uint8_t t) { return t == lumbra::kDriveTypeMzrDrive || t == lumbra::kDriveTypeMzrImage; }

std::unique_ptr<CHV_HDA> open_own_reader(const lumbra::DriveRecord& record, std::string* error)
{
    const std::string name(record.name, strnlen(record.name, sizeof record.name));
    std::unique_ptr<CHV_HDA> reader;
    if (record.drive_type == lumbra::kDriveTypeZuzDrive || record.drive_type == lumbra::kDriveTypeZuzArchive)
        reader = std::make_unique<CHV_ZUZ>();
    else if (is_mzr_reader_type(record.drive_type))
        reader = std::make_unique<CHV_MZR>();
    if (!reader) {
        if (error)
            *error = "no reader reads drive type " + std::to_string(record.drive_type) + " (" + name + ")";
        return nullptr;
    }
    HDA_STATUS s = reader->drive_open(record.drive_number, record.drive_type, name.c_str());
    if (HDA_SUCCEEDED(s))
        s = reader->track_init();
    if (HDA_FAILED(s)) {
        if (error)
            *error = "cannot read " + name + (reader->failure().empty() ? "" : ": " + reader->failure()) + " (status " +
                     status_text(s) + ")";
        return nullptr;
    }
    return reader;
}

}  // namespace player
