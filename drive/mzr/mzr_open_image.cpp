// Opening an MZR image file: the header words checked against what the
// image can hold, the ring laid out on the image's own numbering, then
// the Touch probe over the first blocks.
#include <algorithm>
#include <cstring>
#include <string>

#include "drive/lvt_log.h"
#include "drive/mzr/mzr.h"
#include "drive/mzr/mzr_vol.h"

using namespace mzr;

namespace {

// The archive words of an image header come from a file: every address
// they lead to must be one the image can hold. The segment size is one a
// drive has (a power of two from 32 MB to 1 GB) and the source drive fits
// in 2^32 sectors. The start segment is one of the drive's; after a wrap
// the end segment is numbered on past n, so it may lie up to n above the
// start (a drive written once keeps only its used segments in n, which may
// be a single one). Image sector 11 is the archive's start sector, which
// lies inside the start block, and the end segment is addressable.
//
// Word 37 is the start sector less 11, taken modulo 2^32: an archive that
// starts in the first 11 sectors of the drive has a base just below 2^32.
// *base receives it as the signed offset it stands for.
// Returns "" for a sane header, else which words are impossible.
std::string image_header_fault(uint32_t seg_size, uint32_t n, uint32_t word37, uint32_t s0, uint32_t b0, uint32_t s1,
                               uint32_t b1, int64_t* base)
{
    constexpr uint64_t kAddressable = uint64_t(1) << 32;
    auto words = [&] {
        return " (segment size " + std::to_string(seg_size) + " sectors, " + std::to_string(n) +
               " segments, range from segment " + std::to_string(s0) + " block " + std::to_string(b0) + " to segment " +
               std::to_string(s1) + " block " + std::to_string(b1) + ")";
    };
    if (seg_size < 32 * kBlockSectors || seg_size > kGibSectors || (seg_size & (seg_size - 1)) != 0)
        return "impossible header field: the segment size is " + std::to_string(seg_size) +
               " sectors, where an MZR segment is a power of two from 32 MiB to 1 GiB";
    uint32_t bps = seg_size / kBlockSectors;
    if (n == 0 || uint64_t(n) * seg_size > kAddressable)
        return "impossible header field: the segment count is " + std::to_string(n) + words();
    if (s0 >= n || s1 < s0 || s1 - s0 > n || b0 >= bps || b1 >= bps || (s0 == s1 && b1 < b0))
        return "impossible header fields: the archive range lies outside the drive's segments and blocks" + words();
    int64_t start_block = int64_t(s0) * seg_size + int64_t(b0) * kBlockSectors;
    int64_t start = static_cast<uint32_t>(word37 + kImageDataSector);
    *base = start - kImageDataSector;
    if (start < start_block || start >= start_block + kBlockSectors)
        return "impossible header field: the start sector " + std::to_string(start) + " lies outside the start block" +
               words();
    if ((int64_t(s1) + 1) * seg_size - *base > int64_t(kAddressable))
        return "impossible header fields: the end segment lies beyond 2 TiB" + words();
    return "";
}

}  // namespace

uint64_t CHV_MZR::image_missing_bytes() const
{
    if (!is_image() || !disk_ || disk_sectors_ == Disk::kUnknownSectors)
        return 0;
    const int64_t end = block_sector(dev_word(kDevLatestSeg), dev_word(kDevLatestBlk)) + kBlockReadSectors;
    const uint64_t bytes = image_bytes_ ? image_bytes_ : disk_sectors_ * kSectorBytes;
    if (end <= 0 || uint64_t(end) * kSectorBytes <= bytes)
        return 0;
    return uint64_t(end) * kSectorBytes - bytes;
}

