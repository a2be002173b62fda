// lumbra-cli events, archive and format on MZR drives and images written by
// dvrgen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/drive_map.h"
#include "support/scratch.h"
#include "tools/cli/capture.h"
#include "tools/cli/small_recording.h"
#include "tools/cli/commands.h"
#include "tools/cli/detect.h"
#include "tools/cli/export_commands.h"
#include "tools/dvrgen/mzr/mzr_drive_writer.h"
#include "tools/dvrgen/mzr/mzr_frame_source.h"
#include "tools/dvrgen/mzr/mzr_geometry.h"
#include "tools/dvrgen/mzr/mzr_layout.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

namespace {

namespace gen = dvrgen::mzr;
using cli_test::Captured;

// Every time used in these tests is an offset from the generator's default start.
constexpr uint32_t kStart = gen::kDefaultStart;

Captured run(std::vector<std::string> args) { return cli_test::run_command(cli::run_export_command, std::move(args)); }
// format commands go through run_format_command, not the export dispatcher that run uses.
Captured format(std::vector<std::string> args)
{
    return cli_test::run_command(cli::run_format_command, std::move(args));
}

// Returns the raw text of the first value for key in flat JSON. The value starts key.size() + 3
// characters past the match, which skips both quotes and the colon, and ends at the next comma or
// brace, so string values keep their quotes. For example, {"ts":12,"te":40} gives "12" for ts. An
// absent key gives "".
std::string field(const std::string& json, const std::string& key)
{
    const size_t at = json.find("\"" + key + "\":");
    if (at == std::string::npos)
        return "";
    const size_t from = at + key.size() + 3;
    // When no comma or brace follows, find_first_of returns npos and substr takes the rest of the
    // text.
    return json.substr(from, json.find_first_of(",}", from) - from);
}

// An 80 GB drive with 60 s of two channels, several segments of it used,
// events in a few of them and a stale event outside every segment's range.
void write_drive(const std::string& path, gen::Manifest* m)
{
    // The drive has 80 marketed GB, two channels and 60 s starting at kStart, at 5 fps with a
    // 5-frame GOP and at most 20 entries per block.
    gen::Recording rec = gen::simple_recording(gen::marketed_sectors(80), 2, kStart, 60);
    rec.fps = 5;
    rec.gop = 5;
    rec.max_entries_per_block = 20;
    // Three events are added at kStart+5, +52 and +56. The image checks below depend on whether +5
    // and +56 fall inside an image's segments.
    rec.events.push_back({kStart + 5, 2, 1});
    rec.events.push_back({kStart + 52, 8, 1});
    rec.events.push_back({kStart + 56, 4, 0});
    auto source = gen::make_stub_source(rec.width, rec.height, rec.fps, 3000, 800);
    std::string error;
    ASSERT_EQ(gen::write_drive(rec, *source, path, m, &error), 0) << error;
}

// The events output lumbra-cli should print: the in-range events of the
// given segments, in ring order, without a channel.
std::string expected_events(const gen::Manifest& m, uint32_t first_segment, uint32_t last_segment)
{
    // Builds the exact text that events prints. It writes "[", then each event on its own line
    // with a comma before every event after the first, then "\n]\n". With no matching events the
    // result is "[\n]\n". Events whose in_range is false are skipped, and both segment bounds are
    // inclusive.
    std::string json = "[";
    for (const gen::EventInfo& e : m.events)
        if (e.in_range && e.segment >= first_segment && e.segment <= last_segment)
            json += std::string(json.size() > 1 ? "," : "") + "\n{\"time\":" + std::to_string(e.time) +
                    ",\"kind\":" + std::to_string(e.type) + ",\"channel\":null}";
    return json + "\n]\n";
}

// Reads the 32-bit little-endian word at byte word * 4. b[3] is cast to uint32_t before the shift
// by 24, so the top byte is shifted as unsigned rather than as a promoted int. b starts zeroed, so
// bytes that a failed read leaves unfilled count as 0.
uint32_t image_word(const std::string& image, int word)
{
    std::ifstream f(image, std::ios::binary);
    uint8_t b[4] = {};
    f.seekg(word * 4);
    f.read(reinterpret_cast<char*>(b), 4);
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// Opening with in | out keeps the rest of the image intact; opening with out alone would truncate
// the file. The 4 bytes are written little-endian at byte word * 4.
void put_image_word(const std::string& image, int word, uint32_t v)
{
    std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    f.seekp(word * 4);
    f.write(reinterpret_cast<const char*>(b), 4);
}

// Each test gets a freshly written drive. TearDown clears the drive-map variable so that a test
// which sets it does not leak it into the next test.
class CliMzr : public ::testing::Test {
protected:
    void SetUp() override { write_drive(drive, &manifest); }
    void TearDown() override { unsetenv(platform::kDriveMapEnv); }
    test_support::ScratchDir dir;
    // drive is declared after dir, so dir is constructed first and dir.file can be called in this
    // initializer. Reordering the members would break this.
    std::string drive = dir.file("drive.dd");
    gen::Manifest manifest;
};

}  // namespace

TEST_F(CliMzr, EventsOfADriveAndOfAnImage)
{
    // The assertion guards the fixture: without stale events, comparing with expected_events would
    // never show that the reader leaves them out.
    size_t stale = 0;
    for (const gen::EventInfo& e : manifest.events)
        stale += !e.in_range;
    ASSERT_GT(stale, 0u) << "the fixture must hold events the reader leaves out";

    const Captured d = run({"events", drive});
    ASSERT_EQ(d.code, 0) << d.err;
    // The bounds 0 to 0xFFFF take every segment number, so the drive's listing must equal all of
    // its in-range events.
    EXPECT_EQ(d.out, expected_events(manifest, 0, 0xFFFF));
    // None of the three added events is at kStart+30, so this event comes from the generated
    // recording itself.
    EXPECT_NE(d.out.find("{\"time\":" + std::to_string(kStart + 30) + ",\"kind\":1,\"channel\":null}"),
              std::string::npos)
        << d.out;

    // An image lists the events of the segments it holds, the end segment's
    // from the header copy at its start: one over both segments of the
    // recording, one inside the last.
    const std::string image = dir.file("range.mzr");
    // The image's first and last segment numbers are read back from its header words, masked to 16
    // bits. Its listing must match the manifest over exactly that span. +56 is present in both
    // passes, but +5 is present only when the range starts at +20, because the image holds whole
    // segments even though +5 lies before the asked start.
    for (const uint32_t from : {20u, 55u}) {
        const std::string range = std::to_string(kStart + from) + "-" + std::to_string(kStart + 58);
        ASSERT_EQ(
            run({"archive", drive, "--from", std::to_string(kStart + from), "--to", std::to_string(kStart + 58), image})
                .code,
            0)
            << range;
        const uint32_t first = image_word(image, gen::kDevWordStartSegment) & 0xFFFF;
        const uint32_t last = image_word(image, gen::kDevWordEndSegment) & 0xFFFF;
        const Captured i = run({"events", image});
        ASSERT_EQ(i.code, 0) << range << i.err;
        EXPECT_EQ(i.out, expected_events(manifest, first, last)) << range;
        EXPECT_NE(i.out.find("\"time\":" + std::to_string(kStart + 56)), std::string::npos) << range << i.out;
        EXPECT_EQ(i.out.find("\"time\":" + std::to_string(kStart + 5)) == std::string::npos, from == 55)
            << range << i.out;
        // The image is removed so that the next pass writes its archive with no file at that path.
        std::filesystem::remove(image);
    }
    // A short image from kStart to +10 is written here for the corrupt-header check.
    ASSERT_EQ(
        run({"archive", drive, "--from", std::to_string(kStart), "--to", std::to_string(kStart + 10), image}).code, 0);

    // A corrupt image header is refused with a message, not listed.
    put_image_word(image, gen::kDevWordSegSize, 0);
    // With the segment-size word set to 0, events fails with code 1 and a message that names the
    // impossible field and the image. Nothing reaches stdout.
    const Captured bad = run({"events", image});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("cannot open " + image + ": impossible header field: the segment size is 0 sectors"),
              std::string::npos)
        << bad.err;
    EXPECT_TRUE(bad.out.empty()) << bad.out;
}

