#include "platform/file.h"

#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

using namespace platform;
using test_support::ScratchDir;

namespace {

TEST(File, PositionedReadsAndWritesMeetAtTheRightBytes)
{
    ScratchDir dir;
    const std::string path = test_support::make_image(dir.file("disk.dd"), 8);
    std::unique_ptr<File> file;
    ASSERT_EQ(File::open(path, FileAccess::ReadWrite, &file), 0);
    std::vector<uint8_t> buf(1024);
    size_t done = 0;
    ASSERT_EQ(file->read_at(3 * 512, buf.data(), buf.size(), &done), 0);
    EXPECT_EQ(done, 1024u);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 512), test_support::pattern_sector(3));
    EXPECT_EQ(std::vector<uint8_t>(buf.begin() + 512, buf.end()), test_support::pattern_sector(4));

    const std::vector<uint8_t> data(512, 0xA5);
    ASSERT_EQ(file->write_at(5 * 512, data.data(), data.size(), &done), 0);
    ASSERT_EQ(file->read_at(5 * 512, buf.data(), 512, &done), 0);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 512), data);
}

TEST(File, ShortReadAtTheEndIsNotAnError)
{
    ScratchDir dir;
    const std::string path = test_support::make_image(dir.file("disk.dd"), 2, 100);
    std::unique_ptr<File> file;
    ASSERT_EQ(File::open(path, FileAccess::Read, &file), 0);
    std::vector<uint8_t> buf(1024, 0xCD);
    size_t done = 0;
    EXPECT_EQ(file->read_at(512, buf.data(), buf.size(), &done), 0);
    EXPECT_EQ(done, 612u);
    EXPECT_EQ(file->read_at(1u << 20, buf.data(), buf.size(), &done), 0);
    EXPECT_EQ(done, 0u);
    // A read-only handle refuses writes.
    EXPECT_EQ(file->write_at(0, buf.data(), 512, &done), EBADF);
    EXPECT_EQ(done, 0u);
}

TEST(File, GeometryCountsWholeSectorsOnly)
{
    ScratchDir dir;
    // A sector count with no cylinder-friendly factors: nothing may be rounded away.
    const uint64_t sectors = 1000003;
    const std::string path = test_support::make_sparse(dir.file("odd.dd"), sectors * 512 + 300);
    std::unique_ptr<File> file;
    ASSERT_EQ(File::open(path, FileAccess::Read, &file), 0);
    uint64_t bytes = 0;
    ASSERT_EQ(file->size(&bytes), 0);
    EXPECT_EQ(bytes, sectors * 512 + 300);
    DiskGeometry g;
    ASSERT_EQ(file->geometry(&g), 0);
    EXPECT_EQ(g.cylinders, sectors);
    EXPECT_EQ(g.media_type, kMediaFixed);
    EXPECT_EQ(g.tracks_per_cylinder, 1u);
    EXPECT_EQ(g.sectors_per_track, 1u);
    EXPECT_EQ(g.bytes_per_sector, 512u);
    EXPECT_FALSE(file->is_block_device());

    uint8_t record[kDiskGeometrySize];
    encode_geometry(g, record);
    DiskGeometry back;
    ASSERT_TRUE(decode_geometry(record, sizeof record, &back));
    EXPECT_EQ(back.cylinders, sectors);
    EXPECT_EQ(record[8], kMediaFixed);  // MediaType follows the u64 cylinder count
    EXPECT_FALSE(decode_geometry(record, sizeof record - 1, &back));
}

TEST(File, OpenErrorsAreErrnoValues)
{
    ScratchDir dir;
    std::unique_ptr<File> file;
    EXPECT_EQ(File::open(dir.file("missing.dd"), FileAccess::Read, &file), ENOENT);
    EXPECT_EQ(File::open(dir.str(), FileAccess::Read, &file), EISDIR);
    EXPECT_EQ(File::open("", FileAccess::Read, &file), EINVAL);
    EXPECT_EQ(File::open(dir.file("x"), FileAccess::Read, nullptr), EINVAL);
    EXPECT_FALSE(file);
    ASSERT_EQ(File::open(dir.file("new.avr"), FileAccess::Create, &file), 0);
    uint64_t bytes = 1;
    EXPECT_EQ(file->size(&bytes), 0);
    EXPECT_EQ(bytes, 0u);
}

TEST(File, PermissionErrorsTellHowToGetAccess)
{
    for (int err : {EACCES, EPERM}) {
        std::string hint = access_hint(err);
        EXPECT_NE(hint.find("root"), std::string::npos);
        EXPECT_NE(hint.find("\"disk\" group"), std::string::npos);
    }
    EXPECT_EQ(access_hint(ENOENT), "");
    EXPECT_EQ(access_hint(0), "");
}

TEST(File, RemovableComesFromTheDiskEvenForAPartition)
{
    ScratchDir dir;
    namespace fs = std::filesystem;
    const fs::path root = dir.str();
    fs::create_directories(root / "block/sda/sda1");
    fs::create_directories(root / "block/sdb");
    fs::create_directories(root / "dev/block");
    std::ofstream(root / "block/sda/removable") << "1\n";
    std::ofstream(root / "block/sda/sda1/partition") << "1\n";
    std::ofstream(root / "block/sdb/removable") << "0\n";
    fs::create_directory_symlink("../../block/sda", root / "dev/block/8:0");
    fs::create_directory_symlink("../../block/sda/sda1", root / "dev/block/8:1");
    fs::create_directory_symlink("../../block/sdb", root / "dev/block/8:16");
    EXPECT_TRUE(sysfs_removable(root.string(), 8, 0));
    EXPECT_TRUE(sysfs_removable(root.string(), 8, 1));
    EXPECT_FALSE(sysfs_removable(root.string(), 8, 16));
    EXPECT_FALSE(sysfs_removable(root.string(), 9, 9));
}

}  // namespace
