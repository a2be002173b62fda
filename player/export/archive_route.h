// The archive's choices before anything is written: whether the marked
// range can be archived, the In and Out texts, the save dialog's options and
// file types, and the route the options lead to.
#pragma once

#include <cstdint>
#include <string>

#include "lumbra/hv_source_filter.h"

namespace player {

inline constexpr const char* kArchiveRangeMessage =
    "Archive end time earlier than start time! \nPlease correct it before start archiving.";

// An end of 3071 or less is no time a recording has (the marks start at 1).
bool archive_range_ok(uint32_t begin, uint32_t end);

// The In and Out marks of the main window: SetArchiveBegin / SetArchiveEnd
// take the current time; the texts show it as "2026-12-12 10:00:05".
struct ArchiveMarks {
    uint32_t begin = 1;
    uint32_t end = 1;

    HDA_STATUS mark_in(IHVSourceFilter* source);
    HDA_STATUS mark_out(IHVSourceFilter* source);
    std::string in_text() const { return archive_time_text(begin); }
    std::string out_text() const { return archive_time_text(end); }
    static std::string archive_time_text(uint32_t seconds);
};

// The save dialog's options (its defaults).
struct ArchiveOptions {
    int file_type = 1;            // 1 AVI; 2 the recorder's archive or disk-image file
    bool encoder = false;         // "Select Archiving Encoder"
    bool full_size = true;        // "Full size"
    int capture_data = 0;         // "Capture data": 0 off, 1 text, 2 binary (collected, not used)
    bool overlay_time = true;     // "Date/Time"
    bool overlay_channel = true;  // "Channel"
    bool overlay_text = false;    // "Add Text"
    bool overlay_meta = false;    // the recorder's meta data, as playback shows it
    std::string text;             // at most 256 characters
    bool interlaced = false;      // collected, not used
    int colours[3] = {1, 0, 2};
};

// The save dialog's type list for a drive type (8, 9: MZR drive and image;
// 10: MZR archive; others: the ZUZ family), in the dialog's filter form.
std::string archive_file_types(uint8_t drive_type);
// Type 2 exists for the drive type (not for an MZR archive file).
bool has_native_archive_type(uint8_t drive_type);
// The progress text of a type-2 archive.
const char* native_archive_text(bool mzr_family);

enum class ArchiveRoute { kNativeFile, kAviDirect, kAviGraph };

struct RoutePlan {
    ArchiveRoute route = ArchiveRoute::kAviGraph;
    bool double_height = false;
    bool overlay = false;  // Date/Time, Channel or Add Text
    // For SetOverlay: 0x01 double height, 0x02 channel, 0x04 date/time,
    // 0x08 meta data.
    uint8_t overlay_bits = 0;
};

// width and height: the channel's decoded picture. Double height: Full size
// on, at least 704 wide and at most 288 high. The direct writer only when
// nothing asks for a new picture: no encoder, no double height, no overlay.
// (Meta data is no option of the save dialog; the command line offers it.)
RoutePlan choose_route(const ArchiveOptions& options, uint32_t width, uint32_t height);

}  // namespace player
