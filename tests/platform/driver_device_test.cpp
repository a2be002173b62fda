#include "platform/driver_device.h"

#include "platform/last_error.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace platform;
using test_support::pattern_sector;

namespace {

constexpr uint32_t kImageSectors = 64;

class DriverDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        image_ = test_support::make_image(dir_.file("drive0.dd"), kImageSectors);
        setenv(kDriveMapEnv, ("0=" + image_ + ";3=" + dir_.file("absent.dd")).c_str(), 1);
        ASSERT_EQ(DriverDevice::open(&device_), 0u);
    }
    void TearDown() override
    {
        device_.reset();
        set_driver_hook(nullptr);
        unsetenv(kDriveMapEnv);
    }

    // Issues a read or write of `count` sectors at `sector` on drive 0.
    bool issue(uint32_t code, uint32_t sector, uint32_t count, void* buf, uint32_t buf_size, Overlapped* ov,
               uint32_t drive = 0)
    {
        uint8_t record[kQmtRequestSize];
        uint64_t offset = static_cast<uint64_t>(sector) * 512;
        encode_qmt_request({drive, static_cast<uint32_t>(offset >> 32), static_cast<uint32_t>(offset), count}, record);
        return device_->io_control(code, record, sizeof record, buf, buf_size, nullptr, ov);
    }

    test_support::ScratchDir dir_;
    std::string image_;
    std::unique_ptr<DriverDevice> device_;
};

TEST_F(DriverDeviceTest, GeometryCompletesAtOnceWithTheExactSectorCount)
{
    uint8_t in[4] = {0, 0, 0, 0};
    uint8_t out[kDiskGeometrySize] = {};
    Event done(false, false);
    Overlapped ov(&done);
    uint32_t bytes = 0;
    ASSERT_TRUE(device_->io_control(kIoctlQmtGeometry, in, 4, out, sizeof out, &bytes, &ov));
    EXPECT_EQ(bytes, kDiskGeometrySize);
    EXPECT_TRUE(done.is_set());
    DiskGeometry g;
    ASSERT_TRUE(decode_geometry(out, sizeof out, &g));
    EXPECT_EQ(g.cylinders, kImageSectors);
    EXPECT_EQ(g.media_type, kMediaFixed);
    EXPECT_TRUE(device_->get_overlapped_result(&ov, &bytes, false));
}

TEST_F(DriverDeviceTest, BadRequestsFailAtOnceAndTheRecordSaysSo)
{
    struct Case {
        const char* what;
        uint32_t code;
        uint32_t drive;
        uint32_t in_size;
        uint32_t out_size;
        uint32_t error;
    };
    const Case cases[] = {
        {"unknown drive", kIoctlQmtGeometry, 7, 4, 24, ENODEV},
        {"mapped file missing", kIoctlQmtGeometry, 3, 4, 24, ENOENT},
        {"short geometry buffer", kIoctlQmtGeometry, 0, 4, 23, EINVAL},
        {"short drive number", kIoctlQmtGeometry, 0, 3, 24, EINVAL},
        {"unknown code", 0x0022E014, 0, 16, 512, ENOTTY},
        {"read of unknown drive", kIoctlQmtRead, 7, 16, 512, ENODEV},
        {"record longer than buffer", kIoctlQmtRead, 0, 16, 511, EINVAL},
        {"short record", kIoctlQmtRead, 0, 15, 512, EINVAL},
    };
    for (const Case& c : cases) {
        uint8_t in[kQmtRequestSize];
        encode_qmt_request({c.drive, 0, 0, 1}, in);
        std::vector<uint8_t> out(512, 0xCD);
        Overlapped ov(nullptr);
        EXPECT_FALSE(device_->io_control(c.code, in, c.in_size, out.data(), c.out_size, nullptr, &ov)) << c.what;
        EXPECT_EQ(get_last_error(), c.error) << c.what;
        uint32_t bytes = 99;
        EXPECT_FALSE(device_->get_overlapped_result(&ov, &bytes, false)) << c.what;
        EXPECT_EQ(get_last_error(), c.error) << c.what;
        EXPECT_EQ(out, std::vector<uint8_t>(512, 0xCD)) << c.what;
    }
}

