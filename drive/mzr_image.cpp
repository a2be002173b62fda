// disk_image: writes the marked archive range as an MZR image file: the
// device header with the archive words, the end segment's header, then the
// raw sectors of the range in ring order.
#include <cstring>
#include <memory>
#include <new>

#include "drive/lvt_log.h"
#include "drive/mzr.h"

using namespace mzr;

namespace {
constexpr uint32_t kCopySectors = 2048;
constexpr size_t kCopyBuffer = 1126400;  // 2200 sectors
}  // namespace

// Copies count sectors from sector `from` to the file in chunks of 2048,
// advancing trk_time from `t0` by time_per_mb per chunk. A sector that
// cannot be read is written as zeros, so the image keeps its addressing.
bool CHV_MZR::copy_run(OutFile& out, uint8_t* buf, int64_t from, int64_t count, double t0, double time_per_mb,
                       const char* line, bool with_time)
{
    if (count <= 0)
        return true;
    int64_t chunks = count / kCopySectors;
    for (int64_t k = 0; k <= chunks; ++k) {
        uint32_t n = k < chunks ? kCopySectors : static_cast<uint32_t>(count % kCopySectors);
        if (n == 0)
            break;
        int64_t at = from + k * kCopySectors;
        if (!read_sectors(buf, at, n))
            std::memset(buf, 0, size_t(n) * kSectorBytes);
        if (!out.write(buf, size_t(n) * kSectorBytes))
            return false;
        image_done_ += n;
        if (image_progress_)
            image_progress_(image_done_, image_total_);
        if (k < chunks) {
            trk_time.sec = static_cast<uint32_t>(static_cast<int64_t>(t0 + double(k) * time_per_mb));
            if (k % 256 == 0) {
                if (with_time)
                    lvt_log().log(kTagMzrSearch, 3, line, static_cast<int>(at), trk_time.sec.load());
                else
                    lvt_log().log(kTagMzrSearch, 3, line, static_cast<int>(at));
            }
        }
        platform::sleep_ms(0);
    }
    return true;
}