std::string CHV_MZR::image_shortfall() const
{
    if (!is_image() || !disk_ || disk_sectors_ == Disk::kUnknownSectors)
        return "";
    // The image ends with the end block and its spill.
    const int64_t end = block_sector(dev_word(kDevLatestSeg), dev_word(kDevLatestBlk)) + kBlockReadSectors;
    const uint64_t missing = image_missing_bytes();
    if (end <= 0 || missing == 0)
        return "";
    return "the image is truncated: its header announces " + std::to_string(uint64_t(end) * kSectorBytes) +
           " bytes, the file holds " + std::to_string(uint64_t(end) * kSectorBytes - missing) + " (" +
           std::to_string(missing) + " missing)";
}

HDA_STATUS CHV_MZR::open_image()
{
    sector_base = 0;
    base_ = 0;
    if (!read_sectors(dev_, 0, 1)) {
        lvt_log().log(kTagReader, 1, "MZR open ---- image header cannot be read");
        return fail_with(HDA_E_DRIVE, "the image header, its first sector, cannot be read (the file holds " +
                                          std::to_string(disk_sectors_ == Disk::kUnknownSectors ? 0 : disk_sectors_) +
                                          " whole sectors)");
    }
    uint32_t seg_size = dev_word(kDevSegSize), n = dev_word(kDevSegNum);
    uint32_t s0 = dev_word(kDevStartSeg) & 0xFFFF, b0 = dev_word(kDevStartBlk);
    uint32_t s1 = dev_word(kDevEndSeg) & 0xFFFF, b1 = dev_word(kDevEndBlk);
    int64_t base = 0;
    if (const std::string fault = image_header_fault(seg_size, n, dev_word(kDevSectorBase), s0, b0, s1, b1, &base);
        !fault.empty()) {
        lvt_log().log(kTagReader, 1,
                      "MZR open ---- corrupt image header: seg size %u num %u base %u range %u-%u to %u-%u", seg_size,
                      n, dev_word(kDevSectorBase), s0, b0, s1, b1);
        return fail_with(HDA_E_DRIVE, fault);
    }
    uint32_t bps = seg_size / kBlockSectors;
    seg_size_ = seg_size;
    ring_n_ = n;
    // Counted on the image's own numbering, so an archive that covers all
    // n segments does not come out as 0.
    seg_num_ = s1 - s0 + 1;
    sys_size_ = dev_word(kDevSysSize);
    blk_per_seg_ = bps;
    sector_base = dev_word(kDevSectorBase);
    base_ = base;
    size_gb = sys_size_ >> 21;
    total_sectors = sys_size_;
    set_dev_word(kDevStartSeg, s0);
    set_dev_word(kDevEndSeg, s1);
    set_dev_word(kDevOldestSeg, s0);
    set_dev_word(kDevOldestBlk, b0);
    set_dev_word(kDevLatestSeg, s1);
    set_dev_word(kDevLatestBlk, b1);
    setup_ring(s0, s1, false);

    TrackSet& set = sets_[0];
    set.pos = 0;
    read_seg_header(s0, set.seg_header);
    blk_load(set, s0, b0);
    int32_t from = static_cast<int32_t>(std::min<uint32_t>(dev_word(kDevStartMedia), kMaxEntries - 1));
    MediaEntry e;
    if (parse_entry(set.index, kIndexBytes, static_cast<uint32_t>(from), &e))
        res = e.res;

    bool audio_found = false, video_found = false;
    uint32_t s = s0, b = b0;
    for (int k = 0; k < 2 && !(audio_found && video_found); ++k) {
        if (k > 0) {
            SegHeader h = parse_seg_header(set.seg_header, kSegHeaderBytes);
            if (b + 1 < std::min<uint32_t>(h.block_count, bps)) {
                ++b;
            } else {
                if (s >= s1) {
                    lvt_log().log(kTagReader, 3, "Touch ---- no audio found in last block of last segment");
                    break;
                }
                ++s;
                b = 0;
                lvt_log().log(kTagReader, 3, "Touch ---- going into segment %d block %d", s, b);
                read_seg_header(s, set.seg_header);
            }
            blk_load(set, s, b);
            from = 0;
        }
        touch_block(set, from, &audio_found, &video_found);
    }
    return open_finish();
}
