/*
 * Moves whole sectors between a caller's buffer and either a driver device, through an
 * asynchronous control request, or a plain file, through positioned reads and writes. One
 * Direction table per direction supplies the request code and the texts that transfer,
 * transfer_driver and transfer_plain log or show. ReadSector and WriteSector both go through
 * transfer, and only a successful read is reported as consumed. open_drive_handle opens the driver
 * or the file, derives the sector count from its geometry, and can check the MZR signature with
 * check_system_size. It hands the handle to its caller only when every step succeeded.
 */
#include "drive/sector_io.h"

#include "drive/lvt_log.h"
#include "platform/byte_order.h"
#include "platform/debug_output.h"
#include "platform/driver_device.h"
#include "platform/file.h"
#include "platform/last_error.h"
#include "platform/message_box.h"
#include "platform/read_trace.h"
#include "platform/sync.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// How long a driver request may run before transfer_driver cancels it and reports that the drive
// did not answer.
constexpr uint32_t kRequestWaitMs = 1000;
// The pause taken after a failed plain transfer, once its message has been shown.
constexpr uint32_t kPlainFailurePauseMs = 100;

// The texts of one direction; the formats are part of the log and the
// messages users see.
struct Direction {
    // Chooses write_at or read_at on the plain path, and "written" or "read" in the messages.
    bool write;
    uint32_t code;
    const char* immediate_error;
    const char* pending;
    const char* still_pending;
    const char* driver_failed;
    const char* plain_failed;
};

// immediate_error takes the error, the byte count and the offset's high and low words. The two
// failed texts take the error, the bytes moved, the start sector, the high and low words and the
// sector count, in that order.
constexpr Direction kRead{
    false,
    platform::kIoctlQmtRead,
    "ReadSector ---- DeviceIo error code %d: asking to read %d bytes at addr high 0x%x low 0x%x",
    "ReadSector ---- DeviceIo pending",
    "ReadSector ---- DeviceIo still pending",
    "ReadSector(): DeviceIoControl failed!\nErrno=%d dwBytes=%d\nstart_sector=%d [%08X %08X] nSectors=%d\n",
    "ReadSector(): ReadFile failed!\nErrno=%d dwBytes=%d\nstart_sector=%d [%08X %08X] nSectors=%d\n",
};

constexpr Direction kWrite{
    true,
    platform::kIoctlQmtWrite,
    "WriteSector ---- DeviceIo error code %d: asking to write %d bytes to addr high 0x%x low 0x%x",
    "WriteSector ---- DeviceIo pending",
    "WriteSector ---- DeviceIo still pending",
    "WriteSector(): DeviceIoControl failed!\nErrno=%d dwBytes=%d\nstart_sector=%d [%08X %08X] nSectors=%d\n",
    "WriteSector(): WriteFile failed!\nErrno=%d dwBytes=%d\nstart_sector=%d [%08X %08X] nSectors=%d\n",
};

// Lets the compiler check each call's arguments against its format.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string format_text(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    // Text longer than 511 characters is cut off, since vsnprintf always leaves room for the
    // terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

void show_error(const std::string& text) { platform::message_box(text, "Error", platform::kMbOk); }

// The system's words for an error code; "" for 0, which has none.
std::string code_text(uint32_t error)
{
    if (error == 0)
        return "";
    char buf[256];
    // The text is copied into the returned string before buf goes out of scope.
    return strerror_r(static_cast<int>(error), buf, sizeof buf);  // the GNU form returns the text
}

// The plain line after a failed plain read or write: which sectors of which
// file, and why (a read past the end says where the file ends).
std::string plain_transfer_reason(const Direction& d, platform::File* file, uint32_t start_sector,
                                  uint32_t sector_count, int error)
{
    // With no file the message names the drive.
    const std::string name = file ? file->path() : "the drive";
    std::string why = code_text(static_cast<uint32_t>(error));
    // When there is no error code, the transfer came out short, and a file's size then tells where
    // the data ends.
    uint64_t size = 0;
    if (why.empty() && file && file->size(&size) == 0)
        why = "the file ends at byte " + std::to_string(size) + ", in sector " + std::to_string(size / kSectorBytes);
    // The system's text already ends with a line break.
    return format_text("Sectors %u-%u of %s could not be %s: %s", start_sector,
                       start_sector + (sector_count ? sector_count - 1 : 0), name.c_str(), d.write ? "written" : "read",
                       why.empty() ? "the transfer came out short" : why.c_str());
}

