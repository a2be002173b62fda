/*
 * Tests sector reads and writes, drive opening and drive-size checks on both paths: plain file
 * reads of an image by name, and the driver device path, which reaches the same image as drive 0
 * through the drive-map environment variable. Each fixture test gets a scratch directory holding a
 * 10-sector patterned image and its own log, and checks return codes, buffer contents, exact log
 * lines and the message boxes that boxes_ records. Driver faults come from set_driver_hook, and
 * TearDown removes the hook and the drive map so that neither reaches the next test. The pure
 * helpers sector_offset and system_size are checked against tables of worked values.
 */
#include "drive/sector_io.h"

#include "drive/lvt_log.h"
#include "platform/byte_order.h"
#include "platform/driver_device.h"
#include "platform/fs_util.h"
#include "platform/message_box.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using test_support::pattern_sector;

namespace {

using Clock = std::chrono::steady_clock;

// duration_cast truncates, so a wait of 999.9 ms counts as 999; the tests use this only as a lower
// bound on how long a failure waited.
long elapsed_ms(Clock::time_point since)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

class SectorIoTest : public ::testing::Test {
protected:
    // The log directory is set before reopen so that this test's log lands in its own scratch
    // directory and log_count reads only this test's lines.
    void SetUp() override
    {
        // Tests of this program run side by side: each keeps its own log.
        setenv("LUMBRA_LOG_DIR", dir_.file("log").c_str(), 1);
        lvt_log().reopen();
        lvt_log().log(kTagSectorIo, 0, "test start");
        // Ten sectors, each holding pattern_sector of its own number, so a read at sector n can be
        // compared with pattern_sector(n); the file ends at byte 5120.
        image_ = test_support::make_image(dir_.file("drive.dd"), 10);
        map_drive(image_);
    }
    void TearDown() override
    {
        // A hook left in place would inject faults into every later test, and a stale drive map
        // would point drive 0 at a deleted file.
        set_driver_hook(nullptr);
        unsetenv(kDriveMapEnv);
        lvt_log().reopen();
    }

    // The value "0=path" maps drive number 0 to the file; the driver path then opens by drive
    // number, not by name.
    void map_drive(const std::string& path) { setenv(kDriveMapEnv, ("0=" + path).c_str(), 1); }

    // Opens image_ (driver path: as drive 0) without a content check.
    std::unique_ptr<Handle> open(bool use_driver, const std::string& path = "")
    {
        // Uses EXPECT rather than ASSERT, so a failed open lets the test go on with a null handle;
        // check flag 0 skips any content check.
        std::unique_ptr<Handle> handle;
        uint32_t total = 0;
        const std::string name = path.empty() ? image_ : path;
        if (use_driver)
            map_drive(name);
        EXPECT_EQ(open_drive_handle(use_driver, handle, name.c_str(), 0, 0, nullptr, nullptr, nullptr, &total, nullptr),
                  1);
        return handle;
    }

    // Counts only whole lines equal to "64 || " followed by the text, so a line with extra words
    // does not match; the log file is read again on each call.
    int log_count(const std::string& line) const
    {
        std::string text;
        read_text_file(lvt_log().path(), &text);
        std::istringstream in(text);
        int n = 0;
        for (std::string l; std::getline(in, l);)
            n += l == "64 || " + line;
        return n;
    }