TEST_F(CliMzr, ArchiveWritesAnImageOfTheRangeThatOpens)
{
    const std::string image = dir.file("range.mzr");
    // The reported ts and te must be exactly the asked +10 and +40. bytes must equal the size on
    // disk, and no .part file may remain.
    const Captured a =
        run({"archive", drive, "--from", std::to_string(kStart + 10), "--to", std::to_string(kStart + 40), image});
    ASSERT_EQ(a.code, 0) << a.err;
    EXPECT_NE(a.out.find("\"name\":\"" + image + "\""), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("\"complete\":true"), std::string::npos) << a.out;
    EXPECT_EQ(field(a.out, "ts"), std::to_string(kStart + 10));
    EXPECT_EQ(field(a.out, "te"), std::to_string(kStart + 40));
    EXPECT_EQ(field(a.out, "bytes"), std::to_string(std::filesystem::file_size(image)));
    EXPECT_NE(a.err.find(" MB"), std::string::npos) << "progress";
    EXPECT_FALSE(std::filesystem::exists(image + ".part"));

    // Reopening the image through run_info must report the same range.
    const Captured info = cli_test::capture([&](FILE* o, FILE* e) { return cli::run_info(image, 0, o, e); });
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_EQ(field(info.out, "ts"), std::to_string(kStart + 10));
    EXPECT_EQ(field(info.out, "te"), std::to_string(kStart + 40));

    // An image archives again; a range reaching past the recording is
    // clipped to it.
    const std::string again = dir.file("again.mzr");
    // --from 0 lies before the image's own start, so ts is clipped to kStart+10 while te stays at
    // the asked +20.
    const Captured b = run({"archive", image, "--from", "0", "--to", std::to_string(kStart + 20), again});
    ASSERT_EQ(b.code, 0) << b.err;
    EXPECT_EQ(field(b.out, "ts"), std::to_string(kStart + 10));
    EXPECT_EQ(field(b.out, "te"), std::to_string(kStart + 20));
}

