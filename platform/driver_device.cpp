/*
 * Runs drive requests for callers in the style of overlapped device I/O. io_control checks each
 * request, asks the optional test hook for a fault, then either answers a plain geometry query at
 * once or queues the request for one worker thread and returns false with kErrorIoPending. The
 * worker reads and writes images it opens and caches per drive, copies results into the caller's
 * buffer and completes the Overlapped record that get_overlapped_result waits on. mutex_ guards
 * the queue, the running request, the closing flag and each record's status; a cancel completes
 * requests at once and the worker drops results it was computing.
 */
#include "platform/driver_device.h"

#include "platform/byte_order.h"
#include "platform/last_error.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

namespace platform {

namespace {

std::mutex g_hook_mutex;
DriverHook g_hook;  // guarded by g_hook_mutex

// The hook is copied under the lock and called outside it, so a hook may call set_driver_hook
// without deadlocking and a replacement does not disturb a call already running.
DriverFault ask_hook(const DriverCall& call)
{
    DriverHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hook_mutex);
        hook = g_hook;
    }
    return hook ? hook(call) : DriverFault{};
}

// The geometry of an image, its cut last sector (if any) counted.
int whole_sector_geometry(const DiskImage& image, DiskGeometry* g)
{
    if (int err = image.geometry(g))
        return err;
    uint64_t bytes = 0;
    if (image.size(&bytes) == 0 && bytes % kSectorSize != 0)
        *g = geometry_for_sectors(bytes / kSectorSize + 1, g->media_type == kMediaRemovable);
    return 0;
}

// A read that ends inside the cut last sector of an image: the bytes past
// the image's end are zeros. True when the read is whole now.
bool fill_cut_sector(const DiskImage& image, uint64_t offset, uint8_t* data, size_t size, size_t* done)
{
    // Pads only when the read stopped exactly at the image's end, the size is not a sector
    // multiple and the request ends inside the padded last sector. For a 1000-byte image, a
    // 512-byte read at 512 stops after 488 bytes; 1024 is within 2 sectors, so 24 zeros follow.
    // The same read at 1024 stops at 1024, not 1000, and stays short.
    uint64_t bytes = 0;
    if (image.size(&bytes) != 0 || bytes % kSectorSize == 0 || offset + *done != bytes ||
        offset + size > (bytes / kSectorSize + 1) * kSectorSize)
        return false;
    std::memset(data + *done, 0, size - *done);
    *done = size;
    return true;
}

}  // namespace

uint32_t cut_sector_bytes(uint32_t number)
{
    // The image's size, not its file's: a split or EnCase image's first
    // file is one piece of it.
    std::string path;
    std::unique_ptr<DiskImage> image;
    uint64_t bytes = 0;
    if (!drive_path(number, &path) || open_disk_image(path, false, &image) != 0 || image->size(&bytes) != 0)
        return 0;
    // A 1000-byte image has 488 bytes in its last sector, so 24 are missing; 0 also when the drive
    // is unknown or cannot be opened or sized.
    return bytes % kSectorSize == 0 ? 0 : static_cast<uint32_t>(kSectorSize - bytes % kSectorSize);
}

struct DriverDevice::Request {
    uint32_t code = 0;
    // Lets cancel_io cancel only the calling thread's requests.
    std::thread::id issuer;
    QmtRequest record;
    DriverFault fault;
    std::unique_ptr<uint8_t[]> data;  // the device's own copy of the transfer
    size_t size = 0;
    void* out = nullptr;  // caller's buffer, written only on completion
    Overlapped* overlapped = nullptr;
    bool cancelled = false;  // guarded by mutex_
};

// Four little-endian u32 values at offsets 0, 4, 8 and 12: drive, high and low halves of the byte
// offset, sector count.
void encode_qmt_request(const QmtRequest& r, uint8_t* out)
{
    store_le32(out, r.drive_number);
    store_le32(out + 4, r.offset_high);
    store_le32(out + 8, r.offset_low);
    store_le32(out + 12, r.sector_count);
}

bool decode_qmt_request(const uint8_t* buf, size_t size, QmtRequest* r)
{
    if (!buf || !r || size < kQmtRequestSize)
        return false;
    r->drive_number = load_le32(buf);
    r->offset_high = load_le32(buf + 4);
    r->offset_low = load_le32(buf + 8);
    r->sector_count = load_le32(buf + 12);
    return true;
}

