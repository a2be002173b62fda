// The driver device "\\.\QmtDrv": whole-sector access to numbered drives
// (drive_map.h says which disk or image file a number stands for) through
// three control codes, completed through an overlapped record.
//
//   0x0022E008  in: u32 drive number      out: 24-byte geometry record
//   0x0022E00C  in: 16-byte request       out: sector_count * 512 bytes read
//   0x0022E010  in: 16-byte request       "out": the sector_count * 512 bytes to write
//
// The geometry request completes at once (true). Reads and writes run on the
// device's worker thread: io_control answers false with last error
// kErrorIoPending, and the overlapped record and its event tell when they
// are done. Any thread may issue requests at the same time; the worker runs
// them in order. The worker is joined when the device is destroyed.
//
// The device moves data through its own buffers, so once a request has been
// cancelled (cancel_io, or destroying its Overlapped) neither the caller's
// buffer nor the record nor its event is touched again, even when a slow
// disk answers later.
//
// Drives are opened read-only; the first write request to a drive reopens it
// for writing (only formatting writes). A drive number may stand for a block
// device, a raw image, a split raw image or an EnCase image (disk_image.h);
// the last two never take a write.
#pragma once

#include "platform/disk_image.h"
#include "platform/drive_map.h"
#include "platform/handle.h"
#include "platform/sync.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

inline constexpr const char* kQmtDevicePath = "\\\\.\\QmtDrv";
inline constexpr uint32_t kIoctlQmtGeometry = 0x0022E008;
inline constexpr uint32_t kIoctlQmtRead = 0x0022E00C;
inline constexpr uint32_t kIoctlQmtWrite = 0x0022E010;
inline constexpr size_t kQmtRequestSize = 16;

// The request record, little-endian u32 fields in this order.
struct QmtRequest {
    uint32_t drive_number = 0;
    uint32_t offset_high = 0;  // byte offset >> 32
    uint32_t offset_low = 0;   // byte offset & 0xFFFFFFFF
    uint32_t sector_count = 0;
};
void encode_qmt_request(const QmtRequest& r, uint8_t* out);
bool decode_qmt_request(const uint8_t* buf, size_t size, QmtRequest* r);

class DriverDevice;

// One request's completion record. The caller owns it and its event; both
// must stay alive while the request runs. Destroying a record whose request
// still runs cancels that request first.
class Overlapped {
public:
    explicit Overlapped(Event* event = nullptr)
        : event(event)
    {
    }
    ~Overlapped();
    Overlapped(const Overlapped&) = delete;
    Overlapped& operator=(const Overlapped&) = delete;

    // Reset when a request is issued, set when it completes or is cancelled.
    Event* event;

private:
    friend class DriverDevice;
    std::atomic<DriverDevice*> device_{nullptr};  // set while a request is in flight
    uint32_t status_ = 0;                         // guarded by the device's mutex
    uint32_t bytes_ = 0;                          // guarded by the device's mutex
};

// The test seam: a hook sees every call and may make it fail or slow.
struct DriverCall {
    uint32_t code;  // a control code, or 0 for opening the device
    uint32_t drive_number;
    uint64_t offset;
    uint32_t sector_count;
};
struct DriverFault {
    uint32_t fail_now = 0;  // non-zero: the call fails at once with this error
    uint32_t delay_ms = 0;  // completion is held back this long (kInfinite: until cancelled)
    uint32_t error = 0;     // non-zero: after the delay, complete with this error instead of doing I/O
};
using DriverHook = std::function<DriverFault(const DriverCall&)>;
// Installs hook for every device (empty: no faults); returns the previous one.
DriverHook set_driver_hook(DriverHook hook);

// A drive has whole sectors only. An image cut inside its last sector still
// counts that sector, and its missing bytes read as zeros; this says how
// many bytes are missing from the image attached as drive `number` (0 when
// it ends on a sector boundary, or is no such drive), so that a reader can
// say the drive is truncated.
uint32_t cut_sector_bytes(uint32_t number);

class DriverDevice : public Handle {
public:
    // Opens the device; 0 and *out set, or an error. The drive numbering is
    // fixed when the device is opened.
    static uint32_t open(std::unique_ptr<DriverDevice>* out);
    ~DriverDevice() override;

    // With an overlapped record: true when the request completed at once,
    // else false with last error kErrorIoPending (accepted) or the error.
    // Without one the call waits for the result. bytes_returned (may be
    // null) is set only for a request that completed at once.
    bool io_control(uint32_t code, const void* in, uint32_t in_size, void* out, uint32_t out_size,
                    uint32_t* bytes_returned, Overlapped* overlapped);
    // The result of the record's last request: true with bytes set, or false
    // with last error kErrorIoIncomplete (still running, when not waiting) or
    // the request's error.
    bool get_overlapped_result(Overlapped* overlapped, uint32_t* bytes, bool wait);
    // Cancels the requests the calling thread issued on this device; they
    // complete with kErrorOperationAborted before this returns.
    bool cancel_io();

    const std::vector<DriveEntry>& drives() const { return drives_; }

private:
    struct Request;
    friend class Overlapped;

    DriverDevice() = default;
    bool fail_now(Overlapped* overlapped, uint32_t error);
    bool geometry_now(uint32_t drive, void* out, uint32_t* bytes_returned, Overlapped* overlapped);
    bool enqueue(std::unique_ptr<Request> request);
    uint32_t worker_loop();
    uint32_t perform(Request& request, uint32_t* bytes);
    DiskImage* drive_image(uint32_t drive, bool write, uint32_t* error);
    const std::string* path_of(uint32_t drive) const;
    // What the disk list says; an image file or a mapped drive is fixed.
    bool removable_of(uint32_t drive) const;
    // Cancels the request of a record that is being destroyed.
    void cancel_record(Overlapped* overlapped);
    // The two below are called with mutex_ held.
    void complete(Request& request, uint32_t status, uint32_t bytes);
    void cancel_where(const std::function<bool(const Request&)>& match);

    std::vector<DriveEntry> drives_;  // fixed at open
    std::mutex mutex_;
    std::condition_variable wake_;                           // worker: new request, cancel, close
    std::condition_variable done_;                           // a request completed
    std::deque<std::unique_ptr<Request>> queue_;             // guarded by mutex_
    Request* current_ = nullptr;                             // guarded by mutex_: the request the worker runs
    bool closing_ = false;                                   // guarded by mutex_
    std::map<uint32_t, std::unique_ptr<DiskImage>> images_;  // worker thread only
    Thread worker_;
};

}  // namespace platform
