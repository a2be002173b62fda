// format: clears the structures an MZR recorder checks at start-up, so that
// it lays the drive out afresh. Only ever on a recorder drive (type 8),
// never on an image file.
#include <cstring>

#include "drive/lvt_log.h"
#include "drive/mzr/mzr.h"

using namespace mzr;

// The sector the recorder probes for an old layout near the end of the
// drive: a unit of 65,536 sectors for every 80 GiB step the drive reaches.
uint32_t mzr_format_probe_sector(uint32_t total)
{
    uint32_t k = 1;
    for (uint64_t gib = 80; gib <= 640; gib += 80)
        if (uint64_t(total) >= gib * kGibSectors)
            ++k;
    uint32_t unit = k * 65536;
    uint32_t units = total / unit - (total % unit == 0 ? 1 : 0);
    return units * unit;
}

HDA_STATUS CHV_MZR::format()
{
    if (type != kTypeMzrDrive || !disk_)
        return HDA_SYS_E_FAIL;
    platform::ScopedLock lock(hda_lock);
    uint8_t* zero = scratch_;
    std::memset(zero, 0, kScratch);
    // A write that fails does not stop the others, but the drive is then
    // not formatted and the caller must hear so.
    uint32_t failed = 0;
    auto clear = [&](int64_t sector, uint32_t count) {
        if (sector >= 0 && sector + count <= (int64_t(1) << 32) &&
            !disk_->write(zero, static_cast<uint32_t>(sector), count))
            ++failed;
    };
    uint32_t n = geo_seg_num_;
    uint32_t s0 = dev_word(kDevStartSeg) & 0xFFFF, s1 = dev_word(kDevEndSeg) & 0xFFFF;
    // The two words come from the drive; one that names no segment of it
    // addresses nothing.
    if (s0 < n) {
        for (uint32_t b = 0; b < blk_per_seg_; ++b) {
            uint32_t in_block = b + 1 == blk_per_seg_ ? kLastIndexSectorInBlock : kIndexSectorInBlock;
            clear(int64_t(s0) * seg_size_ + int64_t(b) * kBlockSectors + in_block, kIndexSectors);
        }
        if (s1 < n) {
            for (uint32_t i = 0, s = s0; i < n; ++i, s = (s + 1) % n) {
                clear((int64_t(s) + 1) * seg_size_ - kSegTailSectors, kSegTailSectors);
                if (s == s1)
                    break;
            }
        }
    } else {
        lvt_log().log(kTagReader, 1, "Format ---- segment words %u-%u lie outside the drive", s0, s1);
    }
    clear(int64_t(sys_size_) - seg_size_, 1);
    lvt_log().log(kTagReader, 3, "Format ---- PLQR system size = %d", sys_size_);
    for (uint32_t s = 0; s < 2080; s += kIndexSectors)
        clear(s, kIndexSectors);
    uint32_t probe = mzr_format_probe_sector(total_sectors);
    clear(probe, 1);
    lvt_log().log(kTagReader, 3, "Format ---- PLQR system size = %d", probe);
    if (failed) {
        lvt_log().log(kTagReader, 1, "Format ---- %u writes failed", failed);
        return HDA_E_DRIVE;
    }
    return HDA_OK;
}
