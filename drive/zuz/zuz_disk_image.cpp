// CHV_ZUZ disk_image: copies the archive range [arv_begin, arv_end] of every
// channel into ".avr" archive files of at most 1024 blocks each.
//
// File layout: block k at k x bs, each written as the bs bytes it has on the
// source (so the header's offsets hold for any block size), the 16-byte
// entries of those blocks at n x bs, then the 512-byte header.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "drive/zuz/zuz.h"
#include "drive/zuz/zuz_log.h"
#include "platform/output_file.h"
#include "platform/message_box.h"

using namespace zuz;

namespace {

constexpr uint32_t kMaxArchiveBlocks = 1024;

void error_box(const std::string& text)
{
    platform::message_box(text, "Error", platform::kMbOk | platform::kMbIconError);
}

}  // namespace

// Sets arv_first and arv_last of every channel for the range (arv_begin,
// end) and returns the blocks it takes. Needs hda_lock.
uint32_t CHV_ZUZ::arv_count(uint32_t end)
{
    uint32_t count = 0;
    for (int k = 0; k < nch; ++k) {
        const int c = chlist[k];
        Channel& p = pcd[c];
        if (p.blocks == 0 || !(p.list.front().start < end && p.list.back().end > arv_begin)) {
            p.arv_first = 1;
            p.arv_last = 0;
            zlog(9, "ZUZ disk_image() ---- ch %d: no video within ts/te = %d-%d", c, arv_begin, end);
            continue;
        }
        uint32_t i = 0;
        while (i + 1 < p.blocks && p.list[i].end <= arv_begin)
            ++i;
        p.arv_first = i;
        while (i + 1 < p.blocks && p.list[i].end < end)
            ++i;
        p.arv_last = i;
        count += p.arv_last - p.arv_first + 1;
    }
    return count;
}

HDA_STATUS CHV_ZUZ::disk_image(const char* path, uint32_t part)
{
    failure_.clear();
    if (!path || !*path)
        return HDA_E_FAIL;
    uint32_t saved_begin;
    {
        platform::ScopedLock lock(hda_lock);
        if (!io || nch == 0)
            return HDA_E_NOVIDEO;
        saved_begin = arv_begin;
    }
    HDA_STATUS st = HDA_OK;
    uint32_t unreadable = 0;
    for (;;) {
        uint32_t next = 0, bad = 0;
        st = disk_image_part(path, part, &next, &bad);
        unreadable += bad;
        if (HDA_FAILED(st) || next == 0)
            break;
        // The rest of the range goes to the next part.
        platform::ScopedLock lock(hda_lock);
        arv_begin = next;
        ++part;
    }
    {
        platform::ScopedLock lock(hda_lock);
        arv_begin = saved_begin;
    }
    if (HDA_SUCCEEDED(st) && (unreadable > 0 || damage_.skipped_blocks > 0)) {
        // Stale or made-up video must never stand in for what the drive did
        // not give: the blocks are zeros, and the caller learns of them, as
        // of the blocks the index had to leave out.
        std::string text = "The archive is incomplete:";
        if (unreadable > 0)
            text += " " + std::to_string(unreadable) +
                    " block(s) of the drive could not be read and were written as empty blocks.";
        if (damage_.skipped_blocks > 0)
            text += " " + std::to_string(damage_.skipped_blocks) + " block(s) of the source are not in it (" +
                    damage_.note + ").";
        zlog(3, "ZUZ disk_image() ---- %s", text.c_str());
        error_box(text);
        st = fail_with(HDA_E_FAIL, text);
    }
    return st;
}

