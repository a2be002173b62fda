/*
 * Decides, before anything is written, whether a marked range may be archived, how marks read as
 * text, which file types the save dialog lists for a drive type, and which route and overlay bits
 * the options lead to. Only the mark setters touch the source filter.
 */
#include "player/export/archive_route.h"

#include <ctime>

namespace player {

namespace {

constexpr uint32_t kLastTimeThatIsNoTime = 3071;
constexpr uint8_t kBitDoubleHeight = 0x01;
constexpr uint8_t kBitChannel = 0x02;
constexpr uint8_t kBitTime = 0x04;
constexpr uint8_t kBitMeta = 0x08;

}  // namespace

// With both marks at their default of 1 the end is too small, so an unmarked range fails; begin
// 4000 and end 4000 fail too, since begin must be before end.
bool archive_range_ok(uint32_t begin, uint32_t end) { return end > kLastTimeThatIsNoTime && begin < end; }

HDA_STATUS ArchiveMarks::mark_in(IHVSourceFilter* source)
{
    return source ? source->SetArchiveBegin(&begin) : HDA_E_FAIL;
}

HDA_STATUS ArchiveMarks::mark_out(IHVSourceFilter* source) { return source ? source->SetArchiveEnd(&end) : HDA_E_FAIL; }

std::string ArchiveMarks::archive_time_text(uint32_t seconds)
{
    // Device seconds count the recorder's calendar as UTC.
    const time_t t = seconds;
    std::tm tm{};
    // gmtime_r keeps the local time zone out of the text and is reentrant.
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

std::string archive_file_types(uint8_t drive_type)
{
    switch (drive_type) {
    case 8:
    case 9:
        return "AVI (.avi)|*.avi|MZR Disk Image (.mzr)|*.mzr||";
    case 10:
        return "AVI (.avi)|*.avi||";
    default:
        return "AVI (.avi)|*.avi|Meridel archive file (*.avr) |*.avr||";
    }
}

bool has_native_archive_type(uint8_t drive_type) { return drive_type != 10; }

const char* native_archive_text(bool mzr_family)
{
    return mzr_family ? "Archiving MZR disk image. Please wait ..." : "Archiving Meridel archive file. Please wait ...";
}

RoutePlan choose_route(const ArchiveOptions& o, uint32_t width, uint32_t height)
{
    RoutePlan p;
    // Type 2 returns with every other field at its default: overlay and size options play no part.
    if (o.file_type == 2) {
        p.route = ArchiveRoute::kNativeFile;
        return p;
    }
    // For example 704 by 288 with Full size doubles the height; 704 by 576 does not.
    p.double_height = o.full_size && width >= 704 && height <= 288;
    p.overlay = o.overlay_time || o.overlay_channel || o.overlay_text || o.overlay_meta;
    // Add Text sets overlay, and so forces the graph route, but has no bit of its own.
    p.overlay_bits = uint8_t((p.double_height ? kBitDoubleHeight : 0) | (o.overlay_channel ? kBitChannel : 0) |
                             (o.overlay_time ? kBitTime : 0) | (o.overlay_meta ? kBitMeta : 0));
    p.route = !o.encoder && !p.double_height && !p.overlay ? ArchiveRoute::kAviDirect : ArchiveRoute::kAviGraph;
    return p;
}

}  // namespace player
