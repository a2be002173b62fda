/*
 * Cuts a time range out of a written drive file into a standalone image. write_image asks range_of
 * for the first and last video entries in the range and their sectors, then gives copy_image a
 * temporary path. copy_image reads the drive's device header and the end segment's header, fills
 * the archive words, sizes the image and writes both headers. It then copies the ring sectors with
 * copy_sparse in one run, or in two when the range passes the ring's end.
 */
#include "tools/dvrgen/mzr/mzr_image.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "tools/dvrgen/mzr/mzr_layout.h"
#include "tools/dvrgen/output_file.h"

namespace dvrgen::mzr {

namespace {

// Copies bytes [from, to) of src to dst at `at`, skipping the holes of src.
bool copy_sparse(OutputFile& src, uint64_t from, uint64_t to, OutputFile& dst, uint64_t at)
{
    // Data runs are found with SEEK_DATA and SEEK_HOLE and copied one block at a time. Holes are
    // never written, so they stay holes in a destination already sized to the whole image.
    std::vector<uint8_t> buf(kBlockBytes);
    uint64_t pos = from;
    while (pos < to) {
        const off_t data = ::lseek(src.fd(), static_cast<off_t>(pos), SEEK_DATA);
        if (data < 0)
            return errno == ENXIO;
        if (static_cast<uint64_t>(data) >= to)
            return true;
        const off_t hole = ::lseek(src.fd(), data, SEEK_HOLE);
        const uint64_t end = std::min<uint64_t>(to, hole < 0 ? to : static_cast<uint64_t>(hole));
        for (uint64_t p = static_cast<uint64_t>(data); p < end;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), end - p));
            if (src.read_at(p, buf.data(), n) != 0 || dst.write_at(at + (p - from), buf.data(), n) != 0)
                return false;
            p += n;
        }
        pos = end;
    }
    return true;
}

bool drive_wrapped(const Manifest& m)
{
    // Oldest after latest in ring order means recording has gone around the ring's end.
    return m.oldest_segment > m.latest_segment ||
           (m.oldest_segment == m.latest_segment && m.oldest_block > m.latest_block);
}

void put_word(uint8_t* dev, int word, uint32_t v) { store_le32(dev + 4 * word, v); }

// The archive words a player fills in before it writes the header sector.
void fill_archive_words(uint8_t* dev, const Manifest& drive, const ImageInfo& im)
{
    const Geometry& g = drive.geometry;
    const uint32_t seg_num = drive_wrapped(drive) ? g.seg_num : drive.latest_segment + 1u;
    // Word 37 is the start sector less the 11 header sectors that come before the copied body in
    // the image.
    put_word(dev, kDevWordSectorBase, im.start_sector - 11);
    put_word(dev, kDevWordSegSize, g.seg_size);
    put_word(dev, kDevWordSegNum, seg_num);
    put_word(dev, kDevWordSysSize, g.sys_size);
    put_word(dev, kDevWordStartGib, im.start_sector >> 21);
    put_word(dev, kDevWordStartSegment, im.start_segment);
    put_word(dev, kDevWordStartBlock, im.start_block);
    put_word(dev, kDevWordStartMedia, im.start_media);
    // A wrapping range counts its end one ring further on, in GiB and in segments, so the end
    // stays above the start. With 2560 segments, end segment 3 is written as 2562.
    put_word(dev, kDevWordEndGib, (im.end_sector >> 21) + (im.wraps ? g.sys_size >> 21 : 0));
    put_word(dev, kDevWordEndSegment, im.end_segment + (im.wraps ? seg_num - 1 : 0));
    put_word(dev, kDevWordEndBlock, im.end_block);
    put_word(dev, kDevWordEndMedia, im.end_media);
    put_word(dev, kDevWordLatestSegment, drive.latest_segment);
    put_word(dev, kDevWordOldestSegment, drive.oldest_segment);
    put_word(dev, kDevWordBeginTime, im.begin_time);
    put_word(dev, kDevWordEndTime, im.end_time);
    put_word(dev, kDevWordLatestBlock, drive.latest_block);
    put_word(dev, kDevWordOldestBlock, drive.oldest_block);
}
// The range from the first video entry at or after `from` to the last at or
// before `to`; false when there is none.
bool range_of(const Manifest& drive, uint32_t from, uint32_t to, ImageInfo* im)
{
    const auto& media = drive.media;
    auto is_video = [](const MediaInfo& m) { return m.type != kTypeAudio; };
    auto s =
        std::find_if(media.begin(), media.end(), [&](const MediaInfo& m) { return is_video(m) && m.time >= from; });
    auto e =
        std::find_if(media.rbegin(), media.rend(), [&](const MediaInfo& m) { return is_video(m) && m.time <= to; });
    // e.base() - 1 is e's forward position. If it lies before s, the two searches have crossed and
    // no video entry meets both bounds.
    if (s == media.end() || e == media.rend() || e.base() - 1 < s)
        return false;
    const Geometry& g = drive.geometry;
    im->start_segment = s->segment, im->start_block = s->block, im->start_media = s->index;
    im->end_segment = e->segment, im->end_block = e->block, im->end_media = e->index;
    im->begin_time = s->time;
    im->end_time = e->time;
    // The start rounds the record's byte offset down to a sector. The end is 2448 sectors past the
    // end block's start: its 2048 sectors plus the 400 spill sectors a reader loads.
    im->start_sector = s->segment * g.seg_size + s->block * kBlockSectors + (s->offset >> 9);
    im->end_sector = e->segment * g.seg_size + e->block * kBlockSectors + 2448;
    // Take 64 MB segments and a ring of 2559. A start at segment 2558 block 0 is sector
    // 335,282,176, and an end block 1 of segment 0 ends at 4496. The range wraps and takes 11 +
    // 131,072 + 4,496 = 135,579 sectors.
    im->wraps = im->end_sector < im->start_sector;
    const uint64_t ring_end = uint64_t{g.ring_segments()} * g.seg_size;
    im->image_sectors =
        11 + (im->wraps ? ring_end - im->start_sector + im->end_sector : im->end_sector - im->start_sector);
    return true;
}

