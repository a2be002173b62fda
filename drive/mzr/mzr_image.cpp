// disk_image: writes the marked archive range as an MZR image file: the
// device header with the archive words, the end segment's header, then the
// raw sectors of the range in ring order.
//
// The words of the image are worked out under hda_lock; the copy, which may
// take hours on a large range, runs without it, so that playback and the
// progress query (trk_time) go on meanwhile. It reads the disk only, as the
// preload worker does, and keeps its counts in its own ImageCopy.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "drive/lvt_log.h"
#include "drive/mzr/mzr.h"
#include "platform/message_box.h"
#include "platform/output_file.h"

using namespace mzr;

namespace {
constexpr uint32_t kCopySectors = 2048;
constexpr size_t kCopyBuffer = 1126400;  // 2200 sectors

// Nothing is left under the name (the temporary file is gone); the box says
// which file and why.
HDA_STATUS image_write_failed(const char* path, int error)
{
    lvt_log().log(kTagMzrSearch, 1, "Arv Mzr ---- write to %s failed", path);
    platform::message_box(std::string("Cannot write image file ") + path + ": " + platform::system_reason(error) +
                              ". Nothing was kept under that name.",
                          "Error", platform::kMbOk | platform::kMbIconError);
    return HDA_E_FILE;
}
}  // namespace

// Copies count sectors from sector `from` to the file in chunks of 2048,
// advancing trk_time from `t0` by time_per_mb per chunk. A chunk that cannot
// be read is written as zeros, so the image keeps its addressing; its
// sectors are counted and logged, for the caller to report.
int CHV_MZR::copy_run(platform::OutputFile& out, uint8_t* buf, int64_t from, int64_t count, double t0,
                      double time_per_mb, const char* line, bool with_time, ImageCopy& copy)
{
    if (count <= 0)
        return 0;
    int64_t chunks = count / kCopySectors;
    for (int64_t k = 0; k <= chunks; ++k) {
        uint32_t n = k < chunks ? kCopySectors : static_cast<uint32_t>(count % kCopySectors);
        if (n == 0)
            break;
        int64_t at = from + k * kCopySectors;
        if (!read_sectors(buf, at, n)) {
            lvt_log().log(kTagMzrSearch, 3, "Arv Mzr ---- sectors %lld-%lld unreadable, written as zeros",
                          static_cast<long long>(at), static_cast<long long>(at + n - 1));
            std::memset(buf, 0, size_t(n) * kSectorBytes);
            copy.unreadable += n;
        }
        if (const int e = out.write(buf, size_t(n) * kSectorBytes))
            return e;
        copy.done += n;
        if (image_progress_)
            image_progress_(copy.done, copy.total);
        if (k < chunks) {
            trk_time.sec = static_cast<uint32_t>(static_cast<int64_t>(t0 + double(k) * time_per_mb));
            if (k % 256 == 0) {
                if (with_time)
                    lvt_log().log(kTagMzrSearch, 3, line, static_cast<int>(at), trk_time.sec.load());
                else
                    lvt_log().log(kTagMzrSearch, 3, line, static_cast<int>(at));
            }
        }
    }
    return 0;
}

// Checks the marked range and fills the plan: the sectors to copy and the
// image's device and segment headers. Needs hda_lock.
HDA_STATUS CHV_MZR::plan_image_locked(ImagePlan* plan)
{
    if (!tracking_ || arv_end < arv_begin)
        return HDA_E_ARG;
    read_index(arv_start_seg_, arv_start_blk_, scratch_);
    MediaEntry e;
    uint32_t offset = 0;
    if (parse_entry(scratch_, kIndexBytes, static_cast<uint32_t>(arv_start_media_), &e) && e.offset < kBlockBytes)
        offset = e.offset;
    const int64_t start = block_sector(arv_start_seg_, arv_start_blk_) + (offset >> 9);
    const int64_t end = block_sector(arv_end_seg_, arv_end_blk_) + kBlockReadSectors;
    lvt_log().log(kTagMzrSearch, 3, "Arv Mzr ---- begin32M %d begin01M %d begin88M %d startSector %d starttime = %d, ",
                  arv_start_seg_, arv_start_blk_, arv_start_media_, static_cast<int>(start), arv_begin);
    lvt_log().log(kTagMzrSearch, 3, "Arv Mzr ---- end32M %d end01M %d end88M %d endSector %d endtime = %d, ",
                  arv_end_seg_, arv_end_blk_, arv_end_media_, static_cast<int>(end), arv_end);
    // The range wraps when its end block lies before its start block. The
    // end sector, which counts the end block's spill, is no test of that:
    // where the recorder overtook its oldest recording, the latest block
    // lies right before the oldest and its spill runs past the start. Only
    // a drive's ring wraps; an image numbers its segments on.
    const bool wrap = block_sector(arv_end_seg_, arv_end_blk_) < block_sector(arv_start_seg_, arv_start_blk_);
    // A ring goes round at the device header's segment: a range that starts
    // there or past it has no end of ring to copy up to.
    const int64_t ring_end = int64_t(sys_size_) - seg_size_;
    if (wrap && (is_image() || start >= ring_end))
        return HDA_E_ARG;
    plan->start = start;
    plan->end = end;
    plan->ring_end = ring_end;
    plan->wrap = wrap;
    plan->begin = arv_begin;
    plan->finish = arv_end;

    uint8_t* hdr = plan->header;
    std::memcpy(hdr, dev_, kSectorBytes);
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
    read_seg_header(arv_end_seg_, scratch_);
    std::memcpy(plan->seg_header, scratch_, kSegHeaderBytes);
    return HDA_OK;
}