Overlapped::~Overlapped()
{
    // A record destroyed while queued or running is cancelled first, so its completion happens
    // before the memory goes.
    if (DriverDevice* device = device_.load())
        device->cancel_record(this);
}

DriverHook set_driver_hook(DriverHook hook)
{
    // Returns the hook it replaced so a caller can put it back.
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    DriverHook previous = std::move(g_hook);
    g_hook = std::move(hook);
    return previous;
}

uint32_t DriverDevice::open(std::unique_ptr<DriverDevice>* out)
{
    if (!out)
        return EINVAL;
    // The hook sees the open as an all-zero call, so an injected fault can make opening fail.
    if (uint32_t err = ask_hook(DriverCall{0, 0, 0, 0}).fail_now)
        return err;
    std::unique_ptr<DriverDevice> device(new (std::nothrow) DriverDevice);
    if (!device)
        return ENOMEM;
    // The drive list is taken once; map or disk changes after this are not seen by this device.
    device->drives_ = list_drives();
    DriverDevice* self = device.get();
    if (!device->worker_.start([self] { return self->worker_loop(); }))
        return EAGAIN;
    *out = std::move(device);
    return 0;
}

DriverDevice::~DriverDevice()
{
    {
        // Every queued request and the running one complete as aborted; closing_ stops enqueue
        // adding more and lets the worker return before join.
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        cancel_where([](const Request&) { return true; });
    }
    wake_.notify_all();
    worker_.join();
}

bool DriverDevice::fail_now(Overlapped* overlapped, uint32_t error)
{
    {
        // The record carries the failure too, so a caller that asks for the
        // overlapped result instead of testing the return value sees it.
        std::lock_guard<std::mutex> lock(mutex_);
        overlapped->status_ = error;
        overlapped->bytes_ = 0;
    }
    set_last_error(error);
    return false;
}

const std::string* DriverDevice::path_of(uint32_t drive) const
{
    for (const DriveEntry& d : drives_)
        if (d.number == drive)
            return &d.path;
    return nullptr;
}

bool DriverDevice::removable_of(uint32_t drive) const
{
    for (const DriveEntry& d : drives_)
        if (d.number == drive)
            return d.removable;
    return false;
}

bool DriverDevice::geometry_now(uint32_t drive, void* out, uint32_t* bytes_returned, Overlapped* overlapped)
{
    // Answers on the caller's thread from a freshly opened image, not the worker's cache, and sets
    // record, event and last error as a completed request would.
    const std::string* path = path_of(drive);
    if (!path)
        return fail_now(overlapped, ENODEV);
    std::unique_ptr<DiskImage> image;
    DiskGeometry g;
    if (int err = open_disk_image(*path, false, &image))
        return fail_now(overlapped, static_cast<uint32_t>(err));
    if (int err = whole_sector_geometry(*image, &g))
        return fail_now(overlapped, static_cast<uint32_t>(err));
    // The drive list's removable flag overrides what the image reports.
    if (removable_of(drive))
        g.media_type = kMediaRemovable;
    encode_geometry(g, static_cast<uint8_t*>(out));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        overlapped->status_ = 0;
        overlapped->bytes_ = kDiskGeometrySize;
    }
    if (overlapped->event)
        overlapped->event->set();
    if (bytes_returned)
        *bytes_returned = kDiskGeometrySize;
    set_last_error(0);
    return true;
}

