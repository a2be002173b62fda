/*
 * Builds the export dialog's list of file types for a drive type, says which dialog options each
 * type uses, and fits a chosen file name to a type's extension. The helpers find a name's
 * extension after its last slash and lower-case it. This lets export_path_for and
 * export_type_of_path compare extensions without regard to case against the lower-case extensions
 * in the list.
 */
#include "player/model/export_choice.h"

#include <algorithm>
#include <cctype>

namespace player::model {

namespace {

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The extension after the last dot of the name's last component, lower
// case; "" when there is none.
std::string extension_of(const std::string& path, size_t* dot)
{
    // The dot must come after the last slash. For "/a.b/clip" the dot at 2 precedes the slash at
    // 4, so the name has no extension. A trailing dot, as in "clip.", also gives none.
    const size_t slash = path.find_last_of('/');
    const size_t d = path.find_last_of('.');
    if (d == std::string::npos || (slash != std::string::npos && d < slash) || d + 1 == path.size()) {
        *dot = std::string::npos;
        return "";
    }
    *dot = d;
    return lower(path.substr(d + 1));
}

bool known_extension(const std::string& ext)
{
    // Only these five extensions get replaced by export_path_for. Any other suffix, such as
    // "clip.v2", is kept and the type's extension is appended after it.
    return ext == "avi" || ext == "avr" || ext == "mzr" || ext == "mkv" || ext == "mp4";
}

}  // namespace

std::string ExportFileType::filter() const
{
    // Trailing spaces are trimmed first, so "Meridel archive file (*.avr) " matches its pattern
    // and comes back trimmed. "AVI (.avi)" lacks "(*.avi)" and becomes "AVI (.avi) (*.avi)".
    std::string l = label;
    while (!l.empty() && l.back() == ' ')
        l.pop_back();
    const std::string pattern = "(*." + extension + ")";
    if (l.size() >= pattern.size() && l.compare(l.size() - pattern.size(), pattern.size(), pattern) == 0)
        return l;
    return l + " " + pattern;
}

std::vector<ExportFileType> export_file_types(uint8_t drive_type)
{
    std::vector<ExportFileType> types{{ExportKind::kAvi, "AVI (.avi)", "avi"}};
    // Drive types 8, 9 and 10 take the MZR branch. Type 10 gets no native entry, so its list holds
    // three types, while every other type gets four.
    const bool mzr = drive_type == 8 || drive_type == 9 || drive_type == 10;
    if (!mzr)
        types.push_back({ExportKind::kNative, "Meridel archive file (*.avr) ", "avr"});
    else if (drive_type != 10)
        types.push_back({ExportKind::kNative, "MZR Disk Image (.mzr)", "mzr"});
    types.push_back({ExportKind::kMkv, "Matroska, recorded video with its times (*.mkv)", "mkv"});
    types.push_back({ExportKind::kMp4, "MP4, recorded video with its times (*.mp4)", "mp4"});
    return types;
}

ExportOptionUse export_option_use(ExportKind kind)
{
    ExportOptionUse u;
    // Only AVI turns any option on. Every other kind returns all four flags false.
    if (kind == ExportKind::kAvi)
        u.encoder = u.full_size = u.capture_data = u.overlays = true;
    return u;
}

std::string export_path_for(const std::string& path, const ExportFileType& type)
{
    if (path.empty())
        return path;
    size_t dot = 0;
    const std::string ext = extension_of(path, &dot);
    if (ext == type.extension)
        return path;
    // The replacement keeps everything up to and including the dot, so "clip.MKV" with the AVI
    // type becomes "clip.avi".
    if (known_extension(ext))
        return path.substr(0, dot + 1) + type.extension;
    return path + "." + type.extension;
}

bool export_type_of_path(const std::string& path, const std::vector<ExportFileType>& types, ExportFileType* type)
{
    size_t dot = 0;
    const std::string ext = extension_of(path, &dot);
    for (const ExportFileType& t : types) {
        if (t.extension == ext) {
            if (type)
                *type = t;
            return true;
        }
    }
    return false;
}

}  // namespace player::model
