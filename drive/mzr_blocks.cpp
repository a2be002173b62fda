// Addresses of the MZR structures and the reads that fetch them.
#include <cstring>

#include "drive/lvt_log.h"
#include "drive/mzr.h"

using namespace mzr;

bool CHV_MZR::read_sectors(uint8_t* buf, int64_t sector, uint32_t count)
{
    if (!disk_ || !buf || sector < 0 || sector + count > (int64_t(1) << 32))
        return false;
    sector_reads_.fetch_add(1, std::memory_order_relaxed);
    return disk_->read(buf, static_cast<uint32_t>(sector), count);
}

uint32_t CHV_MZR::dev_word(uint32_t i) const { return dev_ && i < kDevWords ? le32(dev_, 512, i * 4) : 0; }

void CHV_MZR::set_dev_word(uint32_t i, uint32_t v)
{
    if (dev_ && i < kDevWords)
        put_le32(dev_ + i * 4, v);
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

// Loads block b of segment s with its spill into a set and moves the index
// out of the data, so that block data and spill are contiguous and the index
// sits in the set's index buffer. A read that fails is retried without the
// spill (a truncated image, the end of a drive); when that fails too, the
// set holds no valid index.
//
// Every byte of the set is written once: by the read, or zeroed where no
// data lands (a missing head, what follows the data, the whole set when
// nothing could be read). Clearing the 1.2 MB first as well would double
// the memory traffic of a load.
bool CHV_MZR::blk_load(TrackSet& set, uint32_t s, uint32_t b)
{
    uint8_t* buf = set.data;
    set.seg = s;
    set.blk = b;
    set.data_len = 0;
    if (b >= blk_per_seg_) {
        std::memset(buf, 0, kSetRead);
        return false;
    }

    int64_t start = block_sector(s, b);
    uint32_t read = kBlockReadSectors;
    uint32_t skip = 0;
    if (start < 0) {
        // An image whose archive began inside this block holds only its
        // tail; the missing head stays zero.
        if (start <= -int64_t(kBlockSectors)) {
            std::memset(buf, 0, kSetRead);
            return false;
        }
        skip = static_cast<uint32_t>(-start);
        std::memset(buf, 0, size_t(skip) * kSectorBytes);
    }
    bool ok = read_sectors(buf + size_t(skip) * kSectorBytes, start + skip, read - skip);
    if (!ok) {
        read = kBlockSectors;
        ok = skip < read && read_sectors(buf + size_t(skip) * kSectorBytes, start + skip, read - skip);
    }
    if (!ok) {
        std::memset(buf, 0, kSetRead);
        return false;
    }

    size_t idx_off = kBlockBytes - (b + 1 == blk_per_seg_ ? kIndexBytes + kSegTailSectors * kSectorBytes
                                                           : kIndexBytes);
    size_t spill = size_t(read) * kSectorBytes - kBlockBytes;
    std::memcpy(set.scratch, buf + idx_off, kIndexBytes);
    std::memmove(buf + idx_off, buf + kBlockBytes, spill);
    std::memset(buf + idx_off + spill, 0, kDataBuf - idx_off - spill);
    std::memcpy(set.index, set.scratch, kIndexBytes);
    set.data_len = idx_off + spill;
    return true;
}