bool DriverDevice::io_control(uint32_t code, const void* in, uint32_t in_size, void* out, uint32_t out_size,
                              uint32_t* bytes_returned, Overlapped* overlapped)
{
    // With no record the call becomes synchronous: a local event and record are used and a pending
    // request is waited for, so the local record outlives it.
    if (!overlapped) {
        Event done(true, false);
        Overlapped local(&done);
        if (io_control(code, in, in_size, out, out_size, bytes_returned, &local))
            return true;
        if (get_last_error() != kErrorIoPending)
            return false;
        bool ok = get_overlapped_result(&local, bytes_returned, true);
        return ok;
    }
    // A non-null device_ means this record is still in flight.
    if (overlapped->device_.load()) {
        set_last_error(EBUSY);  // one request per record at a time
        return false;
    }
    const auto* input = static_cast<const uint8_t*>(in);
    auto request = std::make_unique<Request>();
    request->code = code;
    request->issuer = std::this_thread::get_id();
    request->out = out;
    request->overlapped = overlapped;
    uint64_t offset = 0;
    if (code == kIoctlQmtGeometry) {
        if (!input || in_size < 4 || !out || out_size < kDiskGeometrySize)
            return fail_now(overlapped, EINVAL);
        // The input is just the 4-byte drive number; out must hold the 24-byte geometry record.
        request->record.drive_number = load_le32(input);
        request->size = kDiskGeometrySize;
    } else if (code == kIoctlQmtRead || code == kIoctlQmtWrite) {
        if (!decode_qmt_request(input, in_size, &request->record))
            return fail_now(overlapped, EINVAL);
        const QmtRequest& r = request->record;
        // offset_high 1 and offset_low 0 give byte 4 GiB; the 64-bit product keeps 0xFFFFFFFF
        // sectors from wrapping before the out_size check.
        offset = (static_cast<uint64_t>(r.offset_high) << 32) | r.offset_low;
        request->size = static_cast<uint64_t>(r.sector_count) * kSectorSize;
        // The record's count must not take the transfer past the caller's buffer.
        if ((request->size && !out) || request->size > out_size)
            return fail_now(overlapped, EINVAL);
    } else {
        return fail_now(overlapped, ENOTTY);
    }
    request->fault = ask_hook(DriverCall{code, request->record.drive_number, offset, request->record.sector_count});
    if (request->fault.fail_now)
        return fail_now(overlapped, request->fault.fail_now);
    if (!path_of(request->record.drive_number))
        return fail_now(overlapped, ENODEV);
    // A geometry query with no delay or injected error skips the worker; with one it is queued so
    // the fault applies.
    if (code == kIoctlQmtGeometry && !request->fault.delay_ms && !request->fault.error)
        return geometry_now(request->record.drive_number, out, bytes_returned, overlapped);

    // A zero-sector request still gets a one-byte buffer.
    request->data.reset(new (std::nothrow) uint8_t[request->size ? request->size : 1]);
    if (!request->data)
        return fail_now(overlapped, ENOMEM);
    // For a write, out is the data source and is copied now; the caller's buffer is not read
    // again.
    if (code == kIoctlQmtWrite)
        std::memcpy(request->data.get(), out, request->size);
    if (!enqueue(std::move(request)))
        return fail_now(overlapped, kErrorOperationAborted);
    set_last_error(kErrorIoPending);
    return false;
}

bool DriverDevice::enqueue(std::unique_ptr<Request> request)
{
    Overlapped* overlapped = request->overlapped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closing_)
            return false;
        // The record is reset and marked in flight before the worker can take the request, so
        // get_overlapped_result waits instead of reading an old status.
        if (overlapped->event)
            overlapped->event->reset();
        overlapped->status_ = kErrorIoPending;
        overlapped->bytes_ = 0;
        overlapped->device_.store(this);
        queue_.push_back(std::move(request));
    }
    wake_.notify_all();
    return true;
}

bool DriverDevice::get_overlapped_result(Overlapped* overlapped, uint32_t* bytes, bool wait)
{
    if (!overlapped) {
        set_last_error(EINVAL);
        return false;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    auto in_flight = [&] { return overlapped->device_.load() == this; };
    if (in_flight()) {
        if (!wait) {
            lock.unlock();
            set_last_error(kErrorIoIncomplete);
            return false;
        }
        done_.wait(lock, [&] { return !in_flight(); });
    }
    // The record's status becomes the last error, and only status 0 counts as success.
    uint32_t status = overlapped->status_;
    if (bytes)
        *bytes = overlapped->bytes_;
    lock.unlock();
    set_last_error(status);
    return status == 0;
}

bool DriverDevice::cancel_io()
{
    const std::thread::id me = std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only requests this thread issued; other threads' requests go on. Returns true whether or
        // not any matched.
        cancel_where([me](const Request& r) { return r.issuer == me; });
    }
    wake_.notify_all();
    return true;
}

void DriverDevice::cancel_record(Overlapped* overlapped)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancel_where([overlapped](const Request& r) { return r.overlapped == overlapped; });
    }
    wake_.notify_all();
}

// Every caller holds mutex_. Queued matches complete and leave the queue; the running match
// completes once, its cancelled mark keeping a later cancel from completing it again.
void DriverDevice::cancel_where(const std::function<bool(const Request&)>& match)
{
    for (auto it = queue_.begin(); it != queue_.end();) {
        if (match(**it)) {
            complete(**it, kErrorOperationAborted, 0);
            it = queue_.erase(it);
        } else {
            ++it;
        }
    }
    // The worker owns the running request and drops its result once it
    // sees the mark; the caller's side is finished here.
    if (current_ && !current_->cancelled && match(*current_)) {
        current_->cancelled = true;
        complete(*current_, kErrorOperationAborted, 0);
    }
}