HDA_STATUS CHV_ZUZ::disk_image_part(const std::string& path, uint32_t part, uint32_t* next_begin, uint32_t* unreadable)
{
    AvrPart ap;
    std::vector<ArchiveItem> plan;
    {
        platform::ScopedLock lock(hda_lock);
        const uint32_t begin = arv_begin;
        if (begin >= arv_end) {
            zlog(3, "ZUZ disk_image() ---- empty range %d-%d", begin, arv_end);
            return fail_with(HDA_E_ARG, "the archive range " + std::to_string(begin) + "-" + std::to_string(arv_end) +
                                            " is empty: its end must come after its begin");
        }
        uint32_t end = arv_end;
        uint32_t count = arv_count(end);
        if (count > kMaxArchiveBlocks) {
            ap.path = archive_part_name(path, part);
            zlog(3, "ZUZ disk_image() ---- propose file = %s", ap.path.c_str());
            uint32_t lo = begin, hi = end;
            while (hi - lo > 1) {
                const uint32_t mid = lo + (hi - lo) / 2;
                (arv_count(mid) <= kMaxArchiveBlocks ? lo : hi) = mid;
            }
            if (lo == begin) {
                // More than 1024 blocks within one second: only a corrupt
                // table gets here, and splitting by time cannot go on.
                zlog(3, "ZUZ disk_image() ---- range from %d cannot be split", begin);
                const char* text = "The archive range cannot be split into files of 1024 blocks: the block table "
                                   "of the drive is corrupt.";
                error_box(text);
                return fail_with(HDA_E_ARG, text);
            }
            end = lo;
            count = arv_count(end);
            *next_begin = end;
        } else {
            ap.path = part == 0 ? path : archive_part_name(path, part);
            zlog(3, "ZUZ disk_image() ---- last file = %s", ap.path.c_str());
            *next_begin = 0;
        }
        if (count == 0) {
            zlog(3, "ZUZ disk_image() ---- no video within ts/te = %d-%d", begin, end);
            return fail_with(HDA_E_NOVIDEO,
                             "no video is recorded between " + std::to_string(begin) + " and " + std::to_string(end));
        }
        // Each block takes its entry from the repaired table, the one the
        // block lists were built from, so the archive plays what the drive
        // plays even for blocks whose table entry on disk was stale.
        const uint8_t* table = at(kTableCopy);
        for (int k = 0; k < nch; ++k) {
            const int c = chlist[k];
            const Channel& p = pcd[c];
            if (p.arv_first > p.arv_last)
                continue;
            zlog(3, "ZUZ disk_image() ---- ch %d: archive nh start/end = %d-%d\n", c, p.arv_first, p.arv_last);
            for (uint32_t i = p.arv_first; i <= p.arv_last; ++i) {
                ArchiveItem item{static_cast<uint8_t>(c), p.list[i].round, {}};
                if (static_cast<uint64_t>(item.block) * kEntrySize + kEntrySize <= table_bytes)
                    std::memcpy(item.entry, table + static_cast<size_t>(item.block) * kEntrySize, kEntrySize);
                plan.push_back(item);
            }
        }
        ap.part = part;
        ap.ts = begin;
        ap.te = end;
        ap.total = static_cast<uint32_t>(plan.size());
    }
    // Written under a temporary name and renamed when whole: a part that
    // cannot be finished leaves nothing under its name.
    platform::OutputFile out;
    if (const int error = out.create(ap.path); error != 0) {
        zlog(3, "ZUZ disk_image() ---- open propose file failed = %d", error);
        error_box(file_error_text("Cannot create archive file", ap.path, error));
        ap.error = error;
        if (avr_observer)
            avr_observer->on_file(ap);
        return fail_with(HDA_E_FILE, platform::write_error_text(ap.path, error));
    }
    zlog(3, "ZUZ disk_image() ---- archive file %s ts/te = %d-%d", ap.path.c_str(), ap.ts, ap.te);
    const HDA_STATUS st = write_part(out, ap, plan);
    *unreadable = ap.unreadable;
    return st;
}

HDA_STATUS CHV_ZUZ::write_part(platform::OutputFile& out, AvrPart& ap, const std::vector<ArchiveItem>& plan)
{
    const double per_block = static_cast<double>(ap.te - ap.ts) / static_cast<double>(plan.size());
    std::vector<uint8_t> buf(hdr.bs);
    std::vector<uint8_t> table(plan.size() * kEntrySize);
    for (size_t k = 0; k < plan.size(); ++k) {
        const ArchiveItem& item = plan[k];
        if (!block_in_source(item.block) || !read_bytes(block_offset(item.block), buf.data(), hdr.bs)) {
            const uint64_t first = block_offset(item.block) / kSector;
            zlog(3, "ZUZ disk_image() ---- ch %d: block = %d unreadable, sectors %llu-%llu written as zeros",
                 item.channel, item.block, static_cast<unsigned long long>(first),
                 static_cast<unsigned long long>(first + hdr.bs / kSector - 1));
            std::memset(buf.data(), 0, hdr.bs);
            ++ap.unreadable;
        }
        if (const int error = out.write(buf.data(), hdr.bs))
            return output_failed(ap, error);
        std::memcpy(&table[k * kEntrySize], item.entry, kEntrySize);
        ++ap.blocks;
        ap.bytes += hdr.bs;
        uint32_t now;
        {
            platform::ScopedLock lock(hda_lock);
            trk_time.sec = now = ap.ts + static_cast<uint32_t>(per_block * ap.blocks);
        }
        zlog(4, "ZUZ disk_image() ---- ch %d: block = %d, ts/te = %d-%d, time = %d, total = %d", item.channel,
             item.block, ap.ts, ap.te, now, ap.blocks);
        if (avr_observer)
            avr_observer->on_block(ap);
    }
    uint8_t header[kSector];
    {
        platform::ScopedLock lock(hda_lock);  // the header copy lives in the work area
        archive_header(at(kHeaderCopy), hdr, ap.blocks, ap.ts, ap.te, header);
    }
    int error = out.write(table.data(), table.size());
    if (!error)
        error = out.write(header, kSector);
    if (!error)
        error = out.commit();
    if (error)
        return output_failed(ap, error);
    ap.bytes = out.size();
    ap.skipped = damage_.skipped_blocks;
    ap.complete = ap.unreadable == 0 && ap.skipped == 0;
    ap.on_disk = true;
    if (avr_observer)
        avr_observer->on_file(ap);
    return HDA_OK;
}

HDA_STATUS CHV_ZUZ::output_failed(AvrPart& ap, int error)
{
    const std::string text =
        file_error_text("Cannot write archive file", ap.path, error) + ". Nothing was kept under that name.";
    zlog(3, "ZUZ disk_image() ---- %s", text.c_str());
    error_box(text);
    ap.error = error;
    if (avr_observer)
        avr_observer->on_file(ap);  // on_disk stays false: the temporary file is gone
    return fail_with(HDA_E_FILE, platform::write_error_text(ap.path, error));
}