    test_support::ScratchDir dir_;
    // Collects every box the code under test shows, so tests can count boxes and compare their
    // caption and text.
    MessageBoxRecorder boxes_;
    std::string image_;
};

// The byte offset is sector times 512, split into 32-bit halves: 0x00800000 * 512 = 2^32 gives
// high 1, low 0, and 0xFFFFFFFF * 512 = 0x1FF_FFFFFE00 gives high 0x1FF, low 0xFFFFFE00.
TEST(SectorOffset, SplitsTheByteOffsetIntoHalves)
{
    const uint32_t cases[][3] = {
        {0, 0, 0}, {1, 0, 0x200}, {0x007FFFFF, 0, 0xFFFFFE00}, {0x00800000, 1, 0}, {0xFFFFFFFF, 0x1FF, 0xFFFFFE00},
    };
    for (const auto& c : cases) {
        SectorOffset off = sector_offset(c[0]);
        EXPECT_EQ(off.high, c[1]) << c[0];
        EXPECT_EQ(off.low, c[2]) << c[0];
    }
}

// A null handle or a count of 0 returns 1 on both paths without writing the 0xCD buffer, showing a
// box or logging a pending hand-off.
TEST_F(SectorIoTest, NullHandleOrNoSectorsSucceedsUntouched)
{
    for (bool use_driver : {false, true}) {
        auto handle = open(use_driver);
        std::vector<uint8_t> buf(512, 0xCD);
        EXPECT_EQ(ReadSector(use_driver, nullptr, 0, buf.data(), 3, 1), 1);
        EXPECT_EQ(ReadSector(use_driver, handle.get(), 0, buf.data(), 3, 0), 1);
        EXPECT_EQ(WriteSector(use_driver, nullptr, 0, buf.data(), 3, 1), 1);
        EXPECT_EQ(WriteSector(use_driver, handle.get(), 0, buf.data(), 3, 0), 1);
        EXPECT_EQ(buf, std::vector<uint8_t>(512, 0xCD));
    }
    EXPECT_EQ(boxes_.count(), 0u);
    EXPECT_EQ(log_count("ReadSector ---- DeviceIo pending"), 0);
}

// With kCheckZuzHeader the open also fills header with sector 1 and reports 10 sectors; a 2-sector
// read at 7 puts sector 8 in the second half.
TEST_F(SectorIoTest, BothPathsReadTheSameSectors)
{
    for (bool use_driver : {false, true}) {
        std::unique_ptr<Handle> handle;
        uint8_t header[512] = {};
        uint32_t total = 0;
        ASSERT_EQ(open_drive_handle(use_driver, handle, image_.c_str(), 0, kCheckZuzHeader, nullptr, nullptr, nullptr,
                                    &total, header),
                  1);
        EXPECT_EQ(total, 10u);
        EXPECT_EQ(std::vector<uint8_t>(header, header + 512), pattern_sector(1));
        std::vector<uint8_t> buf(2 * 512);
        ASSERT_EQ(ReadSector(use_driver, handle.get(), 0, buf.data(), 7, 2), 1);
        EXPECT_EQ(std::vector<uint8_t>(buf.begin() + 512, buf.end()), pattern_sector(8));
    }
    EXPECT_EQ(boxes_.count(), 0u);
}

// Sectors 9 and 10 of a 10-sector file: only 512 bytes come back, so the read fails, pauses at
// least 100 ms and shows one box. The bracketed offset 0x1200 is 9 * 512, and byte 5120 is 10 *
// 512.
TEST_F(SectorIoTest, PlainShortReadAtTheEndShowsAMessageAndPauses)
{
    auto handle = open(false);
    std::vector<uint8_t> buf(2 * 512);
    auto start = Clock::now();
    EXPECT_EQ(ReadSector(false, handle.get(), 0, buf.data(), 9, 2), 0);
    EXPECT_GE(elapsed_ms(start), 100);
    ASSERT_EQ(boxes_.count(), 1u);
    EXPECT_EQ(boxes_.boxes()[0].caption, "Error");
    // The system's text, then the sectors, the file and why in plain words.
    EXPECT_EQ(boxes_.boxes()[0].text,
              "ReadSector(): ReadFile failed!\nErrno=0 dwBytes=512\nstart_sector=9 [00000000 00001200] nSectors=2\n"
              "Sectors 9-10 of " +
                  dir_.file("drive.dd") + " could not be read: the file ends at byte 5120, in sector 10");
}

// The plain path opens the file for reading only, so the write fails with errno 9 and the box
// shows offset 0x600 = 3 * 512.
TEST_F(SectorIoTest, PlainHandleIsReadOnly)
{
    auto handle = open(false);
    std::vector<uint8_t> buf(512, 0x11);
    EXPECT_EQ(WriteSector(false, handle.get(), 0, buf.data(), 3, 1), 0);
    ASSERT_EQ(boxes_.count(), 1u);
    EXPECT_EQ(boxes_.boxes()[0].text,
              "WriteSector(): WriteFile failed!\nErrno=9 dwBytes=0\nstart_sector=3 [00000000 00000600] nSectors=1\n"
              "Sectors 3-3 of " +
                  dir_.file("drive.dd") + " could not be written: Bad file descriptor");
}

// Writes sectors 4-5, then reads 3-5: sector 3 keeps its pattern, which shows the write landed at
// the right offset and no further.
TEST_F(SectorIoTest, DriverWritesReachTheDrive)
{
    auto handle = open(true);
    std::vector<uint8_t> data(2 * 512, 0x77), back(3 * 512);
    ASSERT_EQ(WriteSector(true, handle.get(), 0, data.data(), 4, 2), 1);
    ASSERT_EQ(ReadSector(true, handle.get(), 0, back.data(), 3, 3), 1);
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 512), pattern_sector(3));
    EXPECT_EQ(std::vector<uint8_t>(back.begin() + 512, back.end()), data);
    EXPECT_EQ(log_count("WriteSector ---- DeviceIo pending"), 1);
    EXPECT_EQ(boxes_.count(), 0u);
}