void DriverDevice::complete(Request& request, uint32_t status, uint32_t bytes)
{
    // Every call here holds mutex_. Clearing device_ frees the record for a new request and ends
    // waits in get_overlapped_result.
    Overlapped* overlapped = request.overlapped;
    overlapped->status_ = status;
    overlapped->bytes_ = bytes;
    overlapped->device_.store(nullptr);
    if (overlapped->event)
        overlapped->event->set();
    done_.notify_all();
}

uint32_t DriverDevice::worker_loop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return closing_ || !queue_.empty(); });
        if (queue_.empty())
            return 0;  // closing, nothing left
        std::unique_ptr<Request> request = std::move(queue_.front());
        queue_.pop_front();
        current_ = request.get();
        // An injected delay waits with the cancelled mark as predicate, so a cancel ends it early;
        // kInfinite waits until cancelled.
        const uint32_t delay = request->fault.delay_ms;
        auto stop = [&] { return request->cancelled; };
        if (delay == kInfinite)
            wake_.wait(lock, stop);
        else if (delay)
            wake_.wait_for(lock, std::chrono::milliseconds(delay), stop);
        // An injected error completes the request without touching the image.
        uint32_t status = request->fault.error;
        uint32_t bytes = 0;
        if (!request->cancelled && !status) {
            // The lock is dropped for the I/O so callers can submit and cancel meanwhile.
            lock.unlock();
            status = perform(*request, &bytes);
            lock.lock();
        }
        current_ = nullptr;
        // cancel_where already completed this request; its data is dropped and out is not written.
        if (request->cancelled)
            continue;
        // Reads and geometry copy into out; a write's out was its source.
        if (request->code != kIoctlQmtWrite && bytes)
            std::memcpy(request->out, request->data.get(), bytes);
        complete(*request, status, bytes);
    }
}

DiskImage* DriverDevice::drive_image(uint32_t drive, bool write, uint32_t* error)
{
    // Images are cached per drive. A cached image serves reads and, when writable, writes; a write
    // to a drive cached read-only opens it for writing and replaces the entry.
    auto it = images_.find(drive);
    if (it != images_.end() && (!write || it->second->writable()))
        return it->second.get();
    const std::string* path = path_of(drive);
    if (!path) {
        *error = ENODEV;
        return nullptr;
    }
    std::unique_ptr<DiskImage> image;
    if (int err = open_disk_image(*path, write, &image)) {
        *error = static_cast<uint32_t>(err);
        return nullptr;
    }
    DiskImage* raw = image.get();
    images_[drive] = std::move(image);
    return raw;
}

// Runs on the worker without the lock; touches only the request's own buffer.
uint32_t DriverDevice::perform(Request& request, uint32_t* bytes)
{
    const bool write = request.code == kIoctlQmtWrite;
    uint32_t error = 0;
    DiskImage* file = drive_image(request.record.drive_number, write, &error);
    if (!file)
        return error;
    if (request.code == kIoctlQmtGeometry) {
        DiskGeometry g;
        if (int err = whole_sector_geometry(*file, &g))
            return static_cast<uint32_t>(err);
        if (removable_of(request.record.drive_number))
            g.media_type = kMediaRemovable;
        encode_geometry(g, request.data.get());
        *bytes = kDiskGeometrySize;
        return 0;
    }
    const uint64_t offset = (static_cast<uint64_t>(request.record.offset_high) << 32) | request.record.offset_low;
    size_t done = 0;
    int err = write ? file->write_at(offset, request.data.get(), request.size, &done)
                    : file->read_at(offset, request.data.get(), request.size, &done);
    // A short read is padded only when it stopped inside the image's cut last sector.
    if (!write && !err && done < request.size)
        fill_cut_sector(*file, offset, request.data.get(), request.size, &done);
    *bytes = static_cast<uint32_t>(done);
    if (err)
        return static_cast<uint32_t>(err);
    // Sectors past the end of the drive do not exist: a short transfer is an
    // error, never a success with part of the buffer left stale.
    return done == request.size ? 0 : EIO;
}

}  // namespace platform
