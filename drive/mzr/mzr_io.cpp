/*
 * Supplies the two Disk back ends that mzr_io.h declares. FileDisk owns a descriptor and moves
 * whole sectors with pread and pwrite. SectorDisk passes each call to ReadSector or WriteSector on
 * a handle it never closes. Callers get either one from the two factory functions at the end, as a
 * unique_ptr<Disk>, and address both in 512-byte sectors.
 */
#include "drive/mzr/mzr_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "drive/mzr/mzr_layout.h"
#include "drive/sector_io.h"
#include "platform/file.h"

namespace mzr {
namespace {

class FileDisk : public Disk {
public:
    explicit FileDisk(int fd)
        : fd_(fd)
    {
    }
    // FileDisk owns the descriptor from construction on and closes it here; open_file_disk hands
    // over a freshly opened one.
    ~FileDisk() override { ::close(fd_); }

    bool read(uint8_t* buf, uint32_t sector, uint32_t count) override { return transfer(buf, sector, count, false); }
    bool write(const uint8_t* buf, uint32_t sector, uint32_t count) override
    {
        // The cast only lets one loop serve both directions; with out set, transfer passes buf to
        // pwrite and never stores into it.
        return transfer(const_cast<uint8_t*>(buf), sector, count, true);
    }
    uint64_t sectors() const override
    {
        struct stat st {};
        // Anything but a regular file, such as a device node, reports kUnknownSectors. A trailing
        // partial sector is dropped by the division.
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
            return kUnknownSectors;
        return static_cast<uint64_t>(st.st_size) / kSectorBytes;
    }

private:
    bool transfer(uint8_t* buf, uint32_t sector, uint32_t count, bool out)
    {
        if (!buf)
            return false;
        size_t len = static_cast<size_t>(count) * kSectorBytes;
        // sector is widened to off_t before the multiply, so the byte offset is not computed in 32
        // bits.
        off_t at = static_cast<off_t>(sector) * kSectorBytes;
        size_t done = 0;
        // A short transfer continues from where it stopped and EINTR retries. A zero return, such
        // as end of file on a read, or any other error fails the whole call and may leave the
        // buffer partly filled.
        while (done < len) {
            ssize_t n = out ? ::pwrite(fd_, buf + done, len - done, at + static_cast<off_t>(done))
                            : ::pread(fd_, buf + done, len - done, at + static_cast<off_t>(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    int fd_;
};

class SectorDisk : public Disk {
public:
    SectorDisk(platform::Handle* h, bool use_driver, uint32_t number)
        : handle_(h),
          use_driver_(use_driver),
          number_(number)
    {
    }
    bool read(uint8_t* buf, uint32_t sector, uint32_t count) override
    {
        return handle_ && ReadSector(use_driver_, handle_, number_, buf, sector, count) != 0;
    }
    bool write(const uint8_t* buf, uint32_t sector, uint32_t count) override
    {
        return handle_ && WriteSector(use_driver_, handle_, number_, buf, sector, count) != 0;
    }
    uint64_t sectors() const override
    {
        // A size is known only for a plain handle that is a platform::File. The driver path, or a
        // handle of another kind, reports kUnknownSectors.
        auto* file = use_driver_ ? nullptr : dynamic_cast<platform::File*>(handle_);
        uint64_t bytes = 0;
        if (!file || file->size(&bytes) != 0)
            return kUnknownSectors;
        return bytes / kSectorBytes;
    }

private:
    platform::Handle* handle_;
    bool use_driver_;
    uint32_t number_;
};

}  // namespace

std::unique_ptr<Disk> sector_disk(platform::Handle* handle, bool use_driver, uint32_t drive_number)
{
    return std::make_unique<SectorDisk>(handle, use_driver, drive_number);
}

std::unique_ptr<Disk> open_file_disk(const std::string& path, bool writable, int* err)
{
    // errno is stored only when err is non-null, and O_CLOEXEC keeps the descriptor out of child
    // processes.
    int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        if (err)
            *err = errno;
        return nullptr;
    }
    return std::make_unique<FileDisk>(fd);
}

}  // namespace mzr
