// Opens a CHV_MZR on a fixture drive, and a disk that hands its work to
// another one, for the tests that watch or refuse what the reader asks.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "drive/mzr/mzr.h"
#include "drive/mzr/mzr_fixture.h"

namespace mzrfix {

// Writes the device header, opens the drive file as a recorder drive (type
// 8) and indexes it.
inline HDA_STATUS open8(CHV_MZR& r, Drive& d, bool writable = false)
{
    d.flush_dev();
    auto disk = mzr::open_file_disk(d.path(), writable, nullptr);
    EXPECT_TRUE(disk);
    HDA_STATUS st = r.open_disk(std::move(disk), 0, kTypeMzrDrive, d.total_);
    return st == HDA_OK ? r.track_init() : st;
}

// Hands every request to the inner disk; a test overrides what it watches.
class ForwardingDisk : public mzr::Disk {
public:
    explicit ForwardingDisk(std::unique_ptr<mzr::Disk> inner)
        : inner_(std::move(inner))
    {
    }
    bool read(uint8_t* buf, uint32_t sector, uint32_t count) override { return inner_->read(buf, sector, count); }
    bool write(const uint8_t* buf, uint32_t sector, uint32_t count) override
    {
        return inner_->write(buf, sector, count);
    }
    uint64_t sectors() const override { return inner_->sectors(); }

private:
    std::unique_ptr<mzr::Disk> inner_;
};

}  // namespace mzrfix
