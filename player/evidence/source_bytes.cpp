/*
 * Opens a source through the platform disk image and reads it by offset; hash_range digests a byte
 * span of it with SHA-256 in 1 MiB pieces.
 */
#include "player/evidence/source_bytes.h"

#include <cerrno>
#include <vector>

#include "platform/disk_image.h"
#include "player/evidence/digest.h"

namespace evidence {

SourceBytes::~SourceBytes() = default;

int SourceBytes::open(const std::string& path, std::unique_ptr<SourceBytes>* out)
{
    if (!out)
        return EINVAL;
    // Built apart and handed out only when both the open and the size succeed.
    std::unique_ptr<SourceBytes> s(new SourceBytes());
    if (int e = platform::open_disk_image(path, false, &s->image_))
        return e;
    if (int e = s->image_->size(&s->size_))
        return e;
    s->path_ = path;
    *out = std::move(s);
    return 0;
}

int SourceBytes::read_at(uint64_t offset, void* buf, size_t len, size_t* done)
{
    return image_->read_at(offset, buf, len, done);
}

int hash_range(SourceBytes& source, uint64_t offset, uint64_t length, std::string* sha256, uint64_t* got)
{
    constexpr size_t kChunk = 1u << 20;
    std::vector<uint8_t> buf(kChunk);
    Digest d(Algorithm::kSha256);
    uint64_t total = 0;
    while (total < length) {
        const size_t want = length - total < kChunk ? size_t(length - total) : kChunk;
        size_t done = 0;
        if (int e = source.read_at(offset + total, buf.data(), want, &done))
            return e;
        d.update(buf.data(), done);
        total += done;
        // e.g. 1024 bytes asked from byte 9216 of a 10000-byte source hash only 784, and *got says
        // so.
        if (done < want)
            break;  // the end of the source
    }
    if (got)
        *got = total;
    if (sha256)
        *sha256 = d.hex();
    // An empty digest is reported as EIO; when no sha256 is asked for, the result is 0.
    return sha256 && sha256->empty() ? EIO : 0;
}

}  // namespace evidence
