#include "platform/ewf_image.h"

#include "platform/file.h"

#include <cerrno>

#if LUMBRA_HAVE_EWF
#include <algorithm>
#include <libewf.h>
#include <mutex>
#endif

namespace platform {

#if LUMBRA_HAVE_EWF

namespace {

class EwfImage : public ReadOnlyImage {
public:
    EwfImage(const std::string& first, libewf_handle_t* handle, uint64_t bytes)
        : ReadOnlyImage(first, bytes),
          handle_(handle)
    {
    }
    ~EwfImage() override
    {
        libewf_handle_close(handle_, nullptr);
        libewf_handle_free(&handle_, nullptr);
    }

    int read_at(uint64_t offset, void* buf, size_t len, size_t* done) override
    {
        size_t got = 0;
        int err = (!buf && len) ? EINVAL : 0;
        if (!err && offset < bytes()) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(len, bytes() - offset));
            // libewf keeps a chunk cache and a position in the handle.
            std::lock_guard<std::mutex> lock(mutex_);
            libewf_error_t* error = nullptr;
            const ssize_t n = libewf_handle_read_random(handle_, buf, want, static_cast<off64_t>(offset), &error);
            // libewf hands out zeros for a chunk that fails its checksum and
            // only counts it: a damaged chunk is a read error here, never
            // a run of zeros taken for the drive's contents.
            uint32_t errors = 0;
            libewf_handle_get_number_of_checksum_errors(handle_, &errors, nullptr);
            if (n < 0 || errors != checksum_errors_) {
                libewf_error_free(&error);
                checksum_errors_ = errors;
                err = EIO;
            } else {
                got = static_cast<size_t>(n);
            }
        }
        if (done)
            *done = got;
        return err;
    }

private:
    std::mutex mutex_;
    libewf_handle_t* handle_;       // guarded by mutex_ while reading
    uint32_t checksum_errors_ = 0;  // guarded by mutex_: as libewf counted them so far
};

// libewf names no errno; its open fails for a file that is not an EWF
// segment or a set with a segment missing.
int open_handle(const std::string& first, libewf_handle_t** out, uint64_t* bytes)
{
    char** names = nullptr;
    int count = 0;
    if (libewf_glob(first.c_str(), first.size(), LIBEWF_FORMAT_UNKNOWN, &names, &count, nullptr) != 1)
        return EINVAL;
    libewf_handle_t* handle = nullptr;
    int err = EINVAL;
    size64_t media = 0;
    if (libewf_handle_initialize(&handle, nullptr) == 1) {
        // A set with a segment missing opens, marked corrupted.
        if (libewf_handle_open(handle, names, count, LIBEWF_OPEN_READ, nullptr) == 1) {
            if (libewf_handle_segment_files_corrupted(handle, nullptr) == 0 &&
                libewf_handle_get_media_size(handle, &media, nullptr) == 1)
                err = 0;
            else
                libewf_handle_close(handle, nullptr);
        }
        if (err)
            libewf_handle_free(&handle, nullptr);
    }
    libewf_glob_free(names, count, nullptr);
    if (!err) {
        *out = handle;
        *bytes = media;
    }
    return err;
}

}  // namespace

int open_ewf_image(const std::string& first, std::unique_ptr<DiskImage>* out)
{
    if (!out)
        return EINVAL;
    // Opened once by name first, so that a missing or unreadable file says
    // so and is not taken for a damaged image.
    std::unique_ptr<File> probe;
    if (int err = File::open(first, FileAccess::Read, &probe))
        return err;
    probe.reset();
    libewf_handle_t* handle = nullptr;
    uint64_t bytes = 0;
    if (int err = open_handle(first, &handle, &bytes))
        return err;
    out->reset(new EwfImage(first, handle, bytes));
    return 0;
}

bool ewf_supported() { return true; }

#else

int open_ewf_image(const std::string& first, std::unique_ptr<DiskImage>* out)
{
    if (!out)
        return EINVAL;
    std::unique_ptr<File> probe;
    if (int err = File::open(first, FileAccess::Read, &probe))
        return err;
    return ENOTSUP;
}

bool ewf_supported() { return false; }

#endif

}  // namespace platform
