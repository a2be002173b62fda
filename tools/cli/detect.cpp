#include "tools/cli/detect.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/file.h"

namespace cli {

namespace {

constexpr uint32_t kZuzMagic = 0x48765664;         // "HvVd" little-endian
constexpr uint32_t kZuzMagicSwapped = 0x64567648;  // the same, big-endian
constexpr uint32_t kMzrSystem = 0xAA5555AA;
constexpr uint32_t kMzrBlk0 = 0x424C4B30;          // "0KLB"
constexpr uint32_t kMzrOes0 = 0x53454F30;          // "0OES"
constexpr uint32_t kMzrSector = 2008;

bool ends_with(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i])
            return false;
    return true;
}

uint32_t le32(const uint8_t* p, size_t off)
{
    return p[off] | p[off + 1] << 8 | p[off + 2] << 16 | static_cast<uint32_t>(p[off + 3]) << 24;
}

bool read_sector(platform::File& f, uint64_t sector, uint8_t* out)
{
    size_t done = 0;
    return f.read_at(sector * 512, out, 512, &done) == 0 && done == 512;
}

// The smallest power of two above len / 3 GiB of sectors, at least 32.
uint32_t unit_h(uint32_t len)
{
    const uint32_t k = len / 0x600000u;
    uint32_t h = 1;
    while (h <= k)
        h <<= 1;
    return h < 32 ? 32 : h;
}

}  // namespace

uint8_t detect_type(const std::string& path, std::string* error)
{
    if (ends_with(path, ".avr"))
        return 17;
    if (ends_with(path, ".mzr"))
        return 9;
    std::unique_ptr<platform::File> f;
    if (const int e = platform::File::open(path, platform::FileAccess::Read, &f); e != 0) {
        *error = "cannot open " + path + ": " + std::strerror(e);
        return 0;
    }
    uint64_t bytes = 0;
    f->size(&bytes);
    const uint32_t len = bytes / 512 > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes / 512);
    uint8_t s[512];
    if (read_sector(*f, 1, s) && (le32(s, 0) == kZuzMagic || le32(s, 0) == kZuzMagicSwapped))
        return 16;
    if (read_sector(*f, kMzrSector, s) && (le32(s, 0) == kMzrSystem || le32(s, 0) == kMzrBlk0))
        return 8;
    const uint32_t h = unit_h(len);
    const uint32_t top = len & ~0x1FFFFFu;
    if (top > h * 2048u && read_sector(*f, top - h * 2048u, s) && le32(s, 0) == kMzrOes0) {
        const uint64_t at = static_cast<uint64_t>(le32(s, 38)) * h * 2048u + kMzrSector;
        if (read_sector(*f, at, s) && le32(s, 0) == kMzrBlk0)
            return 8;
    }
    *error = path + ": no recorder signature found";
    return 0;
}

}  // namespace cli
