#include "player/discovery/drive_detect.h"

#include <cctype>
#include <cstring>
#include <memory>

#include "lumbra/hv_records.h"
#include "platform/byte_order.h"
#include "platform/disk_image.h"

namespace discovery {

namespace {

constexpr uint32_t kSector = 512;

// The ZUZ header magics "HvVd" and "HvVf" as the recorder's byte order
// leaves them in the first u32 of sector 1 (or of an archive's last sector).
constexpr uint32_t kZuzMagics[] = {0x48765664, 0x64567648, 0x48765666, 0x66567648};
constexpr uint64_t kZuzHeaderSector = 1;

// MZR: the block index of segment 0, block 0 sits at sector 2008 and starts
// with its magic (or "0KLB" on some recorders); the segment's header ends it
// 12 sectors before the segment's end and counts its blocks at byte 22.
constexpr uint64_t kMzrIndexSector = 2008;
constexpr uint32_t kMzrIndexMagic = 0xAA5555AA;
constexpr uint32_t kMzrBlk0 = 0x424C4B30;  // "0KLB"
constexpr uint32_t kMzrSegMagic = 0x55AA55AA;
constexpr uint32_t kMzrSeg0 = 0x53454730;     // "0GES"
constexpr uint32_t kMzrDevice0 = 0x53454F30;  // "0OES"
constexpr uint64_t kMzrSegTail = 12;
constexpr size_t kMzrSegBlocks = 22;
constexpr size_t kMzrDeviceSegment = 38;
constexpr uint64_t kBlockSectors = 2048;

constexpr uint32_t kIcop = 0x504F4349;  // "ICOP" at the end of sector 0
constexpr size_t kIcopAt = 508;
constexpr uint32_t kThirdMagic = 0xAA995599;
constexpr uint16_t kThirdBoot = 0x5588;

uint32_t word(const uint8_t* s, size_t at) { return platform::get32(s, kSector, at); }

bool is_zuz_magic(uint32_t v)
{
    for (uint32_t m : kZuzMagics)
        if (v == m)
            return true;
    return false;
}

bool mzr_signature(const SectorRead& read, const SectorMath& m, ProbeRules rules, uint8_t* s)
{
    const uint64_t segment = m.h * kBlockSectors;
    if (read(kMzrIndexSector, s) && (word(s, 0) == kMzrIndexMagic || word(s, 0) == kMzrBlk0)) {
        if (rules == ProbeRules::kPlainHandle)
            return true;
        return read(segment - kMzrSegTail, s) && (word(s, 0) == kMzrSegMagic || word(s, 0) == kMzrSeg0) &&
               platform::get16(s, kSector, kMzrSegBlocks) != 0;
    }
    // No index at the drive's start: the device header at the start of the
    // last segment names a segment whose first block must carry one.
    if (m.top < segment || !read(m.top - segment, s) || word(s, 0) != kMzrDevice0)
        return false;
    const uint64_t at = uint64_t(word(s, kMzrDeviceSegment)) * segment + kMzrIndexSector;
    return read(at, s) && word(s, 0) == kMzrBlk0;
}

bool third_layout(const SectorRead& read, uint64_t probe, ProbeRules rules, uint8_t* s)
{
    if (!read(probe, s) || word(s, 0) != kThirdMagic)
        return false;
    return rules == ProbeRules::kPlainHandle || (read(0, s) && platform::get16(s, kSector, 0) == kThirdBoot);
}

bool has_extension(const std::string& path, const char* ext)
{
    const size_t n = std::strlen(ext);
    if (path.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != ext[i])
            return false;
    return true;
}

// An archive keeps a copy of the drive's header as its last 512 bytes,
// which need not start on a sector boundary.
bool zuz_archive_trailer(platform::DiskImage& f, uint64_t bytes)
{
    uint8_t s[kSector];
    size_t done = 0;
    return bytes >= kSector && f.read_at(bytes - kSector, s, kSector, &done) == 0 && done == kSector &&
           is_zuz_magic(word(s, 0));
}

}  // namespace

SectorMath sector_math(uint64_t len)
{
    SectorMath m;
    m.e = 1;
    if (len >= 0x0A000000) {
        m.e = 2;
        for (uint64_t t = 0x14000000; t <= 0x50000000; t += 0x0A000000)
            if (len >= t)
                ++m.e;
    }
    m.unit = uint64_t(m.e) * 65536;
    const uint64_t units = len / m.unit;
    m.last_unit = (units - (units && len % m.unit == 0 ? 1 : 0)) * m.unit;
    m.k = len / 0x600000;
    // The MZR segment is h MB: a power of two above k, but never below the
    // 32 MB the recorders' own geometry rule starts from. Sector
    // h * 2048 - 12 is then the first segment's header and top - h * 2048
    // the device header, on drives of every size.
    m.h = 1;
    while (m.h <= m.k)
        m.h <<= 1;
    if (m.h < 32)
        m.h = 32;
    m.top = len & ~uint64_t(0x1FFFFF);
    return m;
}

bool probe_signature(const SectorRead& read, uint64_t len, ProbeRules rules, uint8_t* type)
{
    if (!read || !type)
        return false;
    uint8_t s[kSector];
    if (read(kZuzHeaderSector, s) && is_zuz_magic(word(s, 0))) {
        *type = lumbra::kDriveTypeZuzDrive;
        return true;
    }
    const SectorMath m = sector_math(len);
    if (mzr_signature(read, m, rules, s)) {
        *type = lumbra::kDriveTypeMzrDrive;
        return true;
    }
    if (read(0, s) && word(s, kIcopAt) == kIcop) {
        *type = kTypeIcop;
        return true;
    }
    // Two probe rounds: the last unit that begins below len, then one unit
    // further (which a drive shorter than its nominal size cannot hold).
    for (uint64_t probe = m.last_unit, round = 0; round < 2; ++round, probe += m.unit) {
        if (third_layout(read, probe, rules, s)) {
            *type = kTypeThirdLayout;
            return true;
        }
    }
    return false;
}

bool detect_path(const std::string& path, uint8_t* type, std::string* error)
{
    std::string ignored;
    std::string& why = error ? *error : ignored;
    if (!type)
        return false;
    // Opened first in every case, so that a missing or unreadable file is
    // reported as such and not as something it is not.
    std::unique_ptr<platform::DiskImage> f;
    if (const int e = platform::open_disk_image(path, false, &f); e != 0) {
        const std::string hint = platform::image_open_hint(path, e);
        why = "cannot open " + path + ": " + std::strerror(e) + (hint.empty() ? "" : ". " + hint);
        return false;
    }
    if (has_extension(path, ".avr")) {
        *type = lumbra::kDriveTypeZuzArchive;
        return true;
    }
    if (has_extension(path, ".mzr")) {
        *type = lumbra::kDriveTypeMzrImage;
        return true;
    }
    uint64_t bytes = 0;
    f->size(&bytes);
    const SectorRead read = [&f](uint64_t sector, uint8_t* out) {
        size_t done = 0;
        return sector <= UINT64_MAX / kSector && f->read_at(sector * kSector, out, kSector, &done) == 0 &&
               done == kSector;
    };
    if (probe_signature(read, bytes / kSector, ProbeRules::kPlainHandle, type))
        return true;
    if (zuz_archive_trailer(*f, bytes)) {
        *type = lumbra::kDriveTypeZuzArchive;
        return true;
    }
    why = path + ": no recorder signature found";
    return false;
}

bool detect_recording(const std::string& path, uint8_t* type, std::string* error)
{
    uint8_t found = 0;
    if (!type || !detect_path(path, &found, error))
        return false;
    if (found == lumbra::kDriveTypeZuzDrive || found == lumbra::kDriveTypeZuzArchive ||
        found == lumbra::kDriveTypeMzrDrive || found == lumbra::kDriveTypeMzrImage) {
        *type = found;
        return true;
    }
    if (error)
        *error =
            path + ": the signature of a recorder layout lumbra does not read (type " + std::to_string(found) + ")";
    return false;
}

const char* family_name(uint8_t type)
{
    switch (type) {
    case lumbra::kDriveTypeZuzDrive:
    case lumbra::kDriveTypeZuzArchive:
        return "ZUZ";
    case lumbra::kDriveTypeMzrDrive:
    case lumbra::kDriveTypeMzrImage:
    case lumbra::kDriveTypeMzrArchive:
        return "MZR";
    default:
        return nullptr;
    }
}

}  // namespace discovery
