// The export commands of lumbra-cli on a dvrgen drive: what they print and
// the files they write.
#include "tools/cli/export_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "support/scratch.h"
#include "support/small_zuz.h"
#include "tools/cli/capture.h"
#include "tools/cli/commands.h"
#include "tools/cli/small_recording.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

namespace {

using cli_test::Captured;

// Runs a command line ("search", path, ...) with its output captured.
Captured run(std::vector<std::string> args) { return cli_test::run_command(cli::run_export_command, std::move(args)); }

// Counts the matches of what in s, starting each new search one character past the last match, so
// overlapping matches count too: "aa" in "aaa" gives 2.
size_t count(const std::string& s, const std::string& what)
{
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        ++n;
    return n;
}

// A fixture that narrows the small ZUZ options to a two-minute recording with product 65. The
// drive, dir and m that the tests use come from cli_test::ZuzDriveTest.
class CliExport : public cli_test::ZuzDriveTest {
protected:
    dvrgen::StandardOptions options() const override
    {
        dvrgen::StandardOptions o = test_support::small_zuz_options();
        o.product = 65;  // OBLE
        o.minutes = 2;
        return o;
    }
};

}  // namespace

TEST_F(CliExport, ListsAndSearch)
{
    // segments prints one JSON object per segment, and each object opens with {"time":. Counting
    // that prefix therefore counts segments.
    const Captured seg = run({"segments", drive});
    ASSERT_EQ(seg.code, 0) << seg.err;
    EXPECT_EQ(count(seg.out, "{\"time\":"), 5u);  // channel 1 pauses once
    EXPECT_NE(seg.out.find("{\"time\":1797069610,\"channel\":3}"), std::string::npos) << "starts late";

    const Captured ev = run({"events", drive});
    ASSERT_EQ(ev.code, 0) << ev.err;
    EXPECT_GT(count(ev.out, "\"kind\":"), 8u);

    // The expected search hits come from the manifest: every event of every channel, and
    // separately the channel-2 events whose type is kEventMotion.
    size_t motion_ch2 = 0, all = 0;
    for (const auto& c : m.channels)
        for (const auto& e : c.events) {
            all += 1;
            // The bool adds 1 only for a channel-2 motion event and 0 otherwise.
            motion_ch2 += c.channel == 2 && e.type == dvrgen::kEventMotion;
        }
    // --from is given as ISO text and --to as plain seconds. TimesAndUsage shows that this ISO
    // text parses to 1797069600, so the window is 120 s long, and the test expects it to hold
    // every event.
    const Captured every = run({"search", drive, "--from", "2026-12-12T10:00:00", "--to", "1797069720"});
    ASSERT_EQ(every.code, 0) << every.err;
    EXPECT_EQ(count(every.out, "\"type\":"), all);
    const Captured some =
        run({"search", drive, "--from", "1797069600", "--to", "1797069720", "--channel", "2", "--types", "4"});
    // Both counts must equal motion_ch2. The first shows that each hit is type 4 on channel 2, and
    // the second shows that nothing else was printed.
    EXPECT_EQ(count(some.out, "\"type\":4,\"channel\":2}"), motion_ch2);
    EXPECT_EQ(count(some.out, "\"type\":"), motion_ch2);
}

TEST_F(CliExport, LogdumpRawAndCsv)
{
    // Without --csv the log is written raw. The size check expects 16 bytes per record, so 10
    // records make 160 bytes.
    const Captured raw = run({"logdump", drive, dir.file("log.bin")});
    ASSERT_EQ(raw.code, 0) << raw.err;
    std::ifstream f(dir.file("log.bin"), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    EXPECT_EQ(bytes.size(), 16 * m.log.size());

    // With --csv, the JSON reports the record count, and the file holds one header line followed
    // by one line per record.
    const Captured csv = run({"logdump", drive, dir.file("log.csv"), "--csv"});
    ASSERT_EQ(csv.code, 0) << csv.err;
    EXPECT_NE(csv.out.find("\"records\":" + std::to_string(m.log.size())), std::string::npos) << csv.out;
    std::ifstream c(dir.file("log.csv"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(c, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), m.log.size() + 1);
    EXPECT_EQ(lines[0], "time,kind,channel,code,param1,param2");
    EXPECT_EQ(lines[1], "2026-12-12T09:59:30Z,1,0,0,0,0");  // power on, 30 s before recording
    // The CSV must be the only file left: a log.csv.raw.part beside it fails the test.
    EXPECT_FALSE(std::ifstream(dir.file("log.csv.raw.part")).good());
}

TEST_F(CliExport, ArchiveWritesFilesThatOpen)
{
    const std::string avr = dir.file("range.avr");
    // This archives 90 s, from 1797069610 to 1797069700. The JSON must name the target and say
    // complete, and the progress text goes to stderr.
    const Captured a = run({"archive", drive, "--from", "1797069610", "--to", "1797069700", avr});
    ASSERT_EQ(a.code, 0) << a.err;
    EXPECT_NE(a.out.find("\"name\":\"" + avr + "\""), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("\"complete\":true"), std::string::npos) << a.out;
    EXPECT_NE(a.err.find("blocks"), std::string::npos) << "progress";
    // run_info must open the new archive. Its output goes to a temporary file, because only the
    // return code is checked.
    FILE* sink = std::tmpfile();
    EXPECT_EQ(cli::run_info(avr, 0, sink, sink), 0);
    std::fclose(sink);

    // The reason reaches the user as a message box (stderr in lumbra-cli).
    platform::MessageBoxRecorder boxes;
    // The target's directory does not exist. The command returns 1 with an empty files list, and
    // exactly one box carries the OS error for that path.
    const Captured bad =
        run({"archive", drive, "--from", "1797069610", "--to", "1797069700", dir.file("missing/x.avr")});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.out.find("\"files\":[\n]"), std::string::npos) << bad.out;
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find("missing/x.avr: No such file"), std::string::npos) << boxes.boxes()[0].text;
}

TEST(CliExportArgs, TimesAndUsage)
{
    // Each case gives the input text, whether parse_time accepts it, and the seconds value
    // expected. Both ISO spellings give the same value as the plain number, while a date without a
    // time, a negative number and trailing letters are refused.
    struct Case {
        const char* text;
        bool ok;
        uint32_t value;
    };
    for (const Case& c : {Case{"1797069600", true, 1797069600u}, Case{"2026-12-12T10:00:00", true, 1797069600u},
                          Case{"2026-12-12 10:00:00Z", true, 1797069600u}, Case{"2026-12-12", false, 0},
                          Case{"-5", false, 0}, Case{"12x", false, 0}}) {
        uint32_t v = 0;
        EXPECT_EQ(cli::parse_time(c.text, &v), c.ok) << c.text;
        // v is compared only when parsing succeeds; after a refusal its value is not checked.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_EQ(cli::iso_time(1797069600u), "2026-12-12T10:00:00Z");
    // Exit code 2 marks a usage error: search without --to, archive without a target path, and an
    // unknown flag.
    EXPECT_EQ(run({"search", "x.dd", "--from", "5"}).code, 2);
    EXPECT_EQ(run({"archive", "x.dd", "--from", "5", "--to", "9"}).code, 2);
    EXPECT_EQ(run({"segments", "x.dd", "--bogus"}).code, 2);
}
