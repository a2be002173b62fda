// A drive's sectors as the driver device and drive detection read them,
// whatever holds them: a block device or a raw image file, a raw image split
// over numbered files ("NAME.001", "NAME.002", ...), or an EnCase image
// ("NAME.E01", "NAME.E02", ...) read through libewf. The kind is told from
// the name; every kind then reads as one run of bytes from offset 0.
//
// Only block devices and single raw files can be written (formatting is the
// only writer); split and EnCase images are evidence copies and refuse
// writes with EROFS, whatever the caller asks.
//
// Errors are errno values; 0 is success. One image may be read from several
// threads: each request names its own offset.
#pragma once

#include "platform/disk_geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

enum class ImageKind {
    kPlain,     // a block device or one raw file
    kSplitRaw,  // NAME.001, NAME.002, ... read as one
    kEwf,       // NAME.E01, NAME.E02, ... (EnCase / EWF)
};

// By the name alone: ".001" starts a split raw image, ".E01" (any case) an
// EnCase image; everything else is plain.
ImageKind image_kind(const std::string& path);

class DiskImage {
public:
    virtual ~DiskImage() = default;
    DiskImage(const DiskImage&) = delete;
    DiskImage& operator=(const DiskImage&) = delete;

    // As File::read_at and File::write_at: 0 when no error occurred, *done
    // short only at the end of the image.
    virtual int read_at(uint64_t offset, void* buf, size_t len, size_t* done) = 0;
    virtual int write_at(uint64_t offset, const void* buf, size_t len, size_t* done) = 0;
    // Bytes of the drive the image stands for (not of its files).
    virtual int size(uint64_t* bytes) const = 0;
    virtual bool is_removable() const { return false; }
    virtual bool writable() const = 0;

    // Whole 512-byte sectors, media type 11 for a removable device, else 12.
    int geometry(DiskGeometry* out) const;
    const std::string& path() const { return path_; }

protected:
    explicit DiskImage(std::string path)
        : path_(std::move(path))
    {
    }

private:
    std::string path_;
};

// An evidence copy of a drive of a fixed size: every write is refused with
// EROFS. Split and EnCase images derive from it and only read.
class ReadOnlyImage : public DiskImage {
public:
    int write_at(uint64_t offset, const void* buf, size_t len, size_t* done) override;
    int size(uint64_t* bytes) const override;
    bool writable() const override { return false; }

protected:
    ReadOnlyImage(std::string path, uint64_t bytes)
        : DiskImage(std::move(path)),
          bytes_(bytes)
    {
    }
    uint64_t bytes() const { return bytes_; }

private:
    const uint64_t bytes_;
};

// Opens path as its kind says, for writing only when write is set (and the
// kind can be written). 0 and *out set, or an errno value: ENOTSUP for an
// EnCase image when lumbra was built without libewf.
int open_disk_image(const std::string& path, bool write, std::unique_ptr<DiskImage>* out);

// Whether this build reads EnCase images.
bool ewf_supported();

// A sentence on what to do about an error open_disk_image gave for path
// (missing permission, an EnCase image without libewf); empty when there is
// nothing to add to the system's text.
std::string image_open_hint(const std::string& path, int error);

}  // namespace platform