// A middle field of 100, not kInfinite, lets the request finish after one "pending" line, with no
// "still pending" line and no box.
TEST_F(SectorIoTest, DriverPendingThatCompletesInTimeSucceeds)
{
    auto handle = open(true);
    set_driver_hook([](const DriverCall&) { return DriverFault{0, 100, 0}; });
    std::vector<uint8_t> buf(512);
    EXPECT_EQ(ReadSector(true, handle.get(), 0, buf.data(), 6, 1), 1);
    EXPECT_EQ(buf, pattern_sector(6));
    EXPECT_EQ(log_count("ReadSector ---- DeviceIo pending"), 1);
    EXPECT_EQ(log_count("ReadSector ---- DeviceIo still pending"), 0);
    EXPECT_EQ(boxes_.count(), 0u);
}

// With kInfinite the request never finishes: after at least 1000 ms each call gives up with errno
// 996, logs one "still pending" line, shows one box and leaves the buffer as it was. The bracketed
// offset 0xA00 is 5 * 512.
TEST_F(SectorIoTest, DriverRequestStillIncompleteAfterASecondIsCancelled)
{
    struct Case {
        bool write;
        const char* still;
        const char* message;
    };
    const Case cases[] = {
        {false, "ReadSector ---- DeviceIo still pending",
         "ReadSector(): DeviceIoControl failed!\nErrno=996 dwBytes=0\nstart_sector=5 [00000000 00000A00] nSectors=1\n"
         "Sectors 5-5 of drive 0 could not be read: the drive did not answer within 1000 ms"},
        {true, "WriteSector ---- DeviceIo still pending",
         "WriteSector(): DeviceIoControl failed!\nErrno=996 dwBytes=0\nstart_sector=5 [00000000 00000A00] nSectors=1\n"
         "Sectors 5-5 of drive 0 could not be written: the drive did not answer within 1000 ms"},
    };
    auto handle = open(true);
    set_driver_hook([](const DriverCall&) { return DriverFault{0, kInfinite, 0}; });
    for (const Case& c : cases) {
        boxes_.clear();
        std::vector<uint8_t> buf(512, 0xCD);
        auto start = Clock::now();
        int ok = c.write ? WriteSector(true, handle.get(), 0, buf.data(), 5, 1)
                         : ReadSector(true, handle.get(), 0, buf.data(), 5, 1);
        EXPECT_EQ(ok, 0);
        EXPECT_GE(elapsed_ms(start), 1000);
        EXPECT_EQ(log_count(c.still), 1);
        ASSERT_EQ(boxes_.count(), 1u);
        EXPECT_EQ(boxes_.boxes()[0].caption, "Error");
        EXPECT_EQ(boxes_.boxes()[0].text, c.message);
        EXPECT_EQ(buf, std::vector<uint8_t>(512, 0xCD));
    }
    // Without the hook, reading sector 5 back shows the cancelled write of 0xCD bytes never
    // reached the image.
    set_driver_hook(nullptr);
    std::vector<uint8_t> sector(512);
    ASSERT_EQ(ReadSector(true, handle.get(), 0, sector.data(), 5, 1), 1);
    EXPECT_EQ(sector, pattern_sector(5));  // the cancelled write never landed
}