TEST_F(DriverDeviceTest, ReadsAndWritesCompleteThroughTheRecord)
{
    std::vector<uint8_t> buf(3 * 512);
    Event done(true, false);
    Overlapped ov(&done);
    ASSERT_FALSE(issue(kIoctlQmtRead, 10, 3, buf.data(), static_cast<uint32_t>(buf.size()), &ov));
    ASSERT_EQ(get_last_error(), kErrorIoPending);
    ASSERT_EQ(wait_for(done, 5000), kWaitObject0);
    uint32_t bytes = 0;
    ASSERT_TRUE(device_->get_overlapped_result(&ov, &bytes, false));
    EXPECT_EQ(bytes, 3u * 512);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin() + 1024, buf.end()), pattern_sector(12));

    // A write reopens the read-only drive for writing; the data lands in the image.
    std::vector<uint8_t> data(1024, 0x5A);
    ASSERT_FALSE(issue(kIoctlQmtWrite, 20, 2, data.data(), static_cast<uint32_t>(data.size()), &ov));
    ASSERT_TRUE(device_->get_overlapped_result(&ov, &bytes, true));
    EXPECT_EQ(bytes, 1024u);
    std::vector<uint8_t> back(3 * 512);
    ASSERT_TRUE(issue(kIoctlQmtRead, 19, 3, back.data(), static_cast<uint32_t>(back.size()), nullptr));
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 512), pattern_sector(19));
    EXPECT_EQ(std::vector<uint8_t>(back.begin() + 512, back.end()), std::vector<uint8_t>(1024, 0x5A));
}

TEST_F(DriverDeviceTest, SectorsPastTheEndAreAnError)
{
    std::vector<uint8_t> buf(2 * 512);
    Overlapped ov(nullptr);
    issue(kIoctlQmtRead, kImageSectors - 1, 2, buf.data(), static_cast<uint32_t>(buf.size()), &ov);
    uint32_t bytes = 0;
    EXPECT_FALSE(device_->get_overlapped_result(&ov, &bytes, true));
    EXPECT_EQ(get_last_error(), static_cast<uint32_t>(EIO));
    EXPECT_EQ(bytes, 512u);
}

TEST_F(DriverDeviceTest, SlowRequestIsIncompleteUntilItCompletes)
{
    set_driver_hook([](const DriverCall& call) {
        return call.code == kIoctlQmtRead ? DriverFault{0, 150, 0} : DriverFault{};
    });
    std::vector<uint8_t> buf(512);
    Event done(true, false);
    Overlapped ov(&done);
    issue(kIoctlQmtRead, 5, 1, buf.data(), 512, &ov);
    uint32_t bytes = 0;
    EXPECT_FALSE(device_->get_overlapped_result(&ov, &bytes, false));
    EXPECT_EQ(get_last_error(), kErrorIoIncomplete);
    EXPECT_EQ(wait_for(done, 5000), kWaitObject0);
    EXPECT_TRUE(device_->get_overlapped_result(&ov, &bytes, false));
    EXPECT_EQ(buf, pattern_sector(5));
}

TEST_F(DriverDeviceTest, HookErrorsCompleteTheRequestOrFailTheCall)
{
    set_driver_hook([](const DriverCall& call) {
        if (call.code == 0)
            return DriverFault{ENOENT, 0, 0};
        return call.offset == 512 ? DriverFault{EIO, 0, 0} : DriverFault{0, 0, ENXIO};
    });
    std::unique_ptr<DriverDevice> other;
    EXPECT_EQ(DriverDevice::open(&other), static_cast<uint32_t>(ENOENT));
    std::vector<uint8_t> buf(512, 0xCD);
    Overlapped ov(nullptr);
    EXPECT_FALSE(issue(kIoctlQmtRead, 1, 1, buf.data(), 512, &ov));
    EXPECT_EQ(get_last_error(), static_cast<uint32_t>(EIO));
    EXPECT_FALSE(issue(kIoctlQmtRead, 2, 1, buf.data(), 512, &ov));
    EXPECT_EQ(get_last_error(), kErrorIoPending);
    EXPECT_FALSE(device_->get_overlapped_result(&ov, nullptr, true));
    EXPECT_EQ(get_last_error(), static_cast<uint32_t>(ENXIO));
    EXPECT_EQ(buf, std::vector<uint8_t>(512, 0xCD));
}