bool copy_image(const std::string& drive_path, const Manifest& drive, const ImageInfo& im, const std::string& path)
{
    const Geometry& g = drive.geometry;
    OutputFile src;
    OutputFile dst;
    uint8_t dev[kSectorBytes];
    std::vector<uint8_t> seg(kSegHeaderBytes);
    // The end segment's header begins 12 sectors before that segment's end.
    const uint64_t seg_header = static_cast<uint64_t>(im.end_segment + 1) * g.seg_size - kSegTailSectors;
    if (src.open_read(drive_path) != 0 || dst.create(path) != 0 ||
        src.read_at(static_cast<uint64_t>(g.device_header_sector()) * kSectorBytes, dev, sizeof dev) != 0 ||
        src.read_at(seg_header * kSectorBytes, seg.data(), seg.size()) != 0)
        return false;
    fill_archive_words(dev, drive, im);
    const uint64_t body = 11ull * kSectorBytes;
    const uint64_t first_run = (im.wraps ? uint64_t{g.ring_segments()} * g.seg_size : im.end_sector) - im.start_sector;
    // Setting the size first gives the image its full length even when the range ends in a hole
    // that copy_sparse skips.
    bool ok = dst.set_size(im.image_sectors * kSectorBytes) == 0 && dst.write_at(0, dev, sizeof dev) == 0 &&
              dst.write_at(kSectorBytes, seg.data(), seg.size()) == 0 &&
              copy_sparse(src, uint64_t{im.start_sector} * kSectorBytes,
                          (uint64_t{im.start_sector} + first_run) * kSectorBytes, dst, body);
    if (ok && im.wraps)
        ok = copy_sparse(src, 0, uint64_t{im.end_sector} * kSectorBytes, dst, body + first_run * kSectorBytes);
    return ok && dst.close() == 0;
}

}  // namespace

int write_image(const std::string& drive_path, const Manifest& drive, uint32_t from, uint32_t to,
                const std::string& image_path, ImageInfo* info, std::string* error)
{
    ImageInfo im;
    if (!range_of(drive, from, to, &im)) {
        *error = "no video in the range";
        return -1;
    }
    // The image appears under its name only when it is whole.
    constexpr int kRenameFailed = 1;
    // A result equal to kRenameFailed is reported as a rename failure, and any other non-zero
    // result as a copy failure. `info` is set only on success.
    const int rc = write_whole(image_path, kRenameFailed, [&](const std::string& temp) {
        return copy_image(drive_path, drive, im, temp) ? 0 : -1;
    });
    if (rc != 0) {
        *error = rc == kRenameFailed ? "cannot rename the image to " + image_path
                                     : "cannot copy " + drive_path + " to " + image_path;
        return -1;
    }
    *info = im;
    return 0;
}

}  // namespace dvrgen::mzr