HDA_STATUS CHV_MZR::disk_image(const char* path, uint32_t)
{
    failure_.clear();
    if (!path)
        return HDA_E_FAIL;
    auto plan = std::make_unique<ImagePlan>();
    {
        platform::ScopedLock lock(hda_lock);
        if (const HDA_STATUS st = plan_image_locked(plan.get()); st != HDA_OK)
            return fail_with(st, "the archive range is not marked, or it runs round the end of the recording");
    }
    // Checked first, so that a range that cannot be written leaves no file.
    // The image is written under a temporary name and renamed when whole.
    platform::OutputFile out;
    if (const int e = out.create(path))
        return fail_with(image_write_failed(path, e), platform::write_error_text(path, e));
    std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[kCopyBuffer]);
    if (!buf)
        return HDA_E_NOMEM;

    const ImagePlan& p = *plan;
    ImageCopy copy;
    image_unreadable_ = 0;
    copy.total = uint64_t(p.wrap ? p.ring_end - p.start + p.end : p.end - p.start);
    int e = out.write(p.header, kSectorBytes);
    if (!e)
        e = out.write(p.seg_header, kSegHeaderBytes);
    double span = double(p.finish - p.begin);
    if (!p.wrap) {
        int64_t chunks = (p.end - p.start) >> 11;
        double tpm = chunks ? span / double(chunks) : 0.0;
        lvt_log().log(kTagMzrSearch, 3, "Arv ---- timePerMB = %f", tpm);
        if (!e)
            e = copy_run(out, buf.get(), p.start, p.end - p.start, p.begin, tpm, "Arv ---- HD end write sector %d",
                         false, copy);
    } else {
        int64_t m1 = (p.ring_end - p.start) >> 11, m2 = p.end >> 11;
        double tpm = m1 + m2 ? span / double(m1 + m2) : 0.0;
        lvt_log().log(kTagMzrSearch, 3, "Arv cross ---- M1 = %d, M2 = %d, time/MB = %f", static_cast<int>(m1),
                      static_cast<int>(m2), tpm);
        if (!e)
            e = copy_run(out, buf.get(), p.start, p.ring_end - p.start, p.begin, tpm,
                         "Arv cross ---- HD end write sector %d time %d", true, copy);
        if (!e)
            e = copy_run(out, buf.get(), 0, p.end, p.begin + double(m1) * tpm, tpm,
                         "0 ---- end write sector %d time %d", true, copy);
    }
    if (!e)
        e = out.commit();
    if (e)
        return fail_with(image_write_failed(path, e), platform::write_error_text(path, e));
    image_unreadable_ = copy.unreadable;
    if (copy.unreadable > 0) {
        // Zeros must never pass for a whole copy: the image keeps its
        // addressing, and the caller learns that it is incomplete.
        const std::string text = std::string("The image ") + path +
                                 " is incomplete: " + std::to_string(copy.unreadable) +
                                 " sector(s) of the drive could not be read and were written as zeros.";
        lvt_log().log(kTagMzrSearch, 1, "Arv Mzr ---- %s", text.c_str());
        platform::message_box(text, "Error", platform::kMbOk | platform::kMbIconError);
        return fail_with(HDA_E_FAIL, text);
    }
    lvt_log().log(kTagMzrSearch, 3, "Arv Mzr ---- completed");
    return HDA_OK;
}
