// Sector reads that fail or answer late, injected through the driver
// device's hook while lumbra-cli plays, seeks, archives and exports a drive
// image of either family: nothing waits longer than the driver's own limit,
// every failure is counted and said, and nothing that lacks the blocks it
// could not read is reported as a success.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drive/hda.h"
#include "platform/drive_map.h"
#include "platform/driver_device.h"
#include "platform/sync.h"
#include "support/file_bytes.h"
#include "support/scratch.h"
#include "tools/cli/capture.h"
#include "tools/cli/commands.h"
#include "tools/cli/evidence_commands.h"
#include "tools/cli/export_commands.h"
#include "tools/cli/reader.h"
#include "tools/cli/small_recording.h"
#include "tools/dvrgen/mzr/mzr_drive_writer.h"
#include "tools/dvrgen/mzr/mzr_frame_source.h"
#include "tools/dvrgen/mzr/mzr_geometry.h"
#include "tools/dvrgen/mzr/mzr_layout.h"

namespace {

namespace fs = std::filesystem;
namespace gen = dvrgen::mzr;
using cli_test::Captured;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kMzrStart = gen::kDefaultStart;

// The hook sees every read of the drive; those that touch [from, to) bytes
// fail at once or answer after delay_ms.
class Faults {
public:
    Faults(uint64_t from, uint64_t to, uint32_t delay_ms = 0)
    {
        platform::set_driver_hook([from, to, delay_ms](const platform::DriverCall& c) {
            platform::DriverFault f;
            const uint64_t end = c.offset + uint64_t(c.sector_count) * 512;
            if (c.code != platform::kIoctlQmtRead || end <= from || c.offset >= to)
                return f;
            if (delay_ms)
                f.delay_ms = delay_ms;
            else
                f.fail_now = 23;  // EIO's neighbour: any error will do
            return f;
        });
    }
    ~Faults()
    {
        platform::set_driver_hook(nullptr);
        unsetenv(platform::kDriveMapEnv);
    }
};

class InjectedFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        zuz_ = dir_.file("zuz.dd");
        ASSERT_EQ(dvrgen::write_zuz_image(cli_test::small_zuz_recording(), zuz_, nullptr), dvrgen::GEN_OK);
        bs_ = test_support::file_le(zuz_, 512 + 140, 4);
        v_start_ = test_support::file_le(zuz_, 512 + 156, 8);
    }
    // Block k of the ZUZ drive's video area, in bytes.
    uint64_t block(uint32_t k) const { return v_start_ + uint64_t(k) * bs_; }

    std::string write_mzr()
    {
        const std::string path = dir_.file("mzr.dd");
        gen::Recording rec = gen::simple_recording(gen::gib_sectors(1), 2, kMzrStart, 20);
        rec.fps = 5;
        rec.gop = 5;
        rec.max_entries_per_block = 20;  // many 1 MiB blocks from a short recording
        auto source = gen::make_stub_source(rec.width, rec.height, rec.fps, 3000, 800);
        gen::Manifest m;
        std::string error;
        EXPECT_EQ(gen::write_drive(rec, *source, path, &m, &error), 0) << error;
        return path;
    }

    test_support::ScratchDir dir_;
    std::string zuz_;
    uint64_t bs_ = 0, v_start_ = 0;
};

}  // namespace

// Playing on past blocks that cannot be read: the walk reaches the end, and
// the list says it is not whole.
TEST_F(InjectedFaults, PlaybackGoesOnPastFailedReadsAndSaysSo)
{
    Faults faults(block(4), block(6));
    const Captured r = cli_test::capture([&](FILE* o, FILE* e) {
        return cli::run_frames(zuz_, 0, cli::FramesOptions{false, 0, 100000}, o, e);
    });
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("read(s) of " + zuz_ + " failed"), std::string::npos) << r.err;
    // The last second of the recording was still delivered.
    EXPECT_NE(r.out.find("\"sec\":" + std::to_string(dvrgen::kStandardStart + 59)), std::string::npos);
}

// Reads that answer late, or never (the driver gives up after a second):
// no call of the playback thread or of a seek waits much longer than that.
TEST_F(InjectedFaults, PlaybackAndSeeksNeverStallPastTheDriversLimit)
{
    for (const uint32_t delay : {200u, platform::kInfinite}) {
        SCOPED_TRACE(delay);
        Faults faults(block(2), block(3), delay);
        cli::Opened o = cli::open_path(zuz_, 0);
        ASSERT_TRUE(o.reader && !HDA_FAILED(o.status)) << o.error;
        const auto limit = std::chrono::milliseconds(delay == platform::kInfinite ? 1000 : delay) * 3;
        auto longest = Clock::duration::zero();
        uint32_t units = 0;
        std::vector<uint8_t> record(bs_ + 64);
        for (;; ++units) {
            const auto t0 = Clock::now();
            const uint32_t code = o.reader->track_delv(nullptr);
            if (!HDA_FAILED(code))
                o.reader->hda_get(kGetVideo, record.data(), kCurrentChannel);
            longest = std::max(longest, Clock::now() - t0);
            if (HDA_FAILED(code))
                break;
        }
        EXPECT_GT(units, 500u);
        EXPECT_LT(longest, limit);
        const auto t0 = Clock::now();
        o.reader->hda_set(kSetTime, dvrgen::kStandardStart + 5, 0);
        o.reader->track_delv(nullptr);
        EXPECT_LT(Clock::now() - t0, limit);
        EXPECT_EQ(o.reader->read_failures() > 0, delay == platform::kInfinite);
        unsetenv(platform::kDriveMapEnv);
    }
}

// An archive of either family made while reads fail is kept, marked
// incomplete with the count, and the command fails.
TEST_F(InjectedFaults, ArchivesCountWhatCouldNotBeRead)
{
    const std::string mzr = write_mzr();
    const struct {
        std::string source, target;
        uint64_t from, to;  // bytes whose reads fail
        uint32_t start;
        const char* count;  // what the JSON counts
        const char* says;
    } cases[] = {
        {zuz_, dir_.file("copy.avr"), block(3), block(6), dvrgen::kStandardStart, "\"unreadable\":3,",
         "3 block(s) of the drive could not be read"},
        {mzr, dir_.file("copy.mzr"), 5ull << 20, 9ull << 20, kMzrStart, "\"complete\":false",
         "sector(s) of the drive could not be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        Faults faults(c.from, c.to);
        const Captured r =
            cli_test::run_command(cli::run_export_command, {"archive", c.source, "--from", std::to_string(c.start),
                                                            "--to", std::to_string(c.start + 59), c.target});
        EXPECT_EQ(r.code, 1) << r.out << r.err;
        EXPECT_NE(r.out.find("\"complete\":false"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.count), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("\"unreadable\":0,"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(fs::exists(c.target));
    }
}

// A lossless export that lost blocks to failed reads says how many and fails.
TEST_F(InjectedFaults, ExportCountsFailedReads)
{
    Faults faults(block(4), block(8));
    const std::string out = dir_.file("clip.mkv");
    const Captured r = cli_test::run_command(cli::run_export_any, {"export", zuz_, "--channel", "all", "--from",
                                                                   std::to_string(dvrgen::kStandardStart), "--to",
                                                                   std::to_string(dvrgen::kStandardStart + 30), out});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("\"complete\":false"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\"failed_reads\":0"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("read(s) of the source failed"), std::string::npos) << r.err;
}
