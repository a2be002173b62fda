// Which recorder family a drive, a drive image or a file belongs to, told
// from a handful of signature sectors before any reader exists. The player's
// drive discovery and every lumbra-cli command decide through here, so a
// path that one of them opens the other opens too.
//
// Detection only recognises; the readers check the layouts in full when
// they open. Everything read here is untrusted: a sector number computed
// from disk that lies past the end simply fails to read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace discovery {

// Detection results beside the drive types of lumbra/hv_records.h: a drive
// carrying the "ICOP" signature, and a drive of a third layout (signature
// 0xAA995599 with the boot word 0x5588). Neither has a reader here.
inline constexpr uint8_t kTypeIcop = 24;
inline constexpr uint8_t kTypeThirdLayout = 0;

// The sector arithmetic detection and format share, from the drive's total
// sector count. Computed in 64 bits, so disks of 2 TiB and more keep their
// sizes and probe positions.
struct SectorMath {
    uint32_t e = 0;          // 1..9, one more for each 0x0A000000 sectors reached
    uint64_t unit = 0;       // e * 65536 sectors
    uint64_t last_unit = 0;  // start of the last unit that begins below len
    uint64_t k = 0;          // whole multiples of 3 GiB of sectors (0x600000)
    uint64_t h = 0;          // the MZR segment size in MB, see sector_math()
    uint64_t top = 0;        // len rounded down to whole GiB (2^21 sectors)
};
SectorMath sector_math(uint64_t len);

// Reads one 512-byte sector into out; false when it cannot (past the end, an
// I/O error).
using SectorRead = std::function<bool(uint64_t sector, uint8_t* out)>;

// The two rule sets of the signature tests. The driver path also wants the
// first segment's header behind an MZR block-index marker; a plain handle
// takes the marker alone, as the MZR reader's own open check does, and takes
// the third layout's signature without its boot word.
enum class ProbeRules { kDriver, kPlainHandle };

// The signature tests over a drive of len sectors: kDriveTypeZuzDrive (the
// ZUZ header magic "HvVd" or "HvVf" at sector 1, in either byte order),
// kDriveTypeMzrDrive, kTypeIcop or kTypeThirdLayout; false when no
// signature is found.
bool probe_signature(const SectorRead& read, uint64_t len, ProbeRules rules, uint8_t* type);

// What a path holds: kDriveTypeZuzArchive for ".avr" and kDriveTypeMzrImage
// for ".mzr" (any case, the file's contents not looked at), else what its
// sectors say under the plain-handle rules (the path is opened read-only,
// never through the driver device); a
// file whose last sector carries the ZUZ header magic is a ZUZ archive under
// another name. False, with *error naming the path, when it cannot be read
// ("cannot open PATH: ...", with what to do about missing permission) or
// carries no signature ("PATH: no recorder signature found").
bool detect_path(const std::string& path, uint8_t* type, std::string* error);

// detect_path for opening: only what a reader here opens (drive types 16,
// 17, 8 and 9). A drive of a layout without one is refused, *error naming
// the path and its type.
bool detect_recording(const std::string& path, uint8_t* type, std::string* error);

// "ZUZ" or "MZR" for a drive type of either family; nullptr for the others.
const char* family_name(uint8_t type);

}  // namespace discovery
