/*
 * Tests opening disk images by path. The kind is chosen from the file name, and split raw pieces
 * (NAME.001, NAME.002, ...) read as one image. Failed opens return errno values together with a
 * hint for the user. Writes are refused on split copies but allowed on a plain image opened for
 * writing. make_image fills test images with pattern_sector content, so any read can be compared
 * with pattern_bytes for the same range.
 */
#include "platform/disk_image.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/split_raw_image.h"
#include "support/scratch.h"

using namespace platform;
using test_support::pattern_sector;

namespace {

// Cuts the patterned image at the given byte sizes into NAME.001, NAME.002, ...
std::string split(const std::string& image, const std::string& first, const std::vector<size_t>& sizes)
{
    // Pieces are numbered from 1 through split_piece_name. The test's sizes sum to (5 + 3 + 12 +
    // 20) * 512 = 40 * 512 bytes, the whole image, and a size of 0 writes an empty piece.
    std::ifstream in(image, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        std::ofstream out(split_piece_name(first, static_cast<unsigned>(i + 1)), std::ios::binary);
        out.write(bytes.data() + at, static_cast<std::streamsize>(sizes[i]));
        at += sizes[i];
    }
    return first;
}

// The buffer is cut to the count actually read, so a short read near the end compares against a
// shorter expected vector.
std::vector<uint8_t> read(DiskImage& image, uint64_t offset, size_t len, int* err, size_t* done)
{
    std::vector<uint8_t> buf(len);
    *err = image.read_at(offset, buf.data(), len, done);
    buf.resize(*done);
    return buf;
}

// Byte at is byte at % 512 of sector at / 512.
std::vector<uint8_t> pattern_bytes(uint64_t offset, size_t len)
{
    std::vector<uint8_t> out;
    for (uint64_t at = offset; at < offset + len; ++at)
        out.push_back(pattern_sector(static_cast<uint32_t>(at / 512))[at % 512]);
    return out;
}

}  // namespace

// Only .001 means split raw and only .E01 means EWF, in either case; a later piece number, or 001
// with no dot, is plain.
TEST(DiskImage, KindByName)
{
    const struct {
        const char* path;
        ImageKind kind;
    } cases[] = {
        {"/x/drive.dd", ImageKind::kPlain},
        {"/x/drive.001", ImageKind::kSplitRaw},
        {"/x/DRIVE.001", ImageKind::kSplitRaw},
        {"/x/drive.002", ImageKind::kPlain},
        {"/x/case.E01", ImageKind::kEwf},
        {"/x/case.e01", ImageKind::kEwf},
        {"/x/case.E02", ImageKind::kPlain},
        {"/dev/sdb", ImageKind::kPlain},
        {"001", ImageKind::kPlain},
    };
    for (const auto& c : cases)
        EXPECT_EQ(image_kind(c.path), c.kind) << c.path;
}