// An image of a ring that went round the drive's end, then an image of
// that image from a segment after the wrap (which the first image numbers
// on past the drive's segments): the second opens and holds the range.
TEST_F(CliMzr, ArchiveOfAWrappedImageFromAfterTheWrapOpens)
{
    // A 1 GiB drive with one channel and 240 s set to wrap by segments, so the ring goes round the
    // drive's end. It has 8 entries per block.
    gen::Recording rec = gen::simple_recording(gen::gib_sectors(1), 1, kStart, 240);
    rec.wrap = gen::Wrap::segments;
    rec.fps = 5;
    rec.gop = 5;
    rec.max_entries_per_block = 8;
    auto source = gen::make_stub_source(rec.width, rec.height, rec.fps, 3000, 800);
    gen::Manifest m;
    std::string error;
    const std::string wrapped = dir.file("wrapped.dd");
    ASSERT_EQ(gen::write_drive(rec, *source, wrapped, &m, &error), 0) << error;
    // The block before the wrap, and the first of segment 1 after it.
    size_t at_wrap = 0, in_second = 0;
    // The scan starts at index 1 so that block 0 cannot be taken for the wrap. at_wrap is the
    // first later block back in segment 0, and in_second is the first block of segment 1 after it.
    for (size_t i = 1; i < m.blocks.size(); ++i) {
        if (!at_wrap && m.blocks[i].segment == 0)
            at_wrap = i;
        if (at_wrap && !in_second && m.blocks[i].segment == 1)
            in_second = i;
    }
    ASSERT_TRUE(at_wrap && in_second) << "the recording does not reach segment 1 after the wrap";

    const std::string first = dir.file("first.mzr");
    // The first image starts at the block before the wrap and runs to the recording's last time,
    // so it spans the wrap.
    const Captured a = run({"archive", wrapped, "--from", std::to_string(m.blocks[at_wrap - 1].start_time), "--to",
                            std::to_string(m.last_time), first});
    ASSERT_EQ(a.code, 0) << a.err;
    const std::string second = dir.file("second.mzr");
    // This is one second after the start of that segment-1 block, and info on the second image
    // must report exactly this as ts.
    const uint32_t from = m.blocks[in_second].start_time + 1;
    const Captured b =
        run({"archive", first, "--from", std::to_string(from), "--to", std::to_string(m.last_time), second});
    ASSERT_EQ(b.code, 0) << b.err;
    const Captured info = cli_test::capture([&](FILE* o, FILE* e) { return cli::run_info(second, 0, o, e); });
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_EQ(field(info.out, "ts"), std::to_string(from));
    EXPECT_EQ(field(info.out, "te"), std::to_string(m.last_time));
}