// An immediate error code only logs: no box is shown. The log gives the byte count and address
// halves, 2 sectors = 1024 bytes at 0x00800000 * 512 = high 0x1, low 0.
TEST_F(SectorIoTest, DriverImmediateErrorOnlyLogs)
{
    auto handle = open(true);
    set_driver_hook([](const DriverCall&) { return DriverFault{5, 0, 0}; });
    std::vector<uint8_t> buf(2 * 512, 0xCD);
    EXPECT_EQ(ReadSector(true, handle.get(), 0, buf.data(), 0x00800000, 2), 0);
    EXPECT_EQ(WriteSector(true, handle.get(), 0, buf.data(), 0xFFFFFFFF, 1), 0);
    EXPECT_EQ(log_count("ReadSector ---- DeviceIo error code 5: asking to read 1024 bytes at addr high 0x1 low 0x0"),
              1);
    EXPECT_EQ(
        log_count(
            "WriteSector ---- DeviceIo error code 5: asking to write 512 bytes to addr high 0x1ff low 0xfffffe00"),
        1);
    EXPECT_EQ(boxes_.count(), 0u);
    EXPECT_EQ(buf, std::vector<uint8_t>(2 * 512, 0xCD));
}

TEST_F(SectorIoTest, DriverShortTransferIsAFailure)
{
    auto handle = open(true);
    std::vector<uint8_t> buf(2 * 512);
    // The driver path also fails a read that returns fewer bytes than asked.
    EXPECT_EQ(ReadSector(true, handle.get(), 0, buf.data(), 9, 2), 0);  // sector 10 does not exist
}

// Each failing open returns 0, sets why to the plain-words line, leaves handle null and total
// unwritten, and shows one Error box with the system's text first.
TEST_F(SectorIoTest, OpenFailuresSayWhy)
{
    struct Case {
        const char* what;
        bool use_driver;
        uint32_t drive;
        std::string name;
        DriverFault open_fault;
        std::string message;  // the system's text, then a line in plain words
        std::string why;
    };
    const std::string missing = dir_.file("none.dd");
    const Case cases[] = {
        {"missing file",
         false,
         0,
         missing,
         {},
         "CreateFile(" + missing + ") failed! [Error code=2]\n" + missing + ": No such file or directory",
         "No such file or directory"},
        {"unknown drive number",
         true,
         9,
         "",
         {},
         "DeviceIoControl() failed! [Error code=19]\nthe size of drive 9 cannot be read: No such device",
         "the size of drive 9 cannot be read: No such device"},
        {"driver device missing",
         true,
         0,
         "",
         {2, 0, 0},
         "CreateFile on driver (0) failed! [Error code=2]\nthe driver device cannot be opened: No such file or "
         "directory",
         "the driver device cannot be opened: No such file or directory"},
    };
    for (const Case& c : cases) {
        boxes_.clear();
        // Only calls with code 0 get the case's open_fault; the first two cases carry an empty
        // fault, so they fail on the missing file or the unmapped drive 9.
        set_driver_hook([&](const DriverCall& call) { return call.code == 0 ? c.open_fault : DriverFault{}; });
        std::unique_ptr<Handle> handle;
        // A sentinel value: still 12345 afterwards proves a failed open never writes total.
        uint32_t total = 12345;
        std::string why;
        EXPECT_EQ(open_drive_handle(c.use_driver, handle, c.name.c_str(), c.drive, 0, nullptr, nullptr, nullptr, &total,
                                    nullptr, &why),
                  0)
            << c.what;
        EXPECT_EQ(why, c.why) << c.what;
        EXPECT_FALSE(handle) << c.what;
        EXPECT_EQ(total, 12345u) << c.what;
        ASSERT_EQ(boxes_.count(), 1u) << c.what;
        EXPECT_EQ(boxes_.boxes()[0].caption, "Error");
        EXPECT_EQ(boxes_.boxes()[0].text, c.message) << c.what;
    }
}

// A geometry query that never finishes fails the open with a null handle and, unlike the other
// open failures, no box.
TEST_F(SectorIoTest, GeometryStillRunningFailsTheOpenSilently)
{
    set_driver_hook([](const DriverCall& call) {
        return call.code == kIoctlQmtGeometry ? DriverFault{0, kInfinite, 0} : DriverFault{};
    });
    std::unique_ptr<Handle> handle;
    uint32_t total = 0;
    EXPECT_EQ(open_drive_handle(true, handle, nullptr, 0, 0, nullptr, nullptr, nullptr, &total, nullptr), 0);
    EXPECT_FALSE(handle);
    EXPECT_EQ(boxes_.count(), 0u);
}

