// A source (drive, image file, archive) opened read-only to be read at byte
// offsets: to hash it whole, to hash the ranges an export read from it, and
// to read them again when a manifest is verified. It reads what the readers
// read: a split raw or EnCase image as the drive it stands for. Nothing here
// ever opens a source for writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class DiskImage;
}

namespace evidence {

class SourceBytes {
public:
    // 0 and *out set, or an errno value.
    static int open(const std::string& path, std::unique_ptr<SourceBytes>* out);
    ~SourceBytes();

    // Reads up to len bytes at offset; 0 or an errno, *done short only at
    // the end of the source.
    int read_at(uint64_t offset, void* buf, size_t len, size_t* done);
    uint64_t size() const { return size_; }
    const std::string& path() const { return path_; }

private:
    SourceBytes() = default;

    std::unique_ptr<platform::DiskImage> image_;
    uint64_t size_ = 0;
    std::string path_;
};

// The SHA-256 of bytes [offset, offset + length) of the source, as far as
// the source holds them; *got says how many that were. 0 or an errno.
int hash_range(SourceBytes& source, uint64_t offset, uint64_t length, std::string* sha256, uint64_t* got);

}  // namespace evidence