// The hint goes on its own line, and only when platform::access_hint has one for this error.
std::string with_access_hint(std::string text, uint32_t error)
{
    std::string hint = platform::access_hint(static_cast<int>(error));
    return hint.empty() ? text : text + "\n" + hint;
}

int transfer_driver(const Direction& d, platform::Handle* handle, uint32_t drive_number, void* buffer,
                    uint32_t start_sector, uint32_t sector_count, uint32_t bytes)
{
    const SectorOffset off = sector_offset(start_sector);
    // Yields null for a handle that is not a DriverDevice; no request is then issued and the error
    // is EBADF.
    auto* device = dynamic_cast<platform::DriverDevice*>(handle);
    uint8_t record[platform::kQmtRequestSize];
    // The request record carries the drive number, the byte offset split into two words and the
    // sector count.
    platform::encode_qmt_request({drive_number, off.high, off.low, sector_count}, record);

    // The event outlives the record: destroying a record whose request still
    // runs cancels it, and the cancellation sets the event.
    platform::Event done(true, false);
    platform::Overlapped overlapped(&done);
    // A request that is issued and one that reports pending both go on to the wait below.
    bool issued = device && device->io_control(d.code, record, sizeof record, buffer, bytes, nullptr, &overlapped);
    if (!issued) {
        uint32_t error = device ? platform::get_last_error() : EBADF;
        // Pending only means the request was queued; any other error ends the transfer at once.
        if (error != platform::kErrorIoPending) {
            lvt_log().log(kTagSectorIo, 1, d.immediate_error, static_cast<int>(error), static_cast<int>(bytes),
                          off.high, off.low);
            if (device)
                device->cancel_io();
            return 0;
        }
        lvt_log().log(kTagSectorIo, 1, "%s", d.pending);
    }
    // The wait's own result is not used: get_overlapped_result with false, which does not block,
    // tells whether the request finished.
    platform::wait_for(done, kRequestWaitMs);
    uint32_t moved = 0;
    bool ok = device->get_overlapped_result(&overlapped, &moved, false);
    // Read straight away, before logging or a message can change the last error.
    uint32_t error = platform::get_last_error();
    // Still running after the wait: the request is cancelled and the message names the range, for
    // example start 2008 and count 1 gives "Sectors 2008-2008".
    if (!ok && error == platform::kErrorIoIncomplete) {
        device->cancel_io();
        lvt_log().log(kTagSectorIo, 1, "%s", d.still_pending);
        show_error(format_text(d.driver_failed, static_cast<int>(error), static_cast<int>(moved),
                               static_cast<int>(start_sector), off.high, off.low, static_cast<int>(sector_count)) +
                   format_text("Sectors %u-%u of drive %u could not be %s: the drive did not answer within %u ms",
                               start_sector, start_sector + sector_count - 1, drive_number,
                               d.write ? "written" : "read", kRequestWaitMs));
        // Puts back the incomplete code, which showing the message may have replaced, so the
        // caller sees why it failed.
        platform::set_last_error(error);
        return 0;
    }
    // A transfer that moved less than asked for leaves part of the buffer
    // stale: that is a failure, not a success.
    return ok && moved == bytes ? 1 : 0;
}

int transfer_plain(const Direction& d, platform::Handle* handle, void* buffer, uint32_t start_sector,
                   uint32_t sector_count, uint64_t bytes)
{
    const SectorOffset off = sector_offset(start_sector);
    // Worked out in 64 bits, so offsets beyond 4 GiB do not wrap.
    const uint64_t offset = static_cast<uint64_t>(start_sector) * kSectorBytes;
    auto* file = dynamic_cast<platform::File*>(handle);
    size_t moved = 0;
    int error = EBADF;
    // Byte counts above UINT32_MAX are refused with EINVAL; a handle that is not a File keeps
    // EBADF.
    if (file && bytes <= UINT32_MAX)
        error = d.write ? file->write_at(offset, buffer, bytes, &moved) : file->read_at(offset, buffer, bytes, &moved);
    else if (file)
        error = EINVAL;
    // Succeeds only with no error and the full count moved; a short transfer fails with error 0.
    if (!error && moved == bytes)
        return 1;
    // Stores the error code, which may be 0 for a short transfer, as the last error for the
    // caller.
    platform::set_last_error(static_cast<uint32_t>(error));
    std::string text = format_text(d.plain_failed, error, static_cast<int>(moved), static_cast<int>(start_sector),
                                   off.high, off.low, static_cast<int>(sector_count));
    // The user sees the failed text with the reason line; the debug output gets the failed text
    // alone.
    show_error(text + plain_transfer_reason(d, file, start_sector, sector_count, error));
    platform::debug_output(text);
    platform::sleep_ms(kPlainFailurePauseMs);
    return 0;
}

