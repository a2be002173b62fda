/*
 * Issues sector reads, sector writes and geometry requests to the driver device as overlapped
 * control calls and turns each outcome into an errno-style code. transfer encodes a request record
 * with the drive number and a byte offset split into 32-bit halves, waits up to kRequestWaitMs,
 * then checks the byte count. read_sectors and write_sectors differ only in the control code.
 * read_geometry sends the drive number as a little-endian 32-bit value and decodes the returned
 * record without waiting.
 */
#include "player/discovery/driver_sectors.h"

#include <cerrno>

#include "platform/byte_order.h"
#include "platform/last_error.h"
#include "platform/sync.h"

namespace discovery {

namespace {

constexpr uint64_t kSector = 512;

uint32_t transfer(platform::DriverDevice& device, uint32_t code, uint32_t drive, uint64_t start, uint32_t count,
                  void* buf)
{
    // A zero count succeeds without a request.
    if (count == 0)
        return 0;
    // Keeps start + count within UINT64_MAX / 512 sectors, so start * kSector cannot overflow.
    if (!buf || start > UINT64_MAX / kSector - count)
        return EINVAL;
    const uint64_t offset = start * kSector;
    platform::QmtRequest r;
    r.drive_number = drive;
    // Sector 8388608 gives offset 2^32: offset_high 1, offset_low 0.
    r.offset_high = static_cast<uint32_t>(offset >> 32);
    r.offset_low = static_cast<uint32_t>(offset);
    r.sector_count = count;
    uint8_t record[platform::kQmtRequestSize];
    platform::encode_qmt_request(r, record);
    const uint32_t size = count * static_cast<uint32_t>(kSector);
    platform::Event done(true, false);
    platform::Overlapped overlapped(&done);
    // A pending request has started; any other failure returns the last error, or EIO when that is
    // zero.
    if (!device.io_control(code, record, sizeof record, buf, size, nullptr, &overlapped) &&
        platform::get_last_error() != platform::kErrorIoPending) {
        const uint32_t error = platform::get_last_error();
        return error ? error : EIO;
    }
    // The wait's result is not checked; the overlapped result below decides, without waiting
    // further.
    platform::wait_for(done, kRequestWaitMs);
    uint32_t bytes = 0;
    if (device.get_overlapped_result(&overlapped, &bytes, false))
        return bytes == size ? 0 : EIO;
    const uint32_t error = platform::get_last_error();
    // Still running after the wait: the request is cancelled and reported as ETIMEDOUT.
    if (error == platform::kErrorIoIncomplete) {
        device.cancel_io();
        return ETIMEDOUT;
    }
    return error ? error : EIO;
}

}  // namespace

uint32_t read_sectors(platform::DriverDevice& device, uint32_t drive, uint64_t start, uint32_t count, void* buf)
{
    return transfer(device, platform::kIoctlQmtRead, drive, start, count, buf);
}

uint32_t write_sectors(platform::DriverDevice& device, uint32_t drive, uint64_t start, uint32_t count, const void* buf)
{
    // The device takes the bytes to write from the "output" buffer and
    // never writes into it.
    return transfer(device, platform::kIoctlQmtWrite, drive, start, count, const_cast<void*>(buf));
}

uint32_t read_geometry(platform::DriverDevice& device, uint32_t drive, platform::DiskGeometry* out)
{
    if (!out)
        return EINVAL;
    uint8_t input[4];
    platform::store_le32(input, drive);
    uint8_t record[platform::kDiskGeometrySize] = {};
    platform::Event done(false, false);
    platform::Overlapped overlapped(&done);
    uint32_t bytes = 0;
    // The call's own result is ignored; get_overlapped_result below, without waiting, alone
    // decides the outcome.
    device.io_control(platform::kIoctlQmtGeometry, input, sizeof input, record, sizeof record, nullptr, &overlapped);
    // A geometry request that has not completed at once counts as no drive.
    if (!device.get_overlapped_result(&overlapped, &bytes, false)) {
        const uint32_t error = platform::get_last_error();
        return error == platform::kErrorIoIncomplete ? ETIMEDOUT : (error ? error : EIO);
    }
    // A record shorter than kDiskGeometrySize, or one decode_geometry rejects, is EIO.
    if (bytes < platform::kDiskGeometrySize || !platform::decode_geometry(record, sizeof record, out))
        return EIO;
    return 0;
}

}  // namespace discovery
