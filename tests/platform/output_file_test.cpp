#include "platform/output_file.h"

#include "support/scratch.h"
#include "support/small_disk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace platform;
using test_support::ScratchDir;
using test_support::SmallDisk;

namespace {

namespace fs = std::filesystem;

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes 3 x 4 KiB and commits; the first error on the way.
int write_three_blocks(const std::string& path)
{
    OutputFile f;
    int e = f.create(path);
    const std::string block(4096, 'x');
    for (int i = 0; i < 3 && !e; ++i)
        e = f.write(block.data(), block.size());
    return e ? e : f.commit();
}

class HookGuard {
public:
    explicit HookGuard(FileFaultHook hook) { set_file_fault_hook(std::move(hook)); }
    ~HookGuard() { set_file_fault_hook({}); }
};

TEST(OutputFile, AppearsUnderItsNameOnlyWhenCommitted)
{
    ScratchDir dir;
    const std::string path = dir.file("out.bin");
    OutputFile f;
    ASSERT_EQ(f.create(path), 0);
    ASSERT_EQ(f.write("abc", 3), 0);
    const OutputFile::Piece pieces[] = {{"de", 2}, {"f", 1}};
    ASSERT_EQ(f.write_pieces(pieces, 2), 0);
    ASSERT_EQ(f.write_at(0, "A", 1), 0);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::exists(path + ".part"));
    EXPECT_EQ(f.size(), 6u);
    ASSERT_EQ(f.commit(), 0);
    EXPECT_EQ(read_all(path), "Abcdef");
    EXPECT_FALSE(fs::exists(path + ".part"));
}

// Each step that fails leaves neither the file nor its temporary name, and
// an older file under the name stays as it was.
TEST(OutputFile, AFailedStepLeavesNothingAndKeepsTheOldFile)
{
    const struct {
        const char* name;
        FileStep step;
        uint64_t from;  // writes at or after this offset fail
        int error;
    } cases[] = {
        {"create refused", FileStep::kCreate, 0, EACCES},
        {"full disk at once", FileStep::kWrite, 0, ENOSPC},
        {"full disk in the middle", FileStep::kWrite, 4096, ENOSPC},
        {"failing close", FileStep::kClose, 0, EIO},
        {"failing rename", FileStep::kRename, 0, EXDEV},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir.write("out.bin", "old");
        HookGuard hook([&](FileStep step, const std::string&, uint64_t offset, size_t) {
            return step == c.step && offset >= c.from ? c.error : 0;
        });
        EXPECT_EQ(write_three_blocks(path), c.error);
        EXPECT_EQ(read_all(path), "old");
        EXPECT_FALSE(fs::exists(path + ".part"));
    }
}

TEST(OutputFile, RefusesMissingFoldersAndFolders)
{
    ScratchDir dir;
    EXPECT_EQ(write_three_blocks(dir.file("missing/out.bin")), ENOENT);
    fs::create_directory(dir.file("folder"));
    EXPECT_EQ(write_three_blocks(dir.file("folder")), EISDIR);
    EXPECT_TRUE(fs::is_directory(dir.file("folder")));
    EXPECT_FALSE(fs::exists(dir.file("folder.part")));
    EXPECT_EQ(write_three_blocks(""), EINVAL);
    // A device would be replaced by the rename.
    EXPECT_EQ(write_three_blocks("/dev/null"), EINVAL);
    EXPECT_FALSE(fs::exists("/dev/null.part"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_NE(write_error_text("/dev/null", EINVAL).find("device"), std::string::npos);
}

TEST(OutputFile, ARealFullDiskIsReportedAndCleanedUp)
{
    ScratchDir dir;
    SmallDisk disk(dir.file("disk"), 256);
    LUMBRA_NEED_SMALL_DISK(disk);
    for (const uint64_t left : {0u, 4096u, 8192u}) {
        SCOPED_TRACE(left);
        disk.leave_free(left);
        EXPECT_EQ(write_three_blocks(disk.file("out.bin")), ENOSPC);
        EXPECT_TRUE(disk.names().empty());
    }
    disk.leave_free(64 * 1024);
    EXPECT_EQ(write_three_blocks(disk.file("out.bin")), 0);
    EXPECT_EQ(fs::file_size(disk.file("out.bin")), 3 * 4096u);
}

// A leftover temporary file, or a link planted under its name, is replaced,
// never written through.
TEST(OutputFile, ReplacesWhatLiesUnderTheTemporaryName)
{
    ScratchDir dir;
    const std::string other = dir.write("other.txt", "keep");
    const std::string path = dir.file("out.bin");
    fs::create_symlink(other, path + ".part");
    EXPECT_EQ(write_three_blocks(path), 0);
    EXPECT_EQ(read_all(other), "keep");
    EXPECT_EQ(fs::file_size(path), 3 * 4096u);
    dir.write("out.bin.part", "stale");
    EXPECT_EQ(write_three_blocks(path), 0);
    EXPECT_EQ(fs::file_size(path), 3 * 4096u);
    EXPECT_FALSE(fs::exists(path + ".part"));
}

TEST(OutputFile, DiscardAndDestructorRemoveTheTemporaryFile)
{
    ScratchDir dir;
    const std::string path = dir.file("out.bin");
    {
        OutputFile f;
        ASSERT_EQ(f.create(path), 0);
        ASSERT_EQ(f.write("x", 1), 0);
    }
    EXPECT_FALSE(fs::exists(path + ".part"));
    OutputFile f;
    ASSERT_EQ(f.create(path, ".scratch"), 0);
    ASSERT_EQ(f.write("xyz", 3), 0);
    char back[3];
    ASSERT_EQ(f.read_at(0, back, 3), 0);
    EXPECT_EQ(std::string(back, 3), "xyz");
    f.discard();
    EXPECT_TRUE(fs::is_empty(dir.str()));
    EXPECT_EQ(f.write("x", 1), EBADF);
    EXPECT_EQ(f.commit(), EBADF);
}

TEST(OutputFile, ErrorTextsNameTheFileAndTheReason)
{
    EXPECT_EQ(write_error_text("/a/b.jpg", ENOSPC), "cannot write /a/b.jpg: No space left on device");
    EXPECT_EQ(write_error_text("b.jpg", ENOENT), "cannot write b.jpg: No such file or directory");
    const std::string denied = write_error_text("b.jpg", EACCES);
    EXPECT_NE(denied.find("Permission denied"), std::string::npos);
    EXPECT_NE(denied.find("write access"), std::string::npos);
}

TEST(OutputFile, WholeFileInOneCallAndProbe)
{
    ScratchDir dir;
    EXPECT_EQ(probe_output(dir.file("a.txt")), 0);
    EXPECT_EQ(probe_output(dir.file("none/a.txt")), ENOENT);
    EXPECT_TRUE(fs::is_empty(dir.str()));
    ASSERT_EQ(write_whole_file(dir.file("a.txt"), "hello", 5), 0);
    EXPECT_EQ(read_all(dir.file("a.txt")), "hello");
    EXPECT_EQ(write_whole_file(dir.file("none/a.txt"), "hello", 5), ENOENT);
}

}  // namespace
