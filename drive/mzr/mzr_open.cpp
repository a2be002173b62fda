// CHV_MZR construction, work area and the open sequence with the Touch
// probe that learns the picture size and the audio format.
#include <cstdio>
#include <cstring>
#include <string>

#include "drive/lvt_log.h"
#include "drive/mzr/mzr.h"
#include "drive/mzr/mzr_vol.h"
#include "drive/sector_io.h"
#include "platform/driver_device.h"
#include "platform/file.h"
#include "platform/message_box.h"

using mzr::BlockIndex;
using mzr::Disk;
using mzr::Geometry;
using mzr::geometry_for;
using mzr::get32;
using mzr::kBlockSectors;
using mzr::kDevMagic;
using mzr::kIndexBytes;
using mzr::kIndexMagic;
using mzr::kIndexSectorInBlock;
using mzr::kMaxRecordBytes;
using mzr::MediaEntry;
using mzr::parse_block_index;
using mzr::parse_entry;
using mzr::SegHeader;

CHV_MZR::CHV_MZR(WorkAreaSource* source)
    : CHV_HDA(source)
{
    initial();
}

CHV_MZR::~CHV_MZR()
{
    // No preload may run while the work area goes away.
    thread_wait();
}

namespace {

// The block reads land page aligned, which the kernel copies into fastest
// (and which a drive opened for direct I/O would need).
constexpr size_t kPageBytes = 4096;

uint8_t* page_align(uint8_t* p)
{
    auto a = reinterpret_cast<uintptr_t>(p);
    return p + ((kPageBytes - a % kPageBytes) % kPageBytes);
}

}  // namespace

// Lays the work area out: the audio record copy of the track state, the
// track sets, the device header copy, a scratch area and the meta area.
// Sized from those regions (the track state alone must hold a whole audio
// record of up to 204,832 bytes).
HDA_STATUS CHV_MZR::initial()
{
    size_t total = kPageBytes + kSets * kSetBytes + kMaxRecordBytes + 512 + kScratch + kMeta;
    // A fresh area is all zeros already: the old one is let go first, so
    // that nothing is copied and no page is written before it is used.
    tlb.reset();
    tlb_size = 0;
    if (tlb_grow(static_cast<uint32_t>(total), 1) != HDA_OK) {
        lvt_log().log(kTagReader, 1, "MZR initial ---- out of memory");
        for (TrackSet& s : sets_)
            s = TrackSet{};
        audio_record_ = dev_ = scratch_ = meta_ = nullptr;
        return HDA_E_NOMEM;
    }
    uint8_t* p = page_align(tlb.get());
    for (TrackSet& s : sets_) {
        s = TrackSet{};
        s.data = p;
        s.index = p + kDataBuf;
        s.seg_header = p + kSetRead;
        s.scratch = s.seg_header + kSegHeaderBuf;
        p += kSetBytes;
    }
    audio_record_ = p;
    p += kMaxRecordBytes;
    dev_ = p;
    p += 512;
    scratch_ = p;
    p += kScratch;
    meta_ = p;
    lvt_log().log(
        kTagReader, 3,
        "MZR initial ---- tlb = %d, blk0 = %d, seg0 = %d, blk1 = %d, seg1 = %d, dev = %d, 1kb = %d, meta = %d",
        static_cast<int>(reinterpret_cast<uintptr_t>(tlb.get())),
        static_cast<int>(reinterpret_cast<uintptr_t>(sets_[0].data)),
        static_cast<int>(reinterpret_cast<uintptr_t>(sets_[0].seg_header)),
        static_cast<int>(reinterpret_cast<uintptr_t>(sets_[1].data)),
        static_cast<int>(reinterpret_cast<uintptr_t>(sets_[1].seg_header)),
        static_cast<int>(reinterpret_cast<uintptr_t>(dev_)), static_cast<int>(reinterpret_cast<uintptr_t>(scratch_)),
        static_cast<int>(reinterpret_cast<uintptr_t>(meta_)));
    return HDA_OK;
}

