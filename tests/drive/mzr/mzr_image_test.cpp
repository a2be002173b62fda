// CHV_MZR::disk_image on a drive that does not give every sector, and the
// copy's hold on hda_lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <unistd.h>

#include "drive/mzr/mzr_reader_fixture.h"
#include "platform/message_box.h"
#include "platform/output_file.h"

using namespace mzrfix;

// Reaches into the reader for what only a test asks.
class MzrTestPeer {
public:
    // Whether another thread could take the reader's hda_lock just now.
    static bool lock_free(CHV_MZR& r)
    {
        bool got = false;
        std::thread other([&] {
            if (r.hda_lock.try_enter()) {
                got = true;
                r.hda_lock.leave();
            }
        });
        other.join();
        return got;
    }
};

namespace {

// Fails every read that touches sectors [bad_from, bad_to) once armed.
class GappyDisk : public ForwardingDisk {
public:
    GappyDisk(std::unique_ptr<mzr::Disk> inner, std::atomic<bool>& armed, uint64_t from, uint64_t to)
        : ForwardingDisk(std::move(inner)),
          armed_(armed),
          from_(from),
          to_(to)
    {
    }
    bool read(uint8_t* buf, uint32_t sector, uint32_t count) override
    {
        if (armed_ && sector < to_ && sector + uint64_t(count) > from_)
            return false;
        return ForwardingDisk::read(buf, sector, count);
    }

private:
    std::atomic<bool>& armed_;
    uint64_t from_, to_;
};

// Four blocks of segment 0, four seconds each, opened through a GappyDisk
// over block 1 and marked for archiving from the first unit to the last.
struct Marked {
    Marked()
        : d("image_gap", kOneGib)
    {
        d.segment(0, 4, kT0);
        d.flush_dev();
        auto disk = std::make_unique<GappyDisk>(mzr::open_file_disk(d.path(), false, nullptr), armed,
                                                d.block_start(0, 1), d.block_start(0, 2));
        EXPECT_EQ(r.open_disk(std::move(disk), 0, kTypeMzrDrive, d.total_), HDA_OK);
        EXPECT_EQ(r.track_init(), HDA_OK);
        uint32_t t = 0;
        EXPECT_FALSE(HDA_FAILED(r.track_next()));
        EXPECT_EQ(r.hda_set(kSetArchiveBegin, reinterpret_cast<intptr_t>(&t), 0), HDA_OK);
        while (r.hda_info(kInfoTrkTime) < r.hda_info(kInfoTe) && !HDA_FAILED(r.track_next())) {
        }
        EXPECT_EQ(r.hda_set(kSetArchiveEnd, reinterpret_cast<intptr_t>(&t), 0), HDA_OK);
        EXPECT_EQ(t, r.hda_info(kInfoTe));
    }

    Drive d;
    std::atomic<bool> armed{false};
    CHV_MZR r;
    std::string path =
        (std::filesystem::temp_directory_path() / ("image_gap_" + std::to_string(::getpid()) + ".mzr")).string();
};

std::vector<uint8_t> file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

constexpr size_t kImageHead = 512 + 5120;  // device header, end segment's header

}  // namespace

// Sectors the drive does not give are zeros in the image, which keeps its
// addressing; the export reports the image incomplete with a message and a
// failure status, never as a whole copy.
TEST(MzrImage, UnreadableSectorsMakeAnIncompleteImage)
{
    Marked m;
    platform::MessageBoxRecorder boxes;
    m.armed = true;
    EXPECT_EQ(m.r.disk_image(m.path.c_str(), 0), HDA_E_FAIL);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, "Error");
    EXPECT_NE(boxes.boxes()[0].text.find("is incomplete: 2048 sector(s)"), std::string::npos) << boxes.boxes()[0].text;

    // The range starts at block 0 and ends with block 3 and its spill.
    const std::vector<uint8_t> img = file_bytes(m.path);
    const size_t block = 2048 * 512;
    ASSERT_EQ(img.size(), kImageHead + size_t(3 * 2048 + mzr::kBlockReadSectors) * 512);
    std::vector<uint8_t> source(block);
    auto disk = mzr::open_file_disk(m.d.path(), false, nullptr);
    ASSERT_TRUE(disk->read(source.data(), uint32_t(m.d.block_start(0, 0)), 2048));
    EXPECT_TRUE(std::equal(source.begin(), source.end(), img.begin() + kImageHead));
    EXPECT_TRUE(std::all_of(img.begin() + long(kImageHead + block), img.begin() + long(kImageHead + 2 * block),
                            [](uint8_t b) { return b == 0; }));
    ASSERT_TRUE(disk->read(source.data(), uint32_t(m.d.block_start(0, 2)), 2048));
    EXPECT_TRUE(std::equal(source.begin(), source.end(), img.begin() + long(kImageHead + 2 * block)));
    std::filesystem::remove(m.path);
}

// The copy runs without hda_lock, so playback and the progress query are not
// held up by a long export; a whole copy reports success without a message.
TEST(MzrImage, TheCopyLeavesHdaLockFree)
{
    Marked m;
    platform::MessageBoxRecorder boxes;
    std::vector<bool> free_during_copy;
    m.r.set_image_progress([&](uint64_t, uint64_t) { free_during_copy.push_back(MzrTestPeer::lock_free(m.r)); });
    EXPECT_EQ(m.r.disk_image(m.path.c_str(), 0), HDA_OK);
    EXPECT_EQ(boxes.count(), 0u);
    ASSERT_FALSE(free_during_copy.empty());
    EXPECT_TRUE(std::all_of(free_during_copy.begin(), free_during_copy.end(), [](bool f) { return f; }));
    std::filesystem::remove(m.path);
}

// An image that cannot be written whole leaves nothing under its name, and
// the message and failure() name the file and the system's reason.
TEST(MzrImage, AnImageThatCannotBeWrittenLeavesNothing)
{
    Marked m;
    platform::MessageBoxRecorder boxes;
    const struct {
        const char* what;
        std::string path;
        platform::FileStep step;
        int error;
        const char* reason;
    } cases[] = {
        {"missing folder", m.path + ".d/x.mzr", platform::FileStep::kCreate, 0, "No such file or directory"},
        {"full disk", m.path, platform::FileStep::kWrite, ENOSPC, "No space left on device"},
        {"failing close", m.path, platform::FileStep::kClose, EIO, "Input/output error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::set_file_fault_hook([&](platform::FileStep step, const std::string&, uint64_t offset, size_t) {
            return step == c.step && offset >= 1024 * 1024 ? c.error : 0;
        });
        EXPECT_EQ(m.r.disk_image(c.path.c_str(), 0), HDA_E_FILE);
        platform::set_file_fault_hook({});
        EXPECT_EQ(m.r.failure(), "cannot write " + c.path + ": " + c.reason);
        ASSERT_FALSE(boxes.boxes().empty());
        EXPECT_NE(boxes.boxes().back().text.find(c.path + ": " + c.reason), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(c.path));
        EXPECT_FALSE(std::filesystem::exists(c.path + ".part"));
    }
}
