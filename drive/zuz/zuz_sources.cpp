/*
 * Gives the ZUZ reader two Io sources behind factory functions: DriveIo reads whole sectors of an
 * opened drive through ReadSector, and FileIo reads an archive file at byte offsets and reports
 * each successful read to the read trace. open_drive_source opens the drive with the ZUZ header
 * check and gives DriveIo only the raw handle pointer, while the caller's unique_ptr keeps it, so
 * that handle has to outlive the returned Io. open_file_source opens the file read-only and, on
 * failure, shows a message box before returning null.
 */
#include "drive/zuz/zuz_sources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "drive/sector_io.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/read_trace.h"

namespace zuz {

namespace {

// Reads whole sectors through ReadSector; the handle stays the reader's.
class DriveIo : public Io {
public:
    DriveIo(bool use_driver, platform::Handle* handle, uint8_t number, uint32_t sectors)
        : use_driver_(use_driver),
          handle_(handle),
          number_(number),
          sectors_(sectors)
    {
    }

    // Offsets and lengths must be whole sectors; a misaligned request, or a null buffer, reads
    // nothing and returns 0.
    size_t read(uint64_t off, uint8_t* buf, size_t len) override
    {
        if (!buf || off % kSectorBytes != 0 || len % kSectorBytes != 0)
            return 0;
        const uint64_t first = off / kSectorBytes;
        // A read that runs past the end of the drive (an image cut short)
        // gives the whole sectors before it.
        const uint64_t count = std::min<uint64_t>(len / kSectorBytes, first < sectors_ ? sectors_ - first : 0);
        // With sectors_ = 100, a read starting at sector 98 for 4 sectors gives count = min(4, 2)
        // = 2 and returns two sectors' bytes; a read starting at sector 100 or later gives count 0
        // and returns 0. The 0xFFFFFFFF cap keeps count within ReadSector's 32-bit count.
        if (count == 0 || count > 0xFFFFFFFFull)
            return 0;
        // A failed ReadSector returns 0, never a partial count.
        return ReadSector(use_driver_, handle_, number_, buf, static_cast<uint32_t>(first),
                          static_cast<uint32_t>(count))
                   ? static_cast<size_t>(count * kSectorBytes)
                   : 0;
    }
    uint64_t size() const override { return static_cast<uint64_t>(sectors_) * kSectorBytes; }

private:
    const bool use_driver_;
    platform::Handle* const handle_;
    const uint8_t number_;
    const uint32_t sectors_;
};

class FileIo : public Io {
public:
    explicit FileIo(std::unique_ptr<platform::File> file)
        : file_(std::move(file))
    {
        // If the size query fails, size_ stays 0.
        uint64_t bytes = 0;
        if (file_->size(&bytes) == 0)
            size_ = bytes;
    }

    size_t read(uint64_t off, uint8_t* buf, size_t len) override
    {
        size_t done = 0;
        // A nonzero status returns 0, whatever done holds.
        if (!buf || file_->read_at(off, buf, len, &done) != 0)
            return 0;
        // Traces the bytes actually read, which may be fewer than len.
        platform::report_read(off, done);
        return done;
    }
    uint64_t size() const override { return size_; }

private:
    std::unique_ptr<platform::File> file_;
    uint64_t size_ = 0;
};

}  // namespace

// *sectors is written only when the drive opens; on failure the handle and *sectors are left to
// open_drive_handle.
std::unique_ptr<Io> open_drive_source(bool use_driver, std::unique_ptr<platform::Handle>& handle, const char* name,
                                      uint8_t number, uint32_t* sectors, std::string* why)
{
    uint8_t sector[kSectorBytes] = {};
    uint32_t total = 0;
    if (!open_drive_handle(use_driver, handle, name, number, kCheckZuzHeader, nullptr, nullptr, nullptr, &total, sector,
                           why))
        return nullptr;
    *sectors = total;
    return std::make_unique<DriveIo>(use_driver, handle.get(), number, total);
}

std::unique_ptr<Io> open_file_source(const char* path, std::string* why)
{
    std::unique_ptr<platform::File> file;
    const int error = platform::File::open(path, platform::FileAccess::Read, &file);
    if (error != 0) {
        char text[1200];
        std::snprintf(text, sizeof text, "Cannot open file %s [Error code=%d]", path, error);
        const std::string reason = std::strerror(error);
        if (why)
            *why = reason;
        // The hint line is appended only when access_hint gives a non-empty text.
        const std::string hint = platform::access_hint(error);
        platform::message_box(std::string(text) + "\n" + path + ": " + reason + (hint.empty() ? "" : "\n" + hint),
                              "Error", 0);
        return nullptr;
    }
    return std::make_unique<FileIo>(std::move(file));
}

}  // namespace zuz