TEST_F(DriverDeviceTest, CancelIoTakesOnlyTheCallingThreadsRequests)
{
    set_driver_hook([](const DriverCall&) { return DriverFault{0, kInfinite, 0}; });
    std::vector<uint8_t> theirs(512, 0xCD), mine(512, 0xCD);
    Event their_done(true, false), my_done(true, false);
    Overlapped their_ov(&their_done), my_ov(&my_done);
    Event issued(true, false), cancel(true, false);
    Thread other;
    ASSERT_TRUE(other.start([&] {
        issue(kIoctlQmtRead, 1, 1, theirs.data(), 512, &their_ov);
        issued.set();
        wait_for(cancel, kInfinite);
        device_->cancel_io();
        return 0u;
    }));
    ASSERT_EQ(wait_for(issued, 5000), kWaitObject0);
    issue(kIoctlQmtRead, 2, 1, mine.data(), 512, &my_ov);

    ASSERT_TRUE(device_->cancel_io());
    EXPECT_TRUE(my_done.is_set());
    EXPECT_FALSE(device_->get_overlapped_result(&my_ov, nullptr, false));
    EXPECT_EQ(get_last_error(), kErrorOperationAborted);
    EXPECT_FALSE(device_->get_overlapped_result(&their_ov, nullptr, false));
    EXPECT_EQ(get_last_error(), kErrorIoIncomplete);

    cancel.set();
    other.join();
    EXPECT_FALSE(device_->get_overlapped_result(&their_ov, nullptr, false));
    EXPECT_EQ(get_last_error(), kErrorOperationAborted);
    EXPECT_EQ(theirs, std::vector<uint8_t>(512, 0xCD));
    EXPECT_EQ(mine, std::vector<uint8_t>(512, 0xCD));
}

TEST_F(DriverDeviceTest, ARecordThatDiesCancelsItsRequestAndItsBufferIsLeftAlone)
{
    set_driver_hook([](const DriverCall&) { return DriverFault{0, 100, 0}; });
    Event done(true, false);
    {
        auto buf = std::make_unique<std::vector<uint8_t>>(512);
        Overlapped ov(&done);
        issue(kIoctlQmtRead, 1, 1, buf->data(), 512, &ov);
    }  // record and buffer are gone while the request waits
    EXPECT_TRUE(done.is_set());
    // The next request runs normally; the sanitizer build would catch a late write.
    set_driver_hook(nullptr);
    std::vector<uint8_t> buf(512);
    ASSERT_TRUE(issue(kIoctlQmtRead, 4, 1, buf.data(), 512, nullptr));
    EXPECT_EQ(buf, pattern_sector(4));
}

TEST_F(DriverDeviceTest, ClosingCompletesWhatIsStillQueued)
{
    set_driver_hook([](const DriverCall&) { return DriverFault{0, kInfinite, 0}; });
    std::vector<uint8_t> a(512), b(512);
    Event done_a(true, false), done_b(true, false);
    Overlapped ov_a(&done_a), ov_b(&done_b);
    issue(kIoctlQmtRead, 1, 1, a.data(), 512, &ov_a);
    issue(kIoctlQmtRead, 2, 1, b.data(), 512, &ov_b);
    device_.reset();  // joins the worker, which is waiting on the first request
    EXPECT_TRUE(done_a.is_set());
    EXPECT_TRUE(done_b.is_set());
}

TEST_F(DriverDeviceTest, ThreadsSharingTheDeviceEachGetTheirSectors)
{
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            std::vector<uint8_t> buf(512);
            for (uint32_t i = 0; i < 40; ++i) {
                uint32_t sector = (i * 7 + t * 13) % kImageSectors;
                Event done(true, false);
                Overlapped ov(&done);
                issue(kIoctlQmtRead, sector, 1, buf.data(), 512, &ov);
                wait_for(done, kInfinite);
                if (!device_->get_overlapped_result(&ov, nullptr, false) || buf != pattern_sector(sector))
                    ++wrong;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(QmtRequest, RecordIsFourLittleEndianWords)
{
    uint8_t record[kQmtRequestSize];
    encode_qmt_request({2, 0x1FF, 0xFFFFFE00, 40}, record);
    const uint8_t expected[kQmtRequestSize] = {2, 0, 0, 0, 0xFF, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 40, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(record, expected, sizeof record));
    QmtRequest back;
    ASSERT_TRUE(decode_qmt_request(record, sizeof record, &back));
    EXPECT_EQ(back.offset_low, 0xFFFFFE00u);
    EXPECT_FALSE(decode_qmt_request(record, 15, &back));
}

}  // namespace