HDA_STATUS CHV_MZR::drive_open(uint8_t num, uint8_t drive_type, const char* name)
{
    failure_.clear();
    damage_ = SourceDamage{};
    read_failures_ = 0;
    if (!dev_)
        return HDA_E_NOMEM;
    // No preload of the previous drive may read while its disk is replaced.
    thread_wait();
    if (drive_type == kTypeMzrImage) {
        if (!name)
            return HDA_E_FAIL;
        std::unique_ptr<platform::File> file;
        if (int err = platform::File::open(name, platform::FileAccess::Read, &file)) {
            char text[600];
            std::snprintf(text, sizeof text, "CreateFile() failed! filename=%s [Error code=%d]", name, err);
            const std::string hint = platform::access_hint(err);
            platform::message_box(std::string(text) + "\n" + name + ": " + std::strerror(err) +
                                      (hint.empty() ? "" : "\n" + hint),
                                  "Error", platform::kMbOk);
            return fail_with(HDA_SYS_E_FAIL, std::strerror(err));
        }
        // Image files are always read through the plain path.
        platform::ScopedLock lock(hda_lock);
        image_bytes_ = 0;
        file->size(&image_bytes_);
        use_driver = 0;
        drive_handle = std::move(file);
        return open_disk(mzr::sector_disk(drive_handle.get(), false, num), num, drive_type, 0);
    }
    if (drive_type != kTypeMzrDrive)
        return open_disk(nullptr, num, drive_type, 0);

    platform::ScopedLock lock(hda_lock);
    tracking_ = false;
    lvt_log().log(kTagReader, 3, "MZR drive_open() ---- number = %d, type = %d", num, drive_type);
    number = num;
    type = drive_type;
    uint32_t unit_sectors = 0, unit_count = 0, rounded = 0, total = 0;
    std::unique_ptr<platform::Handle> handle;
    std::string why;
    if (!open_drive_handle(use_driver != 0, handle, name ? name : "", num, kCheckMzrSystem, &unit_sectors, &unit_count,
                           &rounded, &total, dev_, &why))
        return fail_with(HDA_E_DRIVE, why);
    drive_handle = std::move(handle);
    set_disk(mzr::sector_disk(drive_handle.get(), use_driver != 0, num));
    Geometry g;
    g.seg_size = unit_sectors;
    g.seg_num = unit_count;
    g.sys_size = rounded;
    const HDA_STATUS st = open_drive_layout(g, total);
    // An image cut inside its last sector opens with that sector's missing
    // bytes as zeros; the recording says so.
    if (const uint32_t cut = platform::cut_sector_bytes(num); cut != 0 && !HDA_FAILED(st)) {
        damage_.missing_bytes = cut;
        damage_.note = "the drive image is truncated: it ends " + std::to_string(cut) +
                       " byte(s) short of a whole last sector, which reads as zeros";
        lvt_log().log(kTagReader, 1, "MZR drive_open() ---- %s", damage_.note.c_str());
    }
    return st;
}

HDA_STATUS CHV_MZR::open_disk(std::unique_ptr<Disk> disk, uint8_t num, uint8_t drive_type, uint32_t total)
{
    if (!dev_)
        return HDA_E_NOMEM;
    platform::ScopedLock lock(hda_lock);
    tracking_ = false;
    set_disk(std::move(disk));
    number = num;
    type = drive_type;
    width = height = 0;
    audio = 0;
    res = 0;
    frame_tag = 0;
    if (drive_type != kTypeMzrDrive && drive_type != kTypeMzrImage)
        return open_finish();
    if (!disk_)
        return HDA_E_FAIL;
    if (drive_type == kTypeMzrImage)
        return open_image();

    // The layout check the sector layer makes when it opens a drive:
    // sector 2008 is the block index of segment 0, block 0, and the device
    // header starts the last segment.
    lvt_log().log(kTagReader, 3, "MZR drive_open() ---- number = %d, type = %d", num, drive_type);
    Geometry g = geometry_for(total);
    if (g.seg_num < 2 || !read_sectors(scratch_, kIndexSectorInBlock, 1) || get32(scratch_, 512, 0) != kIndexMagic ||
        !read_sectors(dev_, int64_t(g.sys_size) - g.seg_size, 1))
        return fail_with(HDA_E_DRIVE, "not an MZR recorder drive: no block index at sector " +
                                          std::to_string(kIndexSectorInBlock) + " or no device header");
    return open_drive_layout(g, total);
}

HDA_STATUS CHV_MZR::open_drive_layout(const Geometry& g, uint32_t total)
{
    if (dev_word(kDevMagic) == 0)
        return fail_with(HDA_E_DRIVE, "no MZR device header at sector " +
                                          std::to_string(int64_t(g.sys_size) - g.seg_size) +
                                          ", the first of the last system unit: the drive is truncated or damaged");
    if (g.seg_num < 2 || g.seg_size < 2 * kBlockSectors || g.seg_size % kBlockSectors != 0)
        return fail_with(HDA_E_DRIVE, "impossible layout: " + std::to_string(g.seg_num) + " segments of " +
                                          std::to_string(g.seg_size) + " sectors");
    total_sectors = total;
    seg_size_ = g.seg_size;
    seg_num_ = ring_n_ = geo_seg_num_ = g.seg_num;
    sys_size_ = g.sys_size;
    sector_base = 0;
    base_ = 0;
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
        return fail_with(HDA_E_NOVIDEO, "none of its " + std::to_string(seg_num_) +
                                            " segments holds a valid segment header: nothing recorded");
    TrackSet& set = sets_[0];
    uint32_t b = 0;
    for (; b + 1 < blk_per_seg_; ++b) {
        blk_load(set, s, b);
        BlockIndex idx = parse_block_index(set.index, kIndexBytes);
        if (idx.has_magic() && idx.valid())
            break;
    }
    if (b + 1 >= blk_per_seg_)
        return fail_with(HDA_E_NOVIDEO,
                         "segment " + std::to_string(s) + " holds no block with a valid block index: nothing recorded");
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
    // An image cut short opens and plays what it holds; the note says what
    // is missing (and why nothing shows, when no picture was found).
    damage_ = SourceDamage{};
    if (const std::string short_by = image_shortfall(); !short_by.empty()) {
        damage_.missing_bytes = image_missing_bytes();
        damage_.note = short_by;
        lvt_log().log(kTagReader, 1, "MZR open ---- %s", short_by.c_str());
    }
    failure_ = damage_.note;
    return HDA_OK;
}
