// Addresses of the MZR structures and the reads that fetch them.
#include <algorithm>
#include <cstring>

#include "drive/lvt_log.h"
#include "drive/mzr/mzr.h"

using namespace mzr;

bool CHV_MZR::read_sectors(uint8_t* buf, int64_t sector, uint32_t count)
{
    // Nothing past the end of the disk is asked for: such a read cannot
    // succeed, and the sector layer pauses after every failed read, so a
    // header that points far past an image's end would stall the reader
    // for minutes.
    if (!disk_ || !buf || sector < 0 || sector + count > (int64_t(1) << 32) || uint64_t(sector) + count > disk_sectors_)
        return false;
    sector_reads_.fetch_add(1, std::memory_order_relaxed);
    if (disk_->read(buf, static_cast<uint32_t>(sector), count))
        return true;
    read_failures_.fetch_add(1, std::memory_order_relaxed);
    lvt_log().log(kTagReader, 1, "MZR read ---- sectors %lld-%lld could not be read", static_cast<long long>(sector),
                  static_cast<long long>(sector + count - 1));
    return false;
}

uint32_t CHV_MZR::dev_word(uint32_t i) const { return dev_ && i < kDevWords ? get32(dev_, 512, i * 4) : 0; }

void CHV_MZR::set_dev_word(uint32_t i, uint32_t v)
{
    if (dev_ && i < kDevWords)
        store_le32(dev_ + i * 4, v);
}

int64_t CHV_MZR::seg_header_sector(uint32_t s) const
{
    // An image carries the end segment's header right after its device
    // header; that segment's own tail may lie past what was archived.
    if (is_image() && s == dev_word(kDevLatestSeg))
        return kImageSegHeaderSector;
    return (int64_t(s) + 1) * seg_size_ - base_ - kSegTailSectors;
}

int64_t CHV_MZR::block_sector(uint32_t s, uint32_t b) const
{
    return int64_t(s) * seg_size_ + int64_t(b) * kBlockSectors - base_;
}

int64_t CHV_MZR::index_sector(uint32_t s, uint32_t b) const
{
    uint32_t in_block = b + 1 == blk_per_seg_ ? kLastIndexSectorInBlock : kIndexSectorInBlock;
    return block_sector(s, b) + in_block;
}

SegHeader CHV_MZR::read_seg_header(uint32_t s, uint8_t* buf)
{
    if (!read_sectors(buf, seg_header_sector(s), kSegHeaderSectors))
        std::memset(buf, 0, kSegHeaderBytes);
    return parse_seg_header(buf, kSegHeaderBytes);
}

BlockIndex CHV_MZR::read_index(uint32_t s, uint32_t b, uint8_t* buf)
{
    if (b >= blk_per_seg_ || !read_sectors(buf, index_sector(s, b), kIndexSectors))
        std::memset(buf, 0, kIndexBytes);
    return parse_block_index(buf, kIndexBytes);
}

namespace {

// Bytes past the data part that a block's records reach into: from the
// index's farthest record, with the trailer a frame may carry, rounded up
// to whole sectors and at most the whole spill. An index that cannot be
// read takes the whole spill, as nothing tells how far its records run.
size_t spill_reach(const uint8_t* index, size_t idx_off)
{
    BlockIndex idx = parse_block_index(index, kIndexBytes);
    if (!idx.valid())
        return kSpillBytes;
    uint64_t end = 0;
    for (uint32_t i = 0; i < idx.count; ++i) {
        MediaEntry e;
        if (parse_entry(index, kIndexBytes, i, &e) && e.magic == kEntryMagic)
            end =
                std::max<uint64_t>(end, uint64_t(e.offset) + kRecordHeader + e.size + kTrailerData + kTrailerLongBytes);
    }
    if (end <= idx_off)
        return 0;
    uint64_t reach = (end - idx_off + kSectorBytes - 1) / kSectorBytes * kSectorBytes;
    return static_cast<size_t>(std::min<uint64_t>(reach, kSpillBytes));
}

}  // namespace

// Loads block b of segment s into a set: the block's data part, its index
// into the set's index buffer, and right after the data the part of the
// spill (the start of what follows the block) that the block's records run
// into, so that every record lies in one piece. Reading only the spill the
// records need saves a fifth of the bytes of a full read. When the spill
// cannot be read (a truncated image, the end of a drive) the block keeps
// its data part; when the block cannot be read, the set holds no valid
// index. Nothing past data_len is ever read from a set.
bool CHV_MZR::blk_load(TrackSet& set, uint32_t s, uint32_t b)
{
    uint8_t* buf = set.data;
    set.seg = s;
    set.blk = b;
    set.data_len = 0;
    std::memset(set.index, 0, kIndexBytes);
    if (b >= blk_per_seg_)
        return false;

    int64_t start = block_sector(s, b);
    uint32_t skip = 0;
    if (start < 0) {
        // An image whose archive began inside this block holds only its
        // tail; the missing head stays zero.
        if (start <= -int64_t(kBlockSectors))
            return false;
        skip = static_cast<uint32_t>(-start);
        std::memset(buf, 0, size_t(skip) * kSectorBytes);
    }
    if (!read_sectors(buf + size_t(skip) * kSectorBytes, start + skip, kBlockSectors - skip))
        return false;

    size_t idx_off = kBlockBytes - (b + 1 == blk_per_seg_ ? kIndexBytes + kSegTailSectors * kSectorBytes : kIndexBytes);
    std::memcpy(set.index, buf + idx_off, kIndexBytes);
    size_t spill = spill_reach(set.index, idx_off);
    if (spill && !read_sectors(buf + idx_off, start + kBlockSectors, static_cast<uint32_t>(spill / kSectorBytes)))
        spill = 0;
    set.data_len = idx_off + spill;
    return true;
}
