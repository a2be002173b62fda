/*
 * Checks the archive export's decisions without building any graph: whether a begin and end range
 * is accepted, and which route given options and a picture size take. The route comes with its
 * height doubling and overlay bits. The file-type filters and wait texts offered for each drive
 * family are checked too. Each check is a table of cases run through one call.
 */
#include "player/export/archive_route.h"

#include <gtest/gtest.h>

using player::ArchiveOptions;
using player::ArchiveRoute;

namespace {

TEST(ArchiveRoute, TheRangeNeedsAnEndAfterItsBeginAndPastTheMarksStart)
{
    struct Case {
        uint32_t begin, end;
        bool ok;
    };
    // End must be after begin, and equal fails too. With begin 1, 3071 is refused and 3072 is the
    // first end accepted.
    const Case cases[] = {{1, 1, false},       {1, 3071, false},    {1, 3072, true},
                          {5000, 5000, false}, {5001, 5000, false}, {1797069600, 1797069610, true}};
    for (const Case& c : cases)
        EXPECT_EQ(player::archive_range_ok(c.begin, c.end), c.ok) << c.begin << ".." << c.end;
}

TEST(ArchiveRoute, TheOptionsChooseTheRoute)
{
    struct Case {
        const char* name;
        ArchiveOptions o;
        uint32_t width, height;
        ArchiveRoute route;
        bool double_height;
        uint8_t bits;
    };
    ArchiveOptions defaults;
    ArchiveOptions plain;
    // plain turns off the default time and channel overlays and full size, so any bit or graph in
    // its cases comes from the one option added.
    plain.overlay_time = plain.overlay_channel = false;
    plain.full_size = false;
    ArchiveOptions plain_full = plain;
    plain_full.full_size = true;
    ArchiveOptions encoder = plain;
    encoder.encoder = true;
    ArchiveOptions text = plain;
    text.overlay_text = true;
    ArchiveOptions meta = plain;
    meta.overlay_meta = true;
    ArchiveOptions native = defaults;
    native.file_type = 2;
    // The defaults set bits 0x06. Full size at height 288 or 240 doubles the height and adds 0x01,
    // but not at 576. Meta adds 0x08. The encoder and added text take the graph with no bits, and
    // file type 2 takes the native route.
    const Case cases[] = {
        {"the defaults overlay time and channel", defaults, 352, 288, ArchiveRoute::kAviGraph, false, 0x06},
        {"704x288 full size doubles", defaults, 704, 288, ArchiveRoute::kAviGraph, true, 0x07},
        {"704x576 is not doubled", plain_full, 704, 576, ArchiveRoute::kAviDirect, false, 0},
        {"704x240 full size alone takes the graph", plain_full, 704, 240, ArchiveRoute::kAviGraph, true, 0x01},
        {"nothing asked: direct", plain, 704, 288, ArchiveRoute::kAviDirect, false, 0},
        {"the encoder", encoder, 352, 288, ArchiveRoute::kAviGraph, false, 0},
        {"added text", text, 352, 288, ArchiveRoute::kAviGraph, false, 0},
        {"meta data", meta, 352, 288, ArchiveRoute::kAviGraph, false, 0x08},
        {"type 2", native, 704, 288, ArchiveRoute::kNativeFile, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const player::RoutePlan p = player::choose_route(c.o, c.width, c.height);
        EXPECT_EQ(p.route, c.route);
        EXPECT_EQ(p.double_height, c.double_height);
        EXPECT_EQ(p.overlay_bits, c.bits);
    }
}

TEST(ArchiveRoute, FileTypesAndTextsByFamily)
{
    // Families 16 and 17 offer the .avr type and 8 and 9 the .mzr type. Family 10 offers AVI only
    // and has no native type.
    EXPECT_EQ(player::archive_file_types(16), "AVI (.avi)|*.avi|Meridel archive file (*.avr) |*.avr||");
    EXPECT_EQ(player::archive_file_types(17), "AVI (.avi)|*.avi|Meridel archive file (*.avr) |*.avr||");
    EXPECT_EQ(player::archive_file_types(8), "AVI (.avi)|*.avi|MZR Disk Image (.mzr)|*.mzr||");
    EXPECT_EQ(player::archive_file_types(9), "AVI (.avi)|*.avi|MZR Disk Image (.mzr)|*.mzr||");
    EXPECT_EQ(player::archive_file_types(10), "AVI (.avi)|*.avi||");
    EXPECT_FALSE(player::has_native_archive_type(10));
    EXPECT_STREQ(player::native_archive_text(true), "Archiving MZR disk image. Please wait ...");
    EXPECT_STREQ(player::native_archive_text(false), "Archiving Meridel archive file. Please wait ...");
    // The seconds are printed as date and time in "YYYY-MM-DD hh:mm:ss" form.
    EXPECT_EQ(player::ArchiveMarks::archive_time_text(1797069605), "2026-12-12 10:00:05");
}

}  // namespace
