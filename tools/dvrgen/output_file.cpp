/*
 * Wraps a POSIX file descriptor with whole-buffer positional reads and writes. write_whole fills a
 * temporary path beside the target and renames it over the target, so the target is replaced only
 * after the write callback returns 0. If the callback fails or the rename fails, the temporary
 * file is removed.
 */
#include "tools/dvrgen/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace dvrgen {

OutputFile::~OutputFile() { close(); }

int OutputFile::create(const std::string& path)
{
    close();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd_ < 0 ? -1 : 0;
}

int OutputFile::open_read(const std::string& path)
{
    close();
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd_ < 0 ? -1 : 0;
}

int OutputFile::write_at(uint64_t offset, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    // pwrite and pread may transfer less than asked, so the loop continues from where it stopped;
    // a zero or negative count ends with -1.
    while (size > 0) {
        ssize_t n = ::pwrite(fd_, p, size, off_t(offset));
        if (n <= 0)
            return -1;
        p += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return 0;
}

int OutputFile::read_at(uint64_t offset, void* data, size_t size)
{
    char* p = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = ::pread(fd_, p, size, off_t(offset));
        if (n <= 0)
            return -1;
        p += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return 0;
}

int OutputFile::set_size(uint64_t size) { return ::ftruncate(fd_, off_t(size)) == 0 ? 0 : -1; }

int OutputFile::close()
{
    int rc = 0;
    if (fd_ >= 0)
        rc = ::close(fd_) == 0 ? 0 : -1;
    // The descriptor is forgotten even when close fails, so a second close does nothing.
    fd_ = -1;
    return rc;
}

std::string temp_path_beside(const std::string& path)
{
    static std::atomic<unsigned> counter{0};
    // The process id and a per-process counter keep temporary names apart between processes and
    // between calls.
    return path + ".part-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

int publish_file(const std::string& temp, const std::string& path)
{
    if (std::rename(temp.c_str(), path.c_str()) == 0)
        return 0;
    std::remove(temp.c_str());
    return -1;
}

int write_whole(const std::string& path, int rename_failed, const std::function<int(const std::string& temp)>& write)
{
    const std::string temp = temp_path_beside(path);
    if (int rc = write(temp); rc != 0) {
        std::remove(temp.c_str());
        return rc;
    }
    return publish_file(temp, path) == 0 ? 0 : rename_failed;
}

}  // namespace dvrgen
