// CHV_MZR construction, work area and the open sequence with the Touch
// probe that learns the picture size and the audio format.
#include <cstring>

#include "drive/lvt_log.h"
#include "drive/mzr.h"
#include "drive/mzr_vol.h"

using namespace mzr;

CHV_MZR::CHV_MZR() { initial(); }

CHV_MZR::~CHV_MZR()
{
    // No preload may run while the work area goes away.
    thread_wait();
}

// Lays the work area out: the audio record copy of the track state, two
// track sets, the device header copy, a scratch area and the meta area.
// Sized from those regions (the track state alone must hold a whole audio
// record of up to 204,832 bytes).
HDA_STATUS CHV_MZR::initial()
{
    size_t total = kMaxRecordBytes + 2 * kSetBytes + 512 + kScratch + kMeta;
    if (tlb_grow(static_cast<uint32_t>(total), 1) != HDA_OK) {
        lvt_log().log(kTagReader, 1, "MZR initial ---- out of memory");
        for (TrackSet& s : sets_)
            s = TrackSet{};
        audio_record_ = dev_ = scratch_ = meta_ = nullptr;
        return HDA_E_NOMEM;
    }
    std::memset(tlb.get(), 0, total);
    uint8_t* p = tlb.get();
    audio_record_ = p;
    p += kMaxRecordBytes;
    for (TrackSet& s : sets_) {
        s = TrackSet{};
        s.data = p;
        s.index = p + kDataBuf;
        s.seg_header = p + kSetRead;
        s.scratch = s.seg_header + kSegHeaderBuf;
        p += kSetBytes;
    }
    dev_ = p;
    p += 512;
    scratch_ = p;
    p += kScratch;
    meta_ = p;
    lvt_log().log(kTagReader, 3,
                  "MZR initial ---- tlb = %d, blk0 = %d, seg0 = %d, blk1 = %d, seg1 = %d, dev = %d, 1kb = %d, meta = %d",
                  static_cast<int>(reinterpret_cast<uintptr_t>(tlb.get())),
                  static_cast<int>(reinterpret_cast<uintptr_t>(sets_[0].data)),
                  static_cast<int>(reinterpret_cast<uintptr_t>(sets_[0].seg_header)),
                  static_cast<int>(reinterpret_cast<uintptr_t>(sets_[1].data)),
                  static_cast<int>(reinterpret_cast<uintptr_t>(sets_[1].seg_header)),
                  static_cast<int>(reinterpret_cast<uintptr_t>(dev_)),
                  static_cast<int>(reinterpret_cast<uintptr_t>(scratch_)),
                  static_cast<int>(reinterpret_cast<uintptr_t>(meta_)));
    return HDA_OK;
}

HDA_STATUS CHV_MZR::drive_open(uint8_t num, uint8_t drive_type, const char* name)
{
    if (drive_type == kTypeMzrImage) {
        if (!name)
            return HDA_E_FAIL;
        int err = 0;
        std::unique_ptr<Disk> file = open_file_disk(name, false, &err);
        if (!file) {
            lvt_log().log(kTagReader, 1, "CreateFile() failed! filename=%s [Error code=%d]", name, err);
            return HDA_SYS_E_FAIL;
        }
        return open_disk(std::move(file), num, drive_type, 0);
    }
    if (drive_type == kTypeMzrDrive) {
        // TODO(sector I/O): open the recorder drive through open_drive_handle
        // with check kind 8 and read it with ReadSector once the sector layer
        // is in; until then a drive opens only through open_disk.
        lvt_log().log(kTagReader, 3, "MZR drive_open() ---- number = %d, type = %d", num, drive_type);
        return HDA_E_DRIVE;
    }
    number = num;
    type = drive_type;
    return open_finish();
}

HDA_STATUS CHV_MZR::open_disk(std::unique_ptr<Disk> disk, uint8_t num, uint8_t drive_type, uint32_t total)
{
    if (!disk || !dev_)
        return dev_ ? HDA_E_FAIL : HDA_E_NOMEM;
    platform::ScopedLock lock(hda_lock);
    tracking_ = false;
    disk_ = std::move(disk);
    number = num;
    type = drive_type;
    width = height = 0;
    audio = 0;
    res = 0;
    frame_tag = 0;
    if (drive_type == kTypeMzrDrive) {
        lvt_log().log(kTagReader, 3, "MZR drive_open() ---- number = %d, type = %d", num, drive_type);
        return open_drive_type8(total);
    }
    if (drive_type == kTypeMzrImage)
        return open_image();
    return open_finish();
}

// The layout check of the sector layer: sector 2008 is the block index of
// segment 0, block 0, and the device header starts the last segment.
HDA_STATUS CHV_MZR::open_drive_type8(uint32_t total)
{
    Geometry g = geometry_for(total);
    lvt_log().log(kTagSectorIo, 0, "ReadSector ---- Total Sector %d System Size %d GB", total, total >> 21);
    if (g.seg_num < 2 || !read_sectors(scratch_, kIndexSectorInBlock, 1) || le32(scratch_, 512, 0) != kIndexMagic)
        return HDA_E_DRIVE;
    if (!read_sectors(dev_, int64_t(g.sys_size) - g.seg_size, 1) || dev_word(kDevMagic) == 0)
        return HDA_E_DRIVE;
    total_sectors = total;
    seg_size_ = g.seg_size;
    seg_num_ = ring_n_ = geo_seg_num_ = g.seg_num;
    sys_size_ = g.sys_size;
    sector_base = 0;
    // MZR reports whole GiB here, not the decimal gigabytes of other
    // families: the recorder's own layout is cut in GiB.
    size_gb = sys_size_ >> 21;
    blk_per_seg_ = seg_size_ / kBlockSectors;
    lvt_log().log(kTagReader, 3, "MZR open ---- seg size = %d, seg num = %d, GB = %d", seg_size_, seg_num_, size_gb);

    uint32_t s = 0;
    SegHeader h;
    for (; s + 2 < seg_num_; ++s) {
        h = read_seg_header(s, sets_[0].seg_header);
        if (h.valid())
            break;
    }
    if (s + 2 >= seg_num_)
        return HDA_E_NOVIDEO;
    TrackSet& set = sets_[0];
    uint32_t b = 0;
    for (; b + 1 < blk_per_seg_; ++b) {
        blk_load(set, s, b);
        BlockIndex idx = parse_block_index(set.index, kIndexBytes);
        if (idx.has_magic() && idx.valid())
            break;
    }
    if (b + 1 >= blk_per_seg_)
        return HDA_E_NOVIDEO;
    MediaEntry e0;
    parse_entry(set.index, kIndexBytes, 0, &e0);
    res = e0.res;
    bool audio_found = false, video_found = false;
    for (uint32_t k = 0; k < 3 && b + k < blk_per_seg_ && !(audio_found && video_found); ++k) {
        if (k > 0)
            blk_load(set, s, b + k);
        touch_block(set, 0, &audio_found, &video_found);
    }
    return open_finish();
}

HDA_STATUS CHV_MZR::open_finish()
{
    segments = 1;
    events = seg_num_ * 256;
    lvt_log().log(kTagReader, 3, "MZR open ---- image size %d x %d = %d, audio = %d", width, height, res, audio);
    return HDA_OK;
}