TEST_F(CliMzr, ArchiveRefusesWhatItCannotWrite)
{
    // Each row holds the arguments, the exit code, text expected in stderr, and the target, which
    // must exist neither as itself nor as .part afterwards. A range after the recording gives 1, a
    // reversed range 2, a .avr target 2, and a missing directory 1.
    struct Row {
        std::vector<std::string> args;
        int code;
        const char* message;
        std::string target;
    } rows[] = {
        {{"archive", drive, "--from", std::to_string(kStart + 100), "--to", std::to_string(kStart + 200),
          dir.file("late.mzr")},
         1,
         "nothing recorded",
         dir.file("late.mzr")},
        {{"archive", drive, "--from", std::to_string(kStart + 20), "--to", std::to_string(kStart + 10),
          dir.file("turned.mzr")},
         2,
         "is reversed: an archive needs --to after --from",
         dir.file("turned.mzr")},
        {{"archive", drive, "--from", std::to_string(kStart), "--to", std::to_string(kStart + 10),
          dir.file("range.avr")},
         2,
         "as a .mzr image",
         dir.file("range.avr")},
        {{"archive", drive, "--from", std::to_string(kStart), "--to", std::to_string(kStart + 10),
          dir.file("missing/x.mzr")},
         1,
         ": No such file or directory",
         dir.file("missing/x.mzr")},
    };
    for (const Row& row : rows) {
        const Captured r = run(row.args);
        EXPECT_EQ(r.code, row.code) << row.target << r.err;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
        // Rows whose message starts with ':' carry an OS error, and for those the full "cannot
        // write <target>: …" text must appear.
        if (r.code == 1 && std::string(row.message)[0] == ':') {
            EXPECT_NE(r.err.find("cannot write " + row.target + row.message), std::string::npos) << r.err;
        }
        EXPECT_FALSE(std::filesystem::exists(row.target)) << row.target;
        EXPECT_FALSE(std::filesystem::exists(row.target + ".part")) << row.target;
    }
    // Archiving onto the drive itself must return 1, leave its size unchanged, and leave
    // detect_type giving 8 as before.
    const auto size = std::filesystem::file_size(drive);
    const Captured self =
        run({"archive", drive, "--from", std::to_string(kStart), "--to", std::to_string(kStart + 10), drive});
    EXPECT_EQ(self.code, 1);
    EXPECT_NE(self.err.find("the recording itself"), std::string::npos) << self.err;
    EXPECT_EQ(std::filesystem::file_size(drive), size);
    std::string error;
    EXPECT_EQ(cli::detect_type(drive, &error), 8) << error;
}

