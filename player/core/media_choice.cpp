/*
 * Turns a file path or a drive number into the drive record and family that the open needs.
 * choose_path sends a path to choose_file or choose_drive by what drive detection finds, and
 * source_filter_class then picks the filter class from the family those set.
 */
#include "player/core/media_choice.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "lumbra/hv_source_filter.h"
#include "player/discovery/drive_detect.h"

namespace player {

namespace {

std::string lower_extension(const std::string& path)
{
    // Only a dot after the last slash starts an extension: "a.b/c" has none, and "x.MZR" gives
    // "mzr".
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

bool choose_file(const std::string& path, MediaChoice* choice, std::string* error)
{
    if (!choice)
        return false;
    // The name must fit with its terminating zero: a path of kDriveNameSize bytes or more is
    // refused before *choice is touched.
    if (path.empty() || path.size() >= lumbra::kDriveNameSize) {
        if (error)
            *error = path.empty()
                         ? "no file name"
                         : "file name longer than " + std::to_string(lumbra::kDriveNameSize - 1) + " bytes: " + path;
        return false;
    }
    *choice = MediaChoice{};
    lumbra::DriveRecord& rec = choice->record;
    rec.drive_number = lumbra::kFileDriveNumber;
    // Copying size+1 bytes takes the terminator too; the length check above keeps this inside
    // rec.name.
    std::memcpy(rec.name, path.c_str(), path.size() + 1);
    const std::string ext = lower_extension(path);
    if (ext == "mzr") {
        rec.drive_type = lumbra::kDriveTypeMzrImage;
        choice->disk_family = kFamilyMzr;
        choice->model_text = "MZR Disk Image File";
    } else if (ext == "arv") {
        rec.drive_type = lumbra::kDriveTypeMzrArchive;
        choice->disk_family = kFamilyMzr;
        choice->model_text = "MZR Archive File";
    } else {
        rec.drive_type = lumbra::kDriveTypeZuzArchive;
        choice->disk_family = kFamilyZuz;
        choice->model_text = "Meridel Archive File";
    }
    return true;
}

bool choose_drive(uint8_t number, uint8_t drive_type, uint32_t size_gb, MediaChoice* choice, std::string* error)
{
    if (!choice)
        return false;
    // Only numbers 0..15 and the two drive types pass; anything else leaves *choice as it was.
    if (number > 15 || (drive_type != lumbra::kDriveTypeMzrDrive && drive_type != lumbra::kDriveTypeZuzDrive)) {
        if (error)
            *error = "no drive " + std::to_string(number) + " of type " + std::to_string(drive_type);
        return false;
    }
    *choice = MediaChoice{};
    lumbra::DriveRecord& rec = choice->record;
    rec.size_gb = size_gb;
    rec.drive_number = number;
    rec.drive_type = drive_type;
    // Drive 3, for example, is named \\.\PHYSICALDRIVE3, each backslash doubled in the literal.
    std::snprintf(rec.name, sizeof rec.name, "\\\\.\\PHYSICALDRIVE%d", number);
    choice->disk_family = drive_type;  // 8 and 16 are the family codes
    return true;
}

bool choose_path(const std::string& path, uint8_t image_drive, MediaChoice* choice, std::string* error)
{
    if (!choice)
        return false;
    // An MZR archive has no signature of its own; only its name tells.
    if (lower_extension(path) == "arv")
        return choose_file(path, choice, error);
    uint8_t type = 0;
    std::string why;
    if (!discovery::detect_recording(path, &type, &why)) {
        if (error)
            *error = why;
        return false;
    }
    // A raw recorder drive image opens as drive image_drive with size 0; other detected types open
    // as files.
    if (type == lumbra::kDriveTypeZuzDrive || type == lumbra::kDriveTypeMzrDrive)
        return choose_drive(image_drive, type, 0, choice, error);
    return choose_file(path, choice, error);
}

const CLSID& source_filter_class(uint8_t disk_family)
{
    // Any family other than kFamilyMzr gets the HV filter class.
    return disk_family == kFamilyMzr ? CLSID_MzrSourceFilter : CLSID_HVSourceFilter;
}

}  // namespace player