int transfer(const Direction& d, bool use_driver, platform::Handle* handle, uint32_t drive_number, void* buffer,
             uint32_t start_sector, uint32_t sector_count)
{
    // A null handle or a zero count counts as success, and the buffer is left untouched.
    if (!handle || sector_count == 0)
        return 1;
    // Computed in 64 bits so that the size checks below see the true size.
    const uint64_t bytes = static_cast<uint64_t>(sector_count) * kSectorBytes;
    if (!use_driver)
        return transfer_plain(d, handle, buffer, start_sector, sector_count, bytes);
    // A null buffer is also refused here, before any request record is built.
    if (bytes > UINT32_MAX || !buffer) {
        // The request's byte count is a u32; a larger one would wrap.
        const SectorOffset off = sector_offset(start_sector);
        lvt_log().log(kTagSectorIo, 1, d.immediate_error, EINVAL, static_cast<int>(bytes), off.high, off.low);
        return 0;
    }
    return transfer_driver(d, handle, drive_number, buffer, start_sector, sector_count, static_cast<uint32_t>(bytes));
}

// The sector count from a geometry record. It is computed in 64 bits and
// capped at the largest 32-bit sector number: a drive over 2 TiB is seen as
// its first 2 TiB (all that 32-bit sector numbers reach) instead of wrapping
// to a small, wrong size.
uint32_t total_from_geometry(const platform::DiskGeometry& g)
{
    // Cylinders times heads times sectors per track: 1000 cylinders with 255 heads of 63 sectors
    // gives 16,065,000 sectors. A zero per-cylinder count gives 0.
    uint64_t cylinders = g.cylinders;
    uint64_t per_cylinder = static_cast<uint64_t>(g.tracks_per_cylinder) * g.sectors_per_track;
    // Caps at UINT32_MAX whenever the product would exceed 32 bits, testing before multiplying.
    if (per_cylinder != 0 && cylinders > UINT32_MAX / per_cylinder)
        return UINT32_MAX;
    return static_cast<uint32_t>(cylinders * per_cylinder);
}

}  // namespace

// Splits the byte offset sector * 512 into two 32-bit words; the left shift drops the high bits.
// Sector 0x00800001 gives high 1 and low 0x200.
SectorOffset sector_offset(uint32_t sector) { return SectorOffset{sector >> 23, sector << 9}; }

int ReadSector(bool use_driver, platform::Handle* handle, uint32_t drive_number, void* buffer, uint32_t start_sector,
               uint32_t sector_count)
{
    const int ok = transfer(kRead, use_driver, handle, drive_number, buffer, start_sector, sector_count);
    // Every sector a reader takes from a drive or image passes here, so this
    // is where an export learns what of its source it read.
    if (ok && handle && sector_count)
        platform::report_read(uint64_t(start_sector) * kSectorBytes, uint64_t(sector_count) * kSectorBytes);
    return ok;
}

int WriteSector(bool use_driver, platform::Handle* handle, uint32_t drive_number, const void* buffer,
                uint32_t start_sector, uint32_t sector_count)
{
    // The driver takes the data to write from the output-buffer position.
    return transfer(kWrite, use_driver, handle, drive_number, const_cast<void*>(buffer), start_sector, sector_count);
}

SystemSize system_size(uint32_t total_sectors)
{
    SystemSize s{};
    // 2^21 sectors of 512 bytes make one GiB, and the remainder is dropped.
    s.gib = total_sectors >> 21;
    // k is a third of the size in MiB. The unit is the smallest power of two above k, but at least
    // 32 MiB. A drive of 976,773,168 sectors gives 465 GiB and k = 155, so the unit is 256 MiB,
    // which is 524,288 sectors, and there are 1860 units.
    const uint32_t k = (s.gib * 1024) / 3072;
    uint32_t unit = 1;
    while (unit <= k)
        unit <<= 1;
    s.unit_mib = unit < 32 ? 32 : unit;
    s.unit_sectors = s.unit_mib * 2048;
    s.unit_count = (s.gib * 1024) / s.unit_mib;
    // Clears the low 21 bits, rounding down to whole GiB: 976,773,168 becomes 975,175,680.
    s.rounded_total = total_sectors & ~0x1FFFFFu;
    return s;
}

