/*
 * Wraps a POSIX descriptor as a File: open maps the access mode to flags, read_at and write_at
 * loop pread and pwrite until the whole range moves, retrying on EINTR, and the queries run fstat
 * on the descriptor. size asks the kernel for a block device's byte count, is_removable looks the
 * device's major:minor up in sysfs, and geometry combines both into whole sectors.
 */
#include "platform/file.h"

#include "platform/fs_util.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

int File::open(const std::string& path, FileAccess access, std::unique_ptr<File>* out)
{
    if (!out || path.empty())
        return EINVAL;
    int flags = O_CLOEXEC;
    switch (access) {
    case FileAccess::Read:
        flags |= O_RDONLY;
        break;
    case FileAccess::ReadWrite:
        flags |= O_RDWR;
        break;
    case FileAccess::Create:
        // Create empties an existing file; the 0644 mode passed below applies only when the file
        // is newly made.
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno;
    struct stat st {};
    // A directory can be opened read-only, so it is rejected here; st starts zeroed, so a failed
    // fstat reads as no directory and reports errno, which is taken before close can change it.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return err;
    }
    out->reset(new File(fd, path, access));
    return 0;
}

File::~File() { ::close(fd_); }

int File::read_at(uint64_t offset, void* buf, size_t len, size_t* done)
{
    size_t got = 0;
    int err = 0;
    if (!buf && len)
        err = EINVAL;
    else if (offset > static_cast<uint64_t>(LLONG_MAX) - len)
        err = EINVAL;
    while (!err && got < len) {
        // Each pass continues where the last short read stopped, at offset + got.
        ssize_t n = ::pread(fd_, static_cast<uint8_t*>(buf) + got, len - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            err = errno;
        // A zero return is end of file: the loop stops with no error and got below len.
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    if (done)
        *done = got;
    return err;
}

int File::write_at(uint64_t offset, const void* buf, size_t len, size_t* done)
{
    size_t put = 0;
    int err = 0;
    if (!buf && len)
        err = EINVAL;
    else if (offset > static_cast<uint64_t>(LLONG_MAX) - len)
        err = EINVAL;
    while (!err && put < len) {
        ssize_t n = ::pwrite(fd_, static_cast<const uint8_t*>(buf) + put, len - put, static_cast<off_t>(offset + put));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            err = errno;
        if (n == 0)
            err = EIO;  // a device that accepts nothing would loop forever
        if (n <= 0)
            break;
        put += static_cast<size_t>(n);
    }
    if (done)
        *done = put;
    return err;
}

int File::size(uint64_t* bytes) const
{
    if (!bytes)
        return EINVAL;
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return errno;
    // For a block device fstat gives no usable size, so the kernel is asked for its byte count
    // instead.
    if (S_ISBLK(st.st_mode)) {
        uint64_t n = 0;
        if (::ioctl(fd_, BLKGETSIZE64, &n) != 0)
            return errno;
        *bytes = n;
        return 0;
    }
    *bytes = static_cast<uint64_t>(st.st_size);
    return 0;
}

bool File::is_block_device() const
{
    struct stat st {};
    return ::fstat(fd_, &st) == 0 && S_ISBLK(st.st_mode);
}

bool File::is_removable() const
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISBLK(st.st_mode))
        return false;
    return sysfs_removable("/sys", major(st.st_rdev), minor(st.st_rdev));
}

int File::geometry(DiskGeometry* out) const
{
    if (!out)
        return EINVAL;
    uint64_t bytes = 0;
    if (int err = size(&bytes))
        return err;
    *out = geometry_for_sectors(bytes / kSectorSize, is_removable());
    return 0;
}

std::string access_hint(int error)
{
    if (error != EACCES && error != EPERM)
        return "";
    return "Permission denied: run as root, or add your user to the \"disk\" group "
           "(sudo usermod -aG disk $USER) and log in again.";
}

bool sysfs_removable(const std::string& sys_root, unsigned major, unsigned minor)
{
    std::string dev = sys_root + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    std::string text;
    // A partition's folder has a "partition" file and sits inside its disk's folder.
    if (::access((dev + "/partition").c_str(), F_OK) == 0)
        dev += "/..";
    if (!read_text_file(dev + "/removable", &text))
        return false;
    // The kernel writes "1" for a removable disk, so "1\n" gives true; a missing or unreadable
    // file above counts as fixed.
    return !text.empty() && text[0] == '1';
}

}  // namespace platform
