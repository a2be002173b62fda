// The Load Drive list over a fake /sys/block tree and over the drive map,
// with dvrgen drives of both families in several sizes.
#include "player/discovery/drive_list.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "player/discovery/disk_fixtures.h"
#include "player/discovery/drive_pick.h"

using namespace disk_fixtures;
using discovery::DriveList;

namespace {

// A comparable copy of the DriveEntry fields, so a whole list can be checked with one EXPECT_EQ
// against a literal vector.
struct Entry {
    int record;
    uint32_t command;
    std::string label;
    bool operator==(const Entry& o) const { return record == o.record && command == o.command && label == o.label; }
};

std::vector<Entry> entries(const DriveList& list)
{
    std::vector<Entry> out;
    for (const discovery::DriveEntry& e : list.entries())
        out.push_back(Entry{e.record, e.command, e.label});
    return out;
}

// Lets googletest print a mismatching Entry as record:command:label instead of raw bytes.
void PrintTo(const Entry& e, std::ostream* os) { *os << e.record << ":" << e.command << ":" << e.label; }

// Drive 6 exists but the user may not read it.
platform::DriverFault deny_drive(const platform::DriverCall& call, uint32_t drive)
{
    platform::DriverFault f;
    // Only the geometry request for the given drive number fails, at once with EACCES. Every other
    // call gets a default DriverFault, so the other drives probe normally.
    if (call.code == platform::kIoctlQmtGeometry && call.drive_number == drive)
        f.fail_now = EACCES;
    return f;
}

}  // namespace

TEST(DriveList, FakeSysBlockTree)
{
    test_support::ScratchDir dir;
    // Points discovery at the fake tree through the environment for this test; the destructor
    // clears those variables and the driver hook.
    FakeSysBlock sys(dir);
    // Drive 0 (the system disk) is never probed; records keep discovery
    // order whatever their family; only MZR and ZUZ records get entries.
    zuz_drive(sys.dev("sda"), 6000000000ull);                // 0: skipped (HDD 1)
    blank_drive(sys.dev("sdb"), gb_sectors(500));            // 1: no signature
    icop_drive(sys.dev("sdc"), gb_sectors(40));              // 2: record 0, no entry
    mzr_drive(sys.dev("sdd"), mzr::marketed_sectors(250));   // 3: record 1
    zuz_drive(sys.dev("sde"), 6000000000ull);                // 4: record 2
    // mzr::gib_sectors(4) is about 4.3 decimal GB, not above the 5 GB listing threshold, so drive
    // 5 gets no record.
    mzr_drive(sys.dev("sdf"), mzr::gib_sectors(4));          // 5: 4.3 GB, too small
    mzr_drive(sys.dev("vda"), mzr::marketed_sectors(2000));  // 7: record 3
    blank_drive(sys.dev("nvme0n1"), gb_sectors(100));        // 8: no access
    for (const char* name : {"sda", "sdb", "sdc", "sde", "sdf", "vda", "nvme0n1"})
        sys.add(name);
    sys.add("sdd", true);
    // sdg has a /sys/block entry but no file under the fake /dev, so drive 6 gets neither a record
    // nor a denial.
    sys.add("sdg");  // 6: listed by the kernel, no device file
    platform::set_driver_hook([](const platform::DriverCall& c) { return deny_drive(c, 8); });

    DriveList list;
    // Starting at drive 1 gives four records, 0 to 3, but only three entries, since the ICOP
    // record 0 has none. Each command is 20000 plus its record index, and the label's two digits
    // are that index.
    ASSERT_TRUE(list.rebuild(1, nullptr));
    ASSERT_EQ(list.count(), 4);
    EXPECT_EQ(entries(list),
              (std::vector<Entry>{{1, 20001, "MZR01 250GB"}, {2, 20002, "Meridel02 6GB"}, {3, 20003, "MZR03 2000GB"}}));
    const struct {
        int record;
        uint8_t number, type;
        uint32_t size_gb;
        std::string dev;
        bool removable;
    } records[] = {{0, 2, 24, 40, "sdc", false},
                   {1, 3, 8, 250, "sdd", true},
                   {2, 4, 16, 6, "sde", false},
                   {3, 7, 8, 2000, "vda", false}};
    for (const auto& r : records) {
        const discovery::ListedDrive& d = list.record(r.record);
        EXPECT_EQ(d.record.drive_number, r.number) << r.record;
        EXPECT_EQ(d.record.drive_type, r.type) << r.record;
        EXPECT_EQ(d.record.size_gb, r.size_gb) << r.record;
        // The record name is the Windows physical-drive path built from the drive number, even for
        // a disk found through /sys/block.
        EXPECT_EQ(std::string(d.record.name), "\\\\.\\PHYSICALDRIVE" + std::to_string(r.number));
        EXPECT_EQ(d.identity.device_path, sys.dev(r.dev));
        EXPECT_EQ(d.removable, r.removable) << r.record;
    }
    // The drive whose geometry request was refused is kept apart from the records, and its text
    // names the device file, the disk group and root.
    const std::vector<discovery::ProbedDrive> denied = list.denied();
    ASSERT_EQ(denied.size(), 1u);
    EXPECT_EQ(denied[0].number, 8u);
    const std::string text = discovery::denied_text(denied[0]);
    EXPECT_NE(text.find(sys.dev("nvme0n1")), std::string::npos) << text;
    EXPECT_NE(text.find("\"disk\" group"), std::string::npos) << text;
    EXPECT_NE(text.find("root"), std::string::npos) << text;

    // HDD 0 probes the system disk too; 16 and above probe nothing.
    ASSERT_TRUE(list.rebuild(0, nullptr));
    EXPECT_EQ(entries(list).front(), (Entry{0, 20000, "Meridel00 6GB"}));
    EXPECT_EQ(list.count(), 5);
    // Start numbers of 16 and above, and negative ones, still let rebuild succeed, but with an
    // empty list.
    for (int first : {16, 99, -1}) {
        ASSERT_TRUE(list.rebuild(first, nullptr));
        EXPECT_EQ(list.count(), 0) << first;
        EXPECT_TRUE(list.entries().empty());
    }

    // Rebuilt after a disk went: records are refilled from the first, so
    // an entry number now stands for another disk.
    std::filesystem::remove_all(dir.file("sys/block/sdc"));
    // With sdc gone the ICOP record vanishes, so every entry moves down one index, and command
    // 20000 now stands for the 250 GB MZR drive.
    ASSERT_TRUE(list.rebuild(1, nullptr));
    EXPECT_EQ(entries(list),
              (std::vector<Entry>{{0, 20000, "MZR00 250GB"}, {1, 20001, "Meridel01 6GB"}, {2, 20002, "MZR02 2000GB"}}));
}