int check_system_size(bool use_driver, platform::Handle* handle, uint32_t drive_number, uint8_t* sector_buffer,
                      uint32_t total_sectors, uint32_t* unit_sectors, uint32_t* unit_count, uint32_t* rounded_total,
                      std::string* why)
{
    // Records the reason when the caller asked for one, and refuses with 0.
    auto refuse = [why](std::string text) {
        if (why)
            *why = std::move(text);
        return 0;
    };
    if (!sector_buffer)
        return refuse("no sector buffer");
    const SystemSize s = system_size(total_sectors);
    lvt_log().log(kTagSectorIo, 0, "ReadSector ---- Total Sector %d System Size %d GB", static_cast<int>(total_sectors),
                  static_cast<int>(s.gib));
    // The sizes are handed out before the signature is read, so they are set even when the check
    // then refuses.
    if (unit_sectors)
        *unit_sectors = s.unit_sectors;
    if (unit_count)
        *unit_count = s.unit_count;
    if (rounded_total)
        *rounded_total = s.rounded_total;

    // A failed read leaves whatever the buffer held before, which may well be
    // this very signature from an earlier drive: only a read sector counts.
    if (!ReadSector(use_driver, handle, drive_number, sector_buffer, kMzrSystemSector, 1)) {
        // Tells a drive too short to hold the signature sector apart from one whose read failed.
        if (total_sectors <= kMzrSystemSector)
            return refuse(format_text("the drive holds only %u sectors, so its sector %u, where an MZR drive keeps "
                                      "its signature, is missing: it is truncated or no MZR drive",
                                      total_sectors, kMzrSystemSector));
        return refuse(
            format_text("sector %u, where an MZR drive keeps its signature, could not be read", kMzrSystemSector));
    }
    const uint32_t magic = platform::load_le32(sector_buffer);
    if (magic != kMzrSystemMagic) {
        lvt_log().log(kTagSectorIo, 1, "ReadSector ---- Sector %d wrong magic number 0x%x",
                      static_cast<int>(kMzrSystemSector), magic);
        return refuse(format_text("not an MZR recorder drive: sector %u holds 0x%08x where an MZR drive has its "
                                  "signature 0x%08x",
                                  kMzrSystemSector, magic, kMzrSystemMagic));
    }
    // A drive of 1,000,000 sectors rounds down to 0 whole GiB, below one 65,536-sector unit, and
    // is refused here.
    if (s.rounded_total < s.unit_sectors) {
        // Below one unit the device sector would lie before sector 0.
        lvt_log().log(kTagSectorIo, 5, "ReadSector ---- drive of %u sectors too small for a system unit",
                      total_sectors);
        return refuse(
            format_text("the drive holds %u whole sectors (%llu bytes), less than one whole GiB; an MZR drive "
                        "keeps its device header in its last whole GiB, so this one is truncated",
                        total_sectors, static_cast<unsigned long long>(total_sectors) * kSectorBytes));
    }
    // Reads the first sector of the last unit below the rounded total, 974,651,392 for the drive
    // above; only its first word is logged.
    ReadSector(use_driver, handle, drive_number, sector_buffer, s.rounded_total - s.unit_sectors, 1);
    lvt_log().log(kTagSectorIo, 1, "ReadSector ---- device magic number = 0x%x", platform::load_le32(sector_buffer));
    return 1;
}

