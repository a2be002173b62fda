/*
 * Damages a drive file that write_drive already made by overwriting a few bytes in place, at
 * offsets computed from the manifest's geometry and the segment, block and entry it records.
 * damage_entry overwrites one field of one index entry, clear_block_index zeroes a whole block
 * index and clear_segment_header zeroes a segment header. Each call opens the file, writes once
 * and closes it. The manifest is not changed, so it still describes the undamaged drive.
 */
#include "tools/dvrgen/mzr/mzr_defects.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "tools/dvrgen/mzr/mzr_layout.h"

namespace dvrgen::mzr {

namespace {

// Opens without O_CREAT or O_TRUNC, so the drive must already exist and its size and other bytes
// stay as they are. A short write counts as failure.
int write_bytes(const std::string& drive, uint64_t at, const std::vector<uint8_t>& bytes, std::string* error)
{
    const int fd = ::open(drive.c_str(), O_WRONLY);
    const bool ok = fd >= 0 && ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)) ==
                                   static_cast<ssize_t>(bytes.size());
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        *error = "cannot write " + drive;
    return ok ? 0 : -1;
}

}  // namespace

uint64_t index_sector(const Geometry& g, uint32_t segment, uint32_t block)
{
    // The last block of a segment keeps its index at kLastIndexSector and every other block at
    // kIndexSector; the result is segment * seg_size + block * kBlockSectors + that sector.
    const uint32_t in_block = block + 1 == g.blk_per_seg ? kLastIndexSector : kIndexSector;
    return uint64_t{segment} * g.seg_size + uint64_t{block} * kBlockSectors + in_block;
}

int damage_entry(const std::string& drive, const Manifest& m, size_t media, EntryDefect defect, std::string* error)
{
    if (media >= m.media.size()) {
        *error = "no such entry";
        return -1;
    }
    const MediaInfo& e = m.media[media];
    // Byte offset of the entry: start of its block index, then the entry table, then index *
    // kEntryBytes.
    uint64_t at = index_sector(m.geometry, e.segment, e.block) * kSectorBytes + kIndexOffEntries +
                  uint64_t{e.index} * kEntryBytes;
    // Four zero bytes by default: bad_magic and zero_size overwrite their 4-byte field with zeros,
    // and the cases below replace the value or shorten it to one byte.
    std::vector<uint8_t> v(4, 0);
    switch (defect) {
    case EntryDefect::bad_magic:
        at += kEntryOffMagic;
        break;
    case EntryDefect::time_too_old:
        at += kEntryOffTime;
        store_le32(v.data(), kMinValidTime - 1);
        break;
    case EntryDefect::channel_16:
        at += kEntryOffChannel;
        v.assign(1, 16);
        break;
    case EntryDefect::zero_size:
        at += kEntryOffSize;
        break;
    case EntryDefect::size_too_big:
        at += kEntryOffSize;
        store_le32(v.data(), kMaxPayload);
        break;
    case EntryDefect::unknown_type:
        at += kEntryOffType;
        v.assign(1, 0x85);
        break;
    }
    return write_bytes(drive, at, v, error);
}

int clear_block_index(const std::string& drive, const Manifest& m, size_t block, std::string* error)
{
    if (block >= m.blocks.size()) {
        *error = "no such block";
        return -1;
    }
    const BlockInfo& b = m.blocks[block];
    return write_bytes(drive, index_sector(m.geometry, b.segment, b.block) * kSectorBytes,
                       std::vector<uint8_t>(kIndexBytes, 0), error);
}

int clear_segment_header(const std::string& drive, const Manifest& m, uint16_t segment, std::string* error)
{
    // The same place write_headers uses: kSegTailSectors before the start of the next segment.
    const uint64_t at = (uint64_t{segment} + 1) * m.geometry.seg_size - kSegTailSectors;
    return write_bytes(drive, at * kSectorBytes, std::vector<uint8_t>(kSegHeaderBytes, 0), error);
}

}  // namespace dvrgen::mzr