// All sixteen drive numbers through the drive map: every record can be
// filled and chosen, the sixteenth included.
TEST(DriveList, SixteenRecordsThroughTheDriveMap)
{
    test_support::ScratchDir dir;
    const std::string mzr_path = dir.file("mzr.dd"), zuz_path = dir.file("zuz.img");
    mzr_drive(mzr_path, mzr::marketed_sectors(80));
    zuz_drive(zuz_path, 6000000000ull);
    std::string map;
    // Even numbers map to the MZR drive and odd ones to the ZUZ drive, so entry 15 is ZUZ and
    // entry 14 is MZR; the trailing semicolon is tolerated.
    for (int n = 0; n < 16; ++n)
        map += std::to_string(n) + "=" + (n % 2 ? zuz_path : mzr_path) + ";";
    setenv(platform::kDriveMapEnv, map.c_str(), 1);
    DriveList list;
    ASSERT_TRUE(list.rebuild(0, nullptr));
    ASSERT_EQ(list.count(), 16);
    const std::vector<discovery::DriveEntry> e = list.entries();
    ASSERT_EQ(e.size(), 16u);
    EXPECT_EQ(e[15].command, 20015u);
    EXPECT_EQ(e[15].label, "Meridel15 6GB");
    EXPECT_EQ(e[14].label, "MZR14 80GB");
    unsetenv(platform::kDriveMapEnv);
}

