// The window's export before anything is written: the save dialog's file
// types for the open recording's family, which of its options a type
// takes, and the chosen name made to carry the type's extension.
//
// The types: AVI (direct or re-encoded, as the options say), the
// recorder's own archive or disk-image file where the family has one, and
// the recorded video copied unchanged into Matroska or MP4 with each frame
// at its recording time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace player::model {

enum class ExportKind { kAvi, kNative, kMkv, kMp4 };

struct ExportFileType {
    ExportKind kind = ExportKind::kAvi;
    std::string label;      // as the type list shows it
    std::string extension;  // "avi", without the dot
    // "label (*.ext)" for a file dialog's filter, the pattern added where
    // the label does not end in it.
    std::string filter() const;
};

// In the order of the type list: AVI first, then the recorder's own file
// (ZUZ family: ".avr"; MZR drives and images: ".mzr"; none for an MZR
// archive, type 10), then MKV and MP4.
std::vector<ExportFileType> export_file_types(uint8_t drive_type);

// Which of the save dialog's options a type takes. The encoder, "Full
// size" and "Capture data" boxes (and the text overlays, which only the
// re-encoding draws) belong to AVI; the other types copy what was recorded.
struct ExportOptionUse {
    bool encoder = false;
    bool full_size = false;
    bool capture_data = false;
    bool overlays = false;
};
ExportOptionUse export_option_use(ExportKind kind);

// path with the type's extension: kept when it has it (in any case),
// replaced when it has another type's, appended otherwise. Empty stays
// empty.
std::string export_path_for(const std::string& path, const ExportFileType& type);

// The type a name's extension chooses among types (case ignored); false
// when none does.
bool export_type_of_path(const std::string& path, const std::vector<ExportFileType>& types, ExportFileType* type);

}  // namespace player::model
