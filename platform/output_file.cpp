#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/fs_util.h"

namespace platform {

namespace {

std::mutex hook_mutex;
FileFaultHook fault_hook;  // guarded by hook_mutex

// Makes the rename itself last; a folder that cannot be synced (some
// network file systems) costs nothing but that.
void sync_folder(const std::string& path)
{
    const std::string dir = dir_name(path);
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

FileFaultHook set_file_fault_hook(FileFaultHook hook)
{
    std::lock_guard lock(hook_mutex);
    return std::exchange(fault_hook, std::move(hook));
}

std::string system_reason(int error)
{
    char buf[256];
    // The GNU strerror_r returns the text, which need not be in buf.
    return strerror_r(error, buf, sizeof buf);
}

std::string write_error_text(const std::string& path, int error)
{
    struct stat st {};
    if (error == EINVAL && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return "cannot write " + path + ": it is a device or another special file, not a file to write into";
    std::string text = "cannot write " + path + ": " + system_reason(error);
    if (error == EACCES || error == EPERM || error == EROFS)
        text += " (choose a folder you may write to, or ask its owner for write access)";
    return text;
}

int OutputFile::fault(FileStep step, uint64_t offset, size_t bytes) const
{
    std::lock_guard lock(hook_mutex);
    return fault_hook ? fault_hook(step, path_, offset, bytes) : 0;
}

int OutputFile::create(const std::string& path, const char* suffix)
{
    discard();
    path_ = path;
    temp_.clear();
    size_ = 0;
    if (path.empty() || !suffix || !*suffix)
        return EINVAL;
    // Renaming a file onto a folder fails only at the end, after the whole
    // write; a folder is refused before anything is made. A device or pipe
    // would be replaced by the rename, so it is refused as well.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    temp_ = path + suffix;
    if (const int e = fault(FileStep::kCreate, 0, 0)) {
        temp_.clear();
        return e;
    }
    // A leftover of an earlier run goes first; the file is then made anew,
    // so that a link planted under the temporary name leads nowhere.
    ::unlink(temp_.c_str());
    fd_ = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        const int e = errno;
        temp_.clear();  // nothing was made, so nothing is to be removed
        return e;
    }
    return 0;
}

int OutputFile::write_at(uint64_t offset, const void* data, size_t size)
{
    if (fd_ < 0)
        return EBADF;
    if (!data && size)
        return EINVAL;
    if (const int e = fault(FileStep::kWrite, offset, size))
        return e;
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd_, p, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;
        p += n;
        size -= size_t(n);
        offset += uint64_t(n);
        if (offset > size_)
            size_ = offset;
    }
    return 0;
}

int OutputFile::write(const void* data, size_t size) { return write_at(size_, data, size); }

int OutputFile::write_pieces(const Piece* pieces, size_t count)
{
    constexpr size_t kMaxPieces = 8;
    if (fd_ < 0)
        return EBADF;
    if (!pieces || count > kMaxPieces)
        return EINVAL;
    iovec iov[kMaxPieces];
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        iov[i] = {const_cast<void*>(pieces[i].data), pieces[i].size};
        total += pieces[i].size;
    }
    if (const int e = fault(FileStep::kWrite, size_, total))
        return e;
    iovec* next = iov;
    size_t left = count;
    while (total > 0) {
        const ssize_t n = ::pwritev(fd_, next, int(left), off_t(size_));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;
        size_ += uint64_t(n);
        total -= size_t(n);
        // Past what was written: drop whole pieces, shorten the next.
        for (size_t done = size_t(n); done > 0 && left > 0;) {
            const size_t take = std::min(done, next->iov_len);
            next->iov_base = static_cast<uint8_t*>(next->iov_base) + take;
            next->iov_len -= take;
            done -= take;
            if (next->iov_len == 0) {
                ++next;
                --left;
            }
        }
    }
    return 0;
}

int OutputFile::read_at(uint64_t offset, void* data, size_t size) const
{
    if (fd_ < 0)
        return EBADF;
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::pread(fd_, p, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        p += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return 0;
}

int OutputFile::close()
{
    if (fd_ < 0)
        return temp_.empty() ? EBADF : 0;
    int e = fault(FileStep::kClose, size_, 0);
    // Some file systems report a full disk or a lost server only when the
    // data is flushed; a file is not whole before that has succeeded.
    // EINVAL: a file that cannot be synced (a pipe), nothing to wait for.
    if (!e && ::fsync(fd_) != 0 && errno != EINVAL)
        e = errno;
    const int closed = ::close(std::exchange(fd_, -1));
    if (!e && closed != 0 && errno != EINTR)
        e = errno;
    return e;
}

int OutputFile::commit()
{
    if (temp_.empty())
        return EBADF;
    int e = close();
    if (!e)
        e = fault(FileStep::kRename, size_, 0);
    if (!e && std::rename(temp_.c_str(), path_.c_str()) != 0)
        e = errno;
    if (e)
        ::unlink(temp_.c_str());
    else
        sync_folder(path_);
    temp_.clear();
    return e;
}

void OutputFile::discard()
{
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    temp_.clear();
}

int probe_output(const std::string& path)
{
    OutputFile file;
    return file.create(path);  // the destructor removes what was made
}

int write_whole_file(const std::string& path, const void* data, size_t size)
{
    OutputFile file;
    int e = file.create(path);
    if (!e)
        e = file.write(data, size);
    if (!e)
        e = file.commit();
    return e;
}

}  // namespace platform