TEST(DriveList, SizeRule)
{
    const struct {
        uint64_t len;
        bool listed;
        uint32_t size_gb;
    } cases[] = {
        {9765625, false, 5},  // exactly 5.0 GB: not listed
        {9765626, true, 5},   // just above
        {9961472, true, 5},   // 5.1 GB
        {156250000, true, 80},        {3907029168ull, true, 2000},
        {0x100000005ull, true, 2199},                          // past 2 TiB: no 32-bit wrap
        {0x200000000ull, true, 4398}, {976562500, true, 500},  // exactly 500 GB (499.99997 in single precision)
    };
    // Expected sizes are the byte count over 10^9, rounded down: 9961472 * 512 = 5,100,273,664
    // gives 5, and 0x100000005 * 512 = 2,199,023,258,112 gives 2199. Listing needs strictly more
    // than 5 * 10^9 bytes, so 9765625 sectors, exactly that many, is left out.
    for (const auto& c : cases) {
        EXPECT_EQ(discovery::listed_size(c.len), c.listed) << c.len;
        EXPECT_EQ(discovery::size_gb(c.len), c.size_gb) << c.len;
    }
    // The label prefix comes from the drive type, with 8 giving MZR and 16 giving Meridel. Types
    // 24 and 0 get an empty label, matching the ICOP record above having no entry.
    EXPECT_EQ(discovery::drive_label(1, 8, 250), "MZR01 250GB");
    EXPECT_EQ(discovery::drive_label(15, 16, 2199), "Meridel15 2199GB");
    EXPECT_EQ(discovery::drive_label(0, 24, 40), "");
    EXPECT_EQ(discovery::drive_label(0, 0, 40), "");
}

TEST(DrivePick, DriveArguments)
{
    const struct {
        const char* arg;
        bool ok;
        uint32_t number;
    } cases[] = {{"drive:0", true, 0},   {"drive:15", true, 15},  {"drive:16", false, 0}, {"drive:", false, 0},
                 {"drive:1x", false, 0}, {"drive:007", false, 0}, {"Drive:1", false, 0},  {"1", false, 0},
                 {"/dev/sdb", false, 0}, {"drive:-1", false, 0}};
    // Only a lower-case drive: followed by a decimal 0 to 15 without leading zeros parses. n is
    // checked only for accepted arguments.
    for (const auto& c : cases) {
        uint32_t n = 99;
        EXPECT_EQ(discovery::parse_drive_arg(c.arg, &n), c.ok) << c.arg;
        if (c.ok) {
            EXPECT_EQ(n, c.number) << c.arg;
        }
    }
}

TEST(DrivePick, FindDriveSaysWhyNot)
{
    test_support::ScratchDir dir;
    const std::string mzr_path = dir.file("mzr.dd"), blank = dir.file("blank.dd"), icop = dir.file("icop.dd");
    mzr_drive(mzr_path, mzr::gib_sectors(2));  // small drives open by number too
    blank_drive(blank, 4096);
    icop_drive(icop, 4096);
    // Drive 5 maps to the same file as drive 1, so its refusal can come only from the denied
    // geometry request.
    setenv(platform::kDriveMapEnv,
           ("1=" + mzr_path + ";2=" + blank + ";3=" + icop + ";4=" + dir.file("absent.dd") + ";5=" + mzr_path).c_str(),
           1);
    platform::set_driver_hook([](const platform::DriverCall& c) { return deny_drive(c, 5); });
    discovery::ListedDrive d;
    std::string why;
    ASSERT_TRUE(discovery::find_drive(1, &d, &why)) << why;
    EXPECT_EQ(d.record.drive_type, 8);
    EXPECT_EQ(d.identity.device_path, mzr_path);
    const struct {
        uint32_t number;
        std::string says;
    } refusals[] = {{2, "carries no recorder signature"}, {3, "does not read (type 24)"},
                    {4, "No such file or directory"},     {5, "\"disk\" group"},
                    {6, "there is no drive 6"},           {16, "numbered 0 to 15"}};
    // Each refusal names its own cause: a blank disk, a layout that is not read, a missing file, a
    // denied drive, a number absent from the map, and a number out of range.
    for (const auto& r : refusals) {
        EXPECT_FALSE(discovery::find_drive(r.number, &d, &why)) << r.number;
        EXPECT_NE(why.find(r.says), std::string::npos) << why;
    }
    // The driver hook and the drive map would outlast this test unless they are reset here.
    platform::set_driver_hook(nullptr);
    unsetenv(platform::kDriveMapEnv);
}