TEST_F(CliMzr, FormatErasesOnlyAMappedMzrDriveAndOnlyWhenAsked)
{
    // detect_type gives 8 here. The final checks compare against this value to show whether
    // anything was written.
    std::string error;
    ASSERT_EQ(cli::detect_type(drive, &error), 8) << error;
    // The drive under another name, a ZUZ drive and an image are attached
    // through the map; a second MZR drive is not.
    const std::string link = dir.file("link.dd");
    std::filesystem::create_symlink(drive, link);
    const std::string unmapped = dir.file("other.dd");
    gen::Manifest other;
    write_drive(unmapped, &other);
    const std::string zuz = dir.file("zuz.dd");
    dvrgen::ZuzManifest zm;
    ASSERT_EQ(dvrgen::write_zuz_image(cli_test::small_zuz_recording(), zuz, &zm), dvrgen::GEN_OK);
    const std::string image = dir.file("range.mzr");
    ASSERT_EQ(
        run({"archive", drive, "--from", std::to_string(kStart), "--to", std::to_string(kStart + 10), image}).code, 0);
    // The map is "number=path" pairs joined by ';'. The drive is listed only through its symlink,
    // as 2; the ZUZ drive is 3 and the image 4. The second MZR drive is left out.
    const std::string map = "2=" + link + ";3=" + zuz + ";4=" + image;

    struct Row {
        std::string path;
        std::vector<std::string> flags;
        bool with_map;
        int code;
        const char* message;
    } rows[] = {
        {drive, {"--yes-erase"}, false, 1, "not a drive attached through the drive map"},
        {unmapped, {"--yes-erase"}, true, 1, "not a drive attached through the drive map"},
        {zuz, {"--yes-erase"}, true, 1, "is a ZUZ drive"},
        {image, {"--yes-erase"}, true, 1, "image or archive file"},
        {drive, {}, true, 2, "add --yes-erase"},
        {drive, {"--yes"}, true, 2, "bad argument --yes"},
    };
    // Each row sets or clears the map before format runs. Without the map, or for an unmapped
    // drive, a ZUZ drive or an image, format returns 1. A missing or misspelled confirmation flag
    // returns 2. stdout stays empty in every case.
    for (const Row& row : rows) {
        if (row.with_map)
            setenv(platform::kDriveMapEnv, map.c_str(), 1);
        else
            unsetenv(platform::kDriveMapEnv);
        std::vector<std::string> args = {"format", row.path};
        args.insert(args.end(), row.flags.begin(), row.flags.end());
        const Captured r = format(args);
        EXPECT_EQ(r.code, row.code) << row.path << r.err;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // The same detect_type results as before the refusals show that none of them wrote to any
    // drive.
    EXPECT_EQ(cli::detect_type(drive, &error), 8) << "refusals wrote nothing";
    EXPECT_EQ(cli::detect_type(zuz, &error), 16);
    EXPECT_EQ(cli::detect_type(unmapped, &error), 8);

    // With the map set, the drive is accepted as number 2 through its symlink. Afterwards
    // detect_type gives 0 for it, the unmapped drive still gives 8, and the erased drive keeps the
    // same size as the unmapped one, which was written with the same parameters.
    setenv(platform::kDriveMapEnv, map.c_str(), 1);
    const Captured done = format({"format", drive, "--yes-erase"});
    ASSERT_EQ(done.code, 0) << done.err;
    EXPECT_EQ(field(done.out, "drive"), "2");
    EXPECT_EQ(field(done.out, "status"), "\"0x00a70000\"");
    EXPECT_EQ(cli::detect_type(drive, &error), 0) << "signatures cleared";
    EXPECT_EQ(cli::detect_type(unmapped, &error), 8);
    EXPECT_EQ(std::filesystem::file_size(drive), std::filesystem::file_size(unmapped));
}