HDA_STATUS CHV_MZR::disk_image(const char* path, uint32_t)
{
    if (!path)
        return HDA_E_FAIL;
    platform::ScopedLock lock(hda_lock);
    if (!tracking_ || arv_end < arv_begin)
        return HDA_E_ARG;
    read_index(arv_start_seg_, arv_start_blk_, scratch_);
    MediaEntry e;
    uint32_t offset = 0;
    if (parse_entry(scratch_, kIndexBytes, static_cast<uint32_t>(arv_start_media_), &e) && e.offset < kBlockBytes)
        offset = e.offset;
    int64_t start = block_sector(arv_start_seg_, arv_start_blk_) + (offset >> 9);
    int64_t end = block_sector(arv_end_seg_, arv_end_blk_) + kBlockReadSectors;
    lvt_log().log(kTagMzrSearch, 3, "Arv Mzr ---- begin32M %d begin01M %d begin88M %d startSector %d starttime = %d, ",
                  arv_start_seg_, arv_start_blk_, arv_start_media_, static_cast<int>(start), arv_begin);
    lvt_log().log(kTagMzrSearch, 3, "Arv Mzr ---- end32M %d end01M %d end88M %d endSector %d endtime = %d, ",
                  arv_end_seg_, arv_end_blk_, arv_end_media_, static_cast<int>(end), arv_end);
    // The range wraps when its end block lies before its start block. The
    // end sector, which counts the end block's spill, is no test of that:
    // where the recorder overtook its oldest recording, the latest block
    // lies right before the oldest and its spill runs past the start. Only
    // a drive's ring wraps; an image numbers its segments on.
    bool wrap = block_sector(arv_end_seg_, arv_end_blk_) < block_sector(arv_start_seg_, arv_start_blk_);
    // A ring goes round at the device header's segment: a range that starts
    // there or past it has no end of ring to copy up to.
    int64_t ring_end = int64_t(sys_size_) - seg_size_;
    if (wrap && (is_image() || start >= ring_end))
        return HDA_E_ARG;
    // Checked first, so that a range that cannot be written leaves no file.
    int err = 0;
    std::unique_ptr<OutFile> out = OutFile::create(path, &err);
    if (!out)
        return HDA_E_FILE;
    std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[kCopyBuffer]);
    if (!buf)
        return HDA_E_NOMEM;

    image_done_ = 0;
    image_total_ = uint64_t(wrap ? ring_end - start + end : end - start);

    uint8_t* hdr = scratch_;
    std::memcpy(hdr, dev_, 512);
    uint32_t n = is_image() ? dev_word(kDevSegNum) : geo_seg_num_;
    // A source image numbers the segments after its wrap on past the ring
    // (disk segment s as s + n - 1). The new image's words are those of the
    // disk: a range that starts after that wrap is numbered back into the
    // drive's segments, or no reader would take its start segment; one that
    // crosses it is a wrapped range like a drive's.
    int64_t ring = int64_t(n ? n - 1 : 0) * seg_size_;
    bool start_past = is_image() && n && arv_start_seg_ >= n - 1;
    bool end_past = is_image() && n && arv_end_seg_ >= n - 1;
    uint32_t renumber = start_past ? n - 1 : 0;
    int64_t first = base_ + start - (start_past ? ring : 0);
    int64_t last = base_ + end - (end_past ? ring : 0);
    bool crosses = wrap || (end_past && !start_past);
    auto put = [&](uint32_t w, uint32_t v) { store_le32(hdr + w * 4, v); };
    put(kDevSectorBase, static_cast<uint32_t>(first - kImageDataSector));
    if (!is_image()) {
        put(kDevSegSize, seg_size_);
        put(kDevSegNum, n);
        put(kDevSysSize, sys_size_);
    }
    put(kDevStartGib, static_cast<uint32_t>(first >> 21));
    put(kDevStartSeg, arv_start_seg_ - renumber);
    put(kDevStartBlk, arv_start_blk_);
    put(kDevStartMedia, static_cast<uint32_t>(arv_start_media_));
    put(kDevEndGib, static_cast<uint32_t>(last >> 21) + (crosses ? sys_size_ >> 21 : 0));
    put(kDevEndSeg, arv_end_seg_ - renumber + (wrap ? n - 1 : 0));
    put(kDevEndBlk, arv_end_blk_);
    put(kDevEndMedia, static_cast<uint32_t>(arv_end_media_));
    put(kDevStartTime, arv_begin);
    put(kDevEndTime, arv_end);
    bool ok = out->write(hdr, 512);
    read_seg_header(arv_end_seg_, scratch_);
    ok = ok && out->write(scratch_, kSegHeaderBytes);

    double span = double(arv_end - arv_begin);
    if (!wrap) {
        int64_t chunks = (end - start) >> 11;
        double tpm = chunks ? span / double(chunks) : 0.0;
        lvt_log().log(kTagMzrSearch, 3, "Arv ---- timePerMB = %f", tpm);
        ok = ok && copy_run(*out, buf.get(), start, end - start, arv_begin, tpm, "Arv ---- HD end write sector %d", false);
    } else {
        int64_t m1 = (ring_end - start) >> 11, m2 = end >> 11;
        double tpm = m1 + m2 ? span / double(m1 + m2) : 0.0;
        lvt_log().log(kTagMzrSearch, 3, "Arv cross ---- M1 = %d, M2 = %d, time/MB = %f", static_cast<int>(m1),
                      static_cast<int>(m2), tpm);
        ok = ok && copy_run(*out, buf.get(), start, ring_end - start, arv_begin, tpm,
                            "Arv cross ---- HD end write sector %d time %d", true);
        ok = ok && copy_run(*out, buf.get(), 0, end, arv_begin + double(m1) * tpm, tpm,
                            "0 ---- end write sector %d time %d", true);
    }
    if (!ok) {
        lvt_log().log(kTagMzrSearch, 1, "Arv Mzr ---- write to %s failed", path);
        return HDA_E_FILE;
    }
    lvt_log().log(kTagMzrSearch, 3, "Arv Mzr ---- completed");
    return HDA_OK;
}
