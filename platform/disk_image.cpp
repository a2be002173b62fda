/*
 * Opens a drive's backing store by the kind its name implies and gives every kind one read/write
 * interface. open_disk_image sends ".001" and ".e01" names to the split-raw and EnCase openers and
 * wraps anything else in PlainImage over a File. Geometry comes from the image's size for every
 * kind, and the read-only base answers writes with EROFS.
 */
#include "platform/disk_image.h"

#include "platform/ewf_image.h"
#include "platform/file.h"
#include "platform/split_raw_image.h"

#include <cctype>
#include <cerrno>

namespace platform {

namespace {

// The last n characters of path in lower case, or empty when path is shorter, so "a.E01" gives
// ".e01" and a two-character path matches no suffix.
std::string lower_tail(const std::string& path, size_t n)
{
    std::string tail = path.size() >= n ? path.substr(path.size() - n) : "";
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail;
}

// A device or one raw file, through File.
class PlainImage : public DiskImage {
public:
    PlainImage(std::unique_ptr<File> file)
        : DiskImage(file->path()),
          file_(std::move(file))
    {
    }

    int read_at(uint64_t offset, void* buf, size_t len, size_t* done) override
    {
        return file_->read_at(offset, buf, len, done);
    }
    int write_at(uint64_t offset, const void* buf, size_t len, size_t* done) override
    {
        // Opened read-only: the write is refused here with EBADF before File sees it, and nothing
        // was transferred.
        if (!writable()) {
            if (done)
                *done = 0;
            return EBADF;
        }
        return file_->write_at(offset, buf, len, done);
    }
    int size(uint64_t* bytes) const override { return file_->size(bytes); }
    bool is_removable() const override { return file_->is_removable(); }
    bool writable() const override { return file_->access() != FileAccess::Read; }

private:
    std::unique_ptr<File> file_;
};

}  // namespace

// Both tests use the lowered tail, so "IMG.E01" and "img.e01" are both EnCase.
ImageKind image_kind(const std::string& path)
{
    if (lower_tail(path, 4) == ".001")
        return ImageKind::kSplitRaw;
    if (lower_tail(path, 4) == ".e01")
        return ImageKind::kEwf;
    return ImageKind::kPlain;
}

// Whole sectors only: a 1000-byte image gives 1 sector of 512, and its 488 trailing bytes are not
// counted.
int DiskImage::geometry(DiskGeometry* out) const
{
    if (!out)
        return EINVAL;
    uint64_t bytes = 0;
    if (int err = size(&bytes))
        return err;
    *out = geometry_for_sectors(bytes / kSectorSize, is_removable());
    return 0;
}

int ReadOnlyImage::write_at(uint64_t, const void*, size_t, size_t* done)
{
    if (done)
        *done = 0;
    return EROFS;
}

int ReadOnlyImage::size(uint64_t* bytes) const
{
    if (!bytes)
        return EINVAL;
    *bytes = bytes_;
    return 0;
}

int open_disk_image(const std::string& path, bool write, std::unique_ptr<DiskImage>* out)
{
    if (!out || path.empty())
        return EINVAL;
    // The split and EnCase openers take no write flag, so those kinds open read-only whatever
    // write says.
    switch (image_kind(path)) {
    case ImageKind::kSplitRaw:
        return open_split_raw_image(path, out);
    case ImageKind::kEwf:
        return open_ewf_image(path, out);
    case ImageKind::kPlain:
        break;
    }
    std::unique_ptr<File> file;
    if (int err = File::open(path, write ? FileAccess::ReadWrite : FileAccess::Read, &file))
        return err;
    out->reset(new PlainImage(std::move(file)));
    return 0;
}

// The two EnCase sentences depend on both the error and the name; every other case is left to
// access_hint.
std::string image_open_hint(const std::string& path, int error)
{
    if (error == ENOTSUP && image_kind(path) == ImageKind::kEwf)
        return "EnCase (E01) images need lumbra built with libewf (install libewf-dev and build again).";
    if (error == EINVAL && image_kind(path) == ImageKind::kEwf)
        return "libewf cannot read it as an EnCase image: it is damaged or one of its segments is missing.";
    return access_hint(error);
}

}  // namespace platform