// Pieces of uneven sizes, one of them empty and one ending inside a sector:
// reads across every boundary give the bytes of the whole image.
TEST(DiskImage, SplitRawReadsAsOne)
{
    test_support::ScratchDir dir;
    const std::string whole = test_support::make_image(dir.file("whole.dd"), 40);
    const std::string first =
        split(whole, dir.file("drive.001"), {5 * 512, 0, 3 * 512 + 100, 12 * 512 - 100, 20 * 512});
    std::unique_ptr<DiskImage> image;
    ASSERT_EQ(open_disk_image(first, false, &image), 0);
    uint64_t bytes = 0;
    ASSERT_EQ(image->size(&bytes), 0);
    EXPECT_EQ(bytes, 40u * 512);
    DiskGeometry g;
    ASSERT_EQ(image->geometry(&g), 0);
    EXPECT_EQ(g.cylinders, 40u);
    EXPECT_EQ(g.media_type, kMediaFixed);

    // Pieces end at 2560, 2560, 4196, 10240 and 20480 bytes, so the read at 2048 crosses the empty
    // piece and the read at 4146 crosses 4196. At 39 * 512 only 512 bytes remain, and reads at or
    // past the end, 1 << 40 included, return 0 bytes with no error.
    const struct {
        uint64_t offset;
        size_t len, expect;
    } reads[] = {{0, 512, 512},         {4 * 512, 3 * 512, 3 * 512}, {8 * 512 + 50, 200, 200}, {0, 40 * 512, 40 * 512},
                 {39 * 512, 1024, 512}, {40 * 512, 512, 0},          {1ull << 40, 512, 0}};
    for (const auto& r : reads) {
        int err = -1;
        size_t done = 0;
        const std::vector<uint8_t> got = read(*image, r.offset, r.len, &err, &done);
        EXPECT_EQ(err, 0) << r.offset;
        EXPECT_EQ(done, r.expect) << r.offset;
        EXPECT_EQ(got, pattern_bytes(r.offset, r.expect)) << r.offset;
    }
    // Evidence copies are never written, even when a writer asks.
    std::unique_ptr<DiskImage> for_writing;
    // Asking for write access still opens the image, but as read-only: write_at answers EROFS and
    // reports 0 bytes done.
    ASSERT_EQ(open_disk_image(first, true, &for_writing), 0);
    EXPECT_FALSE(for_writing->writable());
    size_t done = 1;
    const uint8_t zero[512] = {};
    EXPECT_EQ(for_writing->write_at(0, zero, sizeof zero, &done), EROFS);
    EXPECT_EQ(done, 0u);
}

TEST(DiskImage, OpenFailuresNameTheCause)
{
    test_support::ScratchDir dir;
    std::unique_ptr<DiskImage> image;
    // The missing file gives ENOENT whichever kind its name selects.
    EXPECT_EQ(open_disk_image(dir.file("absent.001"), false, &image), ENOENT);
    EXPECT_EQ(open_disk_image(dir.file("absent.dd"), false, &image), ENOENT);
    EXPECT_EQ(open_disk_image(dir.file("absent.E01"), false, &image), ENOENT);
    EXPECT_EQ(open_disk_image("", false, &image), EINVAL);
    EXPECT_EQ(open_disk_image(dir.file("x.dd"), false, nullptr), EINVAL);
    // Not an EnCase image: with libewf it cannot be read as one, without it
    // the build says what it lacks.
    const std::string fake = dir.write("fake.E01", std::string(4096, 'x'));
    const int err = open_disk_image(fake, false, &image);
    EXPECT_EQ(err, ewf_supported() ? EINVAL : ENOTSUP);
    EXPECT_NE(image_open_hint(fake, err).find(ewf_supported() ? "damaged" : "libewf-dev"), std::string::npos);
    EXPECT_NE(image_open_hint("/dev/sdb", EACCES).find("disk"), std::string::npos);
    // The hint is empty when there is nothing to add for that error.
    EXPECT_EQ(image_open_hint("/dev/sdb", ENOENT), "");
}

TEST(DiskImage, PlainImageWritesOnlyWhenOpenedForWriting)
{
    test_support::ScratchDir dir;
    const std::string path = test_support::make_image(dir.file("drive.img"), 8);
    const uint8_t zero[512] = {};
    size_t done = 0;
    std::unique_ptr<DiskImage> image;
    ASSERT_EQ(open_disk_image(path, false, &image), 0);
    EXPECT_FALSE(image->writable());
    EXPECT_NE(image->write_at(512, zero, sizeof zero, &done), 0);
    // The second open replaces the read-only image held in image.
    ASSERT_EQ(open_disk_image(path, true, &image), 0);
    ASSERT_TRUE(image->writable());
    EXPECT_EQ(image->write_at(512, zero, sizeof zero, &done), 0);
    int err = 0;
    // Reading the sector back through the same handle shows the zeros that were written.
    EXPECT_EQ(read(*image, 512, 512, &err, &done), std::vector<uint8_t>(512, 0));
}