TEST_F(SectorIoTest, PermissionFailureTellsHowToGetAccess)
{
    // Root ignores permission bits, so with root the open would succeed and the test would prove
    // nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may open anything";
    // Mode 0 makes the image unreadable, giving errno 13; the box must start with the CreateFile
    // text and mention the "disk" group.
    ASSERT_EQ(::chmod(image_.c_str(), 0), 0);
    std::unique_ptr<Handle> handle;
    EXPECT_EQ(open_drive_handle(false, handle, image_.c_str(), 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(boxes_.count(), 1u);
    const std::string text = boxes_.boxes()[0].text;
    EXPECT_EQ(text.rfind("CreateFile(" + image_ + ") failed! [Error code=13]\n", 0), 0u) << text;
    EXPECT_NE(text.find("\"disk\" group"), std::string::npos) << text;
}

// The rows fit these rules: gib = total >> 21 (2^21 sectors per GiB); unit_mib is the least power
// of two above k, at least 32; unit_sectors = unit_mib * 2048; unit_count = gib * 1024 / unit_mib;
// rounded = gib << 21. For 160 GiB that gives 64 MiB units, 131072 sectors each, and 160 * 1024 /
// 64 = 2560 units.
TEST(SystemSize, UnitFollowsTheDriveSize)
{
    struct Case {
        uint32_t total, gib, unit_mib, unit_sectors, unit_count, rounded;
    };
    const Case cases[] = {
        {335544320, 160, 64, 131072, 2560, 335544320},        // 160 GiB: k = 53
        {167772160, 80, 32, 65536, 2560, 167772160},          // 80 GiB: k = 26
        {96u << 21, 96, 64, 131072, 1536, 96u << 21},         // k = 32 exactly: the next power
        {(95u << 21) + 777, 95, 32, 65536, 3040, 95u << 21},  // k = 31; partial GiB dropped
        {1000, 0, 32, 65536, 0, 0},
        {0xFFFFFFFF, 2047, 1024, 2097152, 2047, 0xFFE00000},
    };
    for (const Case& c : cases) {
        SystemSize s = system_size(c.total);
        EXPECT_EQ(s.gib, c.gib) << c.total;
        EXPECT_EQ(s.unit_mib, c.unit_mib) << c.total;
        EXPECT_EQ(s.unit_sectors, c.unit_sectors) << c.total;
        EXPECT_EQ(s.unit_count, c.unit_count) << c.total;
        EXPECT_EQ(s.rounded_total, c.rounded) << c.total;
    }
}

// The signature goes at sector 2008 and the value 0x4D5A5231 at 335413248 = 335544320 - 131072,
// the first sector of the last 64 MiB unit. Both paths run, so each log line appears twice.
TEST_F(SectorIoTest, MzrCheckOnA160GiBDrive)
{
    const std::string drive = test_support::make_sparse(dir_.file("mzr160.dd"), 335544320ull * 512);
    test_support::poke(drive, 2008ull * 512, test_support::le32_bytes(kMzrSystemMagic));
    test_support::poke(drive, 335413248ull * 512, test_support::le32_bytes(0x4D5A5231));
    for (bool use_driver : {false, true}) {
        map_drive(drive);
        std::unique_ptr<Handle> handle;
        uint8_t sector[512];
        uint32_t unit_sectors = 0, unit_count = 0, rounded = 0, total = 0;
        ASSERT_EQ(open_drive_handle(use_driver, handle, drive.c_str(), 0, kCheckMzrSystem, &unit_sectors, &unit_count,
                                    &rounded, &total, sector),
                  1);
        EXPECT_EQ(total, 335544320u);
        EXPECT_EQ(unit_sectors, 131072u);
        EXPECT_EQ(unit_count, 2560u);
        EXPECT_EQ(rounded, 335544320u);
        EXPECT_EQ(platform::load_le32(sector), 0x4D5A5231u);  // the device sector was read last
    }
    EXPECT_EQ(log_count("ReadSector ---- Total Sector 335544320 System Size 160 GB"), 2);
    EXPECT_EQ(log_count("ReadSector ---- device magic number = 0x4d5a5231"), 2);
    EXPECT_EQ(boxes_.count(), 0u);
}

// Both images fail the system check with one box and a why: plain.dd has the wrong value at 2008,
// and tiny.dd is 4096 * 512 = 2097152 bytes, under one GiB, so gib is 0.
TEST_F(SectorIoTest, MzrCheckFailures)
{
    // 2100 patterned sectors: sector 2008 holds 0x7d8, not the signature.
    const std::string plain = test_support::make_image(dir_.file("plain.dd"), 2100);
    // A signature on a drive smaller than one system unit.
    const std::string tiny = test_support::make_image(dir_.file("tiny.dd"), 4096);
    test_support::poke(tiny, 2008ull * 512, test_support::le32_bytes(kMzrSystemMagic));
    const struct {
        std::string path;
        std::string why;
    } cases[] = {
        {plain, "not an MZR recorder drive: sector 2008 holds 0x000007d8 where an MZR drive has its signature "
                "0xaa5555aa"},
        {tiny, "the drive holds 4096 whole sectors (2097152 bytes), less than one whole GiB; an MZR drive keeps its "
               "device header in its last whole GiB, so this one is truncated"},
    };
    for (const auto& c : cases) {
        boxes_.clear();
        std::unique_ptr<Handle> handle;
        uint8_t sector[512];
        std::string why;
        EXPECT_EQ(open_drive_handle(false, handle, c.path.c_str(), 0, kCheckMzrSystem, nullptr, nullptr, nullptr,
                                    nullptr, sector, &why),
                  0)
            << c.path;
        EXPECT_FALSE(handle);
        EXPECT_EQ(why, c.why);
        ASSERT_EQ(boxes_.count(), 1u);
        EXPECT_EQ(boxes_.boxes()[0].text, "Check hard drive failed! [Error code=0]\n" + c.path + ": " + c.why);
    }
    EXPECT_EQ(log_count("ReadSector ---- Sector 2008 wrong magic number 0x7d8"), 1);
    EXPECT_EQ(log_count("ReadSector ---- Total Sector 4096 System Size 0 GB"), 1);

    // Sector 2008 cannot be read: a signature left in the buffer by an
    // earlier drive must not pass.
    auto handle = open(false);
    uint8_t sector[512] = {};
    platform::store_le32(sector, kMzrSystemMagic);
    boxes_.clear();
    // The handle is the 10-sector image, so reading sector 2008 fails and shows ReadSector's box.
    // The stale signature left in the buffer must not count as a pass.
    EXPECT_EQ(check_system_size(false, handle.get(), 0, sector, 10, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(boxes_.count(), 1u);  // ReadSector's own message
    // Without a sector buffer the check cannot read sector 2008 and returns 0.
    EXPECT_EQ(check_system_size(false, handle.get(), 0, nullptr, 10, nullptr, nullptr, nullptr), 0);
}

// The sparse file holds 2^32 + 8 sectors, but the sector count is a 32-bit value, so both paths
// report 0xFFFFFFFF instead of wrapping to 8.
TEST_F(SectorIoTest, DrivesBeyond2TiBAreCappedAtTheLastSectorNumber)
{
    const std::string big = test_support::make_sparse(dir_.file("big.dd"), ((1ull << 32) + 8) * 512);
    for (bool use_driver : {false, true}) {
        map_drive(big);
        std::unique_ptr<Handle> handle;
        uint32_t total = 0;
        ASSERT_EQ(open_drive_handle(use_driver, handle, big.c_str(), 0, 0, nullptr, nullptr, nullptr, &total, nullptr),
                  1);
        EXPECT_EQ(total, 0xFFFFFFFFu);
    }
}

// A null name on the plain path, or a header check with no header buffer, returns 0 without
// opening a handle or showing a box.
TEST_F(SectorIoTest, MissingRequiredArgumentsFailQuietly)
{
    std::unique_ptr<Handle> handle;
    EXPECT_EQ(open_drive_handle(false, handle, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(open_drive_handle(false, handle, image_.c_str(), 0, kCheckZuzHeader, nullptr, nullptr, nullptr, nullptr,
                                nullptr),
              0);
    EXPECT_FALSE(handle);
    EXPECT_EQ(boxes_.count(), 0u);
}

}  // namespace
