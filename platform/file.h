// Files and block devices as a reader holds them: a platform::Handle with
// positioned reads and writes (pread/pwrite, so threads may share one handle
// as long as each request names its own offset), the size of a file or of a
// block device, whether the medium is removable, and the geometry record.
//
// Errors are errno values; 0 is success. Opening never creates a file except
// with FileAccess::Create.
#pragma once

#include "platform/disk_geometry.h"
#include "platform/handle.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

enum class FileAccess {
    Read,       // read-only; other readers and writers are not locked out
    ReadWrite,  // existing file or device, read and write
    Create,     // new or truncated file, read and write
};

class File : public Handle {
public:
    // 0 and *out set, or an errno value and *out untouched.
    static int open(const std::string& path, FileAccess access, std::unique_ptr<File>* out);
    ~File() override;

    // Reads up to len bytes at offset. 0 when no error occurred; *done then
    // says how much arrived, which is less than len only at the end of the
    // file. On an error *done holds what arrived before it.
    int read_at(uint64_t offset, void* buf, size_t len, size_t* done);
    int write_at(uint64_t offset, const void* buf, size_t len, size_t* done);

    // Bytes of a regular file or of a block device.
    int size(uint64_t* bytes) const;
    bool is_block_device() const;
    // A block device the kernel marks removable; files are fixed.
    bool is_removable() const;
    // Whole 512-byte sectors (a partial sector at the end is not counted),
    // media type 11 for a removable device, else 12.
    int geometry(DiskGeometry* out) const;

    const std::string& path() const { return path_; }
    FileAccess access() const { return access_; }

private:
    File(int fd, std::string path, FileAccess access)
        : fd_(fd),
          path_(std::move(path)),
          access_(access)
    {
    }

    int fd_;
    std::string path_;
    FileAccess access_;
};

// For an open error caused by missing permission, a sentence telling the
// user so and how to get access; empty for every other error.
std::string access_hint(int error);

// Whether the kernel marks the block device major:minor removable, looked up
// under sys_root (normally "/sys"); a partition answers for its disk.
bool sysfs_removable(const std::string& sys_root, unsigned major, unsigned minor);

}  // namespace platform
