// log_export on hand-built drives: the table from sector 17 in groups, up to
// the first record whose time is 0, in little-endian order.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "drive/zuz/zuz_avr.h"
#include "drive/zuz/zuz_reader_fixture.h"
#include "platform/output_file.h"
#include "support/scratch.h"

using zuzfx::Drive;
using zuzfx::make_block;
using zuzfx::open_image;

namespace {

std::vector<uint8_t> slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Record i: kind 1 + i % 5, channel i % 16, code i, time 1000 + i, params
// i * 3 and ~i, in the drive's byte order.
void put_record(bool big, uint8_t* p, uint32_t i, uint32_t time)
{
    p[0] = static_cast<uint8_t>(1 + i % 5);
    p[1] = static_cast<uint8_t>(i % 16);
    zuzfx::put16(big, p + 2, static_cast<uint16_t>(i));
    zuzfx::put32(big, p + 4, time);
    zuzfx::put32(big, p + 8, i * 3);
    zuzfx::put32(big, p + 12, ~i);
}

}  // namespace

TEST(ZuzLogExport, CopiesRecordsUpToTheFirstZeroTime)
{
    // 130 records cross from the first group (sectors 17-19, 96 records)
    // into the second; the record after the end marker is not copied.
    test_support::ScratchDir dir;
    for (bool big : {false, true}) {
        Drive d;
        d.big = big;
        d.blocks.push_back(make_block(0, 5000, 2));
        std::vector<uint8_t> img = d.image();
        uint8_t* log = img.data() + 17 * 512;
        for (uint32_t i = 0; i < 130; ++i)
            put_record(big, log + 16 * i, i, 1000 + i);
        put_record(big, log + 16 * 131, 131, 7777);  // after the end record
        CHV_ZUZ r;
        ASSERT_EQ(open_image(r, img), HDA_OK);
        const std::string out = dir.file(big ? "big.log" : "little.log");
        ASSERT_EQ(r.log_export(out.c_str()), HDA_OK);
        const std::vector<uint8_t> got = slurp(out);
        ASSERT_EQ(got.size(), 130u * 16);
        std::vector<uint8_t> want(130 * 16);
        for (uint32_t i = 0; i < 130; ++i)
            put_record(false, want.data() + 16 * i, i, 1000 + i);
        EXPECT_EQ(got, want) << (big ? "big" : "little");
    }
}

TEST(ZuzLogExport, OnlyDrivesAndOnlyWritableFiles)
{
    test_support::ScratchDir dir;
    Drive d;
    d.blocks.push_back(make_block(0, 5000, 2));
    CHV_ZUZ archive;
    ASSERT_EQ(open_image(archive, d.archive(5000, 5001), kTypeZuzArchive), HDA_OK);
    EXPECT_EQ(archive.log_export(dir.file("a.log").c_str()), HDA_E_DRIVE);
    CHV_ZUZ r;
    ASSERT_EQ(open_image(r, d.image()), HDA_OK);
    EXPECT_EQ(r.log_export(nullptr), HDA_E_FAIL);
    EXPECT_EQ(r.log_export(dir.file("missing/x.log").c_str()), HDA_E_FILE);
    EXPECT_EQ(r.failure(), "cannot write " + dir.file("missing/x.log") + ": No such file or directory");

    // A full disk leaves nothing under the name, not an empty file.
    platform::set_file_fault_hook([](platform::FileStep step, const std::string&, uint64_t, size_t) {
        return step == platform::FileStep::kWrite ? ENOSPC : 0;
    });
    EXPECT_EQ(r.log_export(dir.file("full.log").c_str()), HDA_E_FILE);
    platform::set_file_fault_hook({});
    EXPECT_EQ(r.failure(), "cannot write " + dir.file("full.log") + ": No space left on device");
    EXPECT_FALSE(std::filesystem::exists(dir.file("full.log")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("full.log.part")));
}

TEST(ZuzLogExport, GroupLayout)
{
    EXPECT_EQ(zuz::log_group_sector(0), 17u);
    EXPECT_EQ(zuz::log_group_sector(1), 20u);
    EXPECT_EQ(zuz::log_group_sector(4095) + zuz::log_group_sectors(4095), 17u + 16383u);
}