namespace {

// Opens the driver device and asks it for the drive's geometry. 1 with
// *handle and *geometry set; 0 after showing why, or silently when the
// geometry request has not completed.
int open_driver(uint32_t drive_number, std::unique_ptr<platform::Handle>* handle, platform::DiskGeometry* geometry,
                std::string* why)
{
    std::unique_ptr<platform::DriverDevice> device;
    // A nonzero result is the error code of the failed open.
    if (uint32_t error = platform::DriverDevice::open(&device)) {
        *why = "the driver device cannot be opened: " + code_text(error);
        show_error(format_text("CreateFile on driver (%d) failed! [Error code=%d]", static_cast<int>(drive_number),
                               static_cast<int>(error)) +
                   "\n" + *why);
        platform::set_last_error(error);
        return 0;
    }
    uint8_t input[4];
    // The driver takes the drive number as a little-endian 4-byte input.
    platform::store_le32(input, drive_number);
    uint8_t record[platform::kDiskGeometrySize] = {};
    uint32_t bytes = 0;
    bool ok;
    uint32_t error;
    {
        platform::Event done(false, false);
        platform::Overlapped overlapped(&done);
        // Its return value is not used; get_overlapped_result, asked straight away without
        // waiting, decides the outcome.
        device->io_control(platform::kIoctlQmtGeometry, input, sizeof input, record, sizeof record, nullptr,
                           &overlapped);
        ok = device->get_overlapped_result(&overlapped, &bytes, false);
        error = platform::get_last_error();
        // Leaving this scope cancels a request that is still running.
    }
    // A geometry request that has not yet completed fails without a message or a reason.
    if (!ok && error == platform::kErrorIoIncomplete)
        return 0;
    // A record shorter than a full geometry counts as a failure even without an error code; the
    // reason then says the driver gave none.
    if (!ok || bytes < platform::kDiskGeometrySize) {
        *why = "the size of drive " + std::to_string(drive_number) + " cannot be read" +
               (error ? ": " + code_text(error) : std::string(": the driver gave no geometry"));
        show_error(with_access_hint(
            format_text("DeviceIoControl() failed! [Error code=%d]", static_cast<int>(error)) + "\n" + *why, error));
        return 0;
    }
    platform::decode_geometry(record, sizeof record, geometry);
    *handle = std::move(device);
    return 1;
}

int open_plain(const char* name, std::unique_ptr<platform::Handle>* handle, platform::DiskGeometry* geometry,
               std::string* why)
{
    std::unique_ptr<platform::File> file;
    // The file is opened for reading only, whatever the later transfers ask for.
    if (int error = platform::File::open(name, platform::FileAccess::Read, &file)) {
        *why = code_text(static_cast<uint32_t>(error));
        show_error(with_access_hint(format_text("CreateFile(%s) failed! [Error code=%d]", name, error) + "\n" + name +
                                        ": " + *why,
                                    static_cast<uint32_t>(error)));
        platform::set_last_error(static_cast<uint32_t>(error));
        return 0;
    }
    // The size comes from the file's own geometry, the same form the driver returns.
    if (int error = file->geometry(geometry)) {
        *why = "its size cannot be read: " + code_text(static_cast<uint32_t>(error));
        show_error(format_text("DeviceIoControl() failed! [Error code=%d]", error) + "\n" + name + ": " + *why);
        return 0;
    }
    *handle = std::move(file);
    return 1;
}

}  // namespace

int open_drive_handle(bool use_driver, std::unique_ptr<platform::Handle>& handle, const char* name,
                      uint32_t drive_number, uint32_t check_kind, uint32_t* unit_sectors, uint32_t* unit_count,
                      uint32_t* rounded_total, uint32_t* total_sectors, uint8_t* sector_buffer, std::string* why)
{
    std::string reason;
    auto failed = [&] {
        if (why)
            *why = reason;
        return 0;
    };
    // Only these two checks read into the sector buffer, so only they need one.
    const bool needs_buffer = check_kind == kCheckMzrSystem || check_kind == kCheckZuzHeader;
    // The plain path opens by name; the driver path goes by drive number alone.
    if ((needs_buffer && !sector_buffer) || (!use_driver && !name)) {
        platform::set_last_error(EINVAL);
        reason = "no drive name or sector buffer";
        return failed();
    }
    std::unique_ptr<platform::Handle> opened;
    platform::DiskGeometry geometry;
    if (!(use_driver ? open_driver(drive_number, &opened, &geometry, &reason)
                     : open_plain(name, &opened, &geometry, &reason)))
        return failed();

    // The total is handed out even when the check below then fails.
    const uint32_t total = total_from_geometry(geometry);
    if (total_sectors)
        *total_sectors = total;
    int ok = 1;
    if (check_kind == kCheckMzrSystem)
        ok = check_system_size(use_driver, opened.get(), drive_number, sector_buffer, total, unit_sectors, unit_count,
                               rounded_total, &reason);
    else if (check_kind == kCheckZuzHeader)
        ReadSector(use_driver, opened.get(), drive_number, sector_buffer, 1, 1);  // the reader checks the magic
    // Only the signature check can fail here; opened is then released when the function returns.
    if (!ok) {
        const uint32_t error = platform::get_last_error();
        // An empty or missing name shows the drive number instead.
        const std::string shown = name && *name ? name : "drive " + std::to_string(drive_number);
        std::string text = format_text("Check hard drive failed! [Error code=%d]", static_cast<int>(error));
        if (!code_text(error).empty())
            text += " " + code_text(error);
        show_error(text + "\n" + shown + ": " + reason);
        return failed();
    }
    // The caller's handle is replaced only at this point, after every step has succeeded.
    handle = std::move(opened);
    return 1;
}
