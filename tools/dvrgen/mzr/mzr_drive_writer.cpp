/*
 * Writes a whole synthetic MZR drive. check_recording validates the Recording, generate_media
 * encodes every frame and audio unit into a Spool, and plan_layout places those entries into
 * blocks and segments in the manifest. write_file then reads the spool back from its start, taking
 * one stream per entry in block order, and writes each block's records and index, then the segment
 * headers, the index magic of a formatted drive when segment 0's first block is unused, and the
 * device header. write_whole writes all of this under a temporary name and renames it to the
 * target path only when write_file succeeded.
 */
#include "tools/dvrgen/mzr/mzr_drive_writer.h"


#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/dvrgen/mzr/mzr_layout.h"
#include "tools/dvrgen/mzr/mzr_plan.h"
#include "tools/dvrgen/mzr/mzr_record.h"
#include "tools/dvrgen/mzr/mzr_stream.h"
#include "tools/dvrgen/output_file.h"

namespace dvrgen::mzr {

namespace {

// The drive file, written at sector offsets (sparse where nothing is written).
class Sink {
public:
    // ok_ uses file_ in its initialiser; this works because file_ is declared before ok_ and so is
    // constructed first.
    explicit Sink(const std::string& path)
        : ok_(file_.create(path) == 0)
    {
    }

    bool ok() const { return ok_; }
    // Sets the full drive length first, so that sectors never written stay holes in the sparse
    // file.
    bool size(uint64_t bytes) { return file_.set_size(bytes) == 0; }
    bool write(uint64_t at, const uint8_t* data, size_t bytes) { return file_.write_at(at, data, bytes) == 0; }
    bool close() { return file_.close() == 0; }

private:
    OutputFile file_;
    bool ok_;
};

uint64_t sector_bytes(uint64_t sector) { return sector * kSectorBytes; }

// Starts from kIndexBytes zeros and fills the header and one entry per media of the block.
// archive_types adds kArchiveTypeBit to every type, and each entry gets the manifest's res byte.
std::vector<uint8_t> block_index(const BlockInfo& b, const Manifest& m, bool archive_types)
{
    std::vector<uint8_t> idx(kIndexBytes, 0);
    store_le32(&idx[kIndexOffMagic], kIndexMagic);
    store_le32(&idx[kIndexOffStartTime], b.start_time);
    store_le16(&idx[kIndexOffCount], b.entries);
    for (uint32_t k = 0; k < b.entries; ++k) {
        const MediaInfo& e = m.media[b.first_media + k];
        uint8_t* p = &idx[kIndexOffEntries + k * kEntryBytes];
        store_le32(p + kEntryOffMagic, kEntryMagic);
        store_le32(p + kEntryOffOffset, e.offset);
        store_le32(p + kEntryOffTime, e.time);
        store_le32(p + kEntryOffSize, e.size);
        store_le32(p + kEntryOffMicros, e.micros);
        p[kEntryOffChannel] = e.channel;
        p[kEntryOffType] = archive_types ? static_cast<uint8_t>(e.type | kArchiveTypeBit) : e.type;
        p[kEntryOffRes] = m.res;
    }
    return idx;
}

std::vector<uint8_t> segment_header(const SegmentInfo& s, const Manifest& m)
{
    std::vector<uint8_t> h(kSegHeaderBytes, 0);
    store_le32(&h[kSegOffMagic], kSegHeaderMagic);
    store_le32(&h[kSegOffStartTime], s.start_time);
    store_le32(&h[kSegOffEndTime], s.end_time);
    store_le16(&h[kSegOffBlockCount], s.block_count);
    // Events are packed in manifest order, keeping only those of this segment; n is both the slot
    // and the final count.
    uint16_t n = 0;
    for (const EventInfo& e : m.events) {
        if (e.segment != s.segment)
            continue;
        uint8_t* p = &h[kSegOffEvents + n * kEventBytes];
        store_le32(p + kEventOffTime, e.time);
        p[kEventOffChannel] = e.channel;
        store_le32(p + kEventOffType, e.type);
        ++n;
    }
    store_le16(&h[kSegOffEventCount], n);
    return h;
}

// Writes block b's records; a record running past the index goes on at the
// next block's start.
bool write_block(Sink& sink, const Recording& rec, const BlockInfo& b, Manifest& m, Spool& spool,
                 std::vector<uint8_t>& data, std::string* error)
{
    const Geometry& g = m.geometry;
    const bool last = is_last_block(g, b.block);
    // Bytes in front of the index sector; records that reach past it spill into the next block.
    const uint32_t data_end = (last ? kLastIndexSector : kIndexSector) * kSectorBytes;
    // The last block of a segment has no following block in the same segment, so it cannot spill.
    if (last && b.data_bytes > data_end) {
        *error = "internal: spill from a segment's last block";
        return false;
    }
    // The caller's vector is reused from block to block; assign zeroes the gaps between records.
    data.assign(b.data_bytes, 0);
    std::vector<uint8_t> es;
    std::vector<uint8_t> record;
    for (uint32_t k = 0; k < b.entries; ++k) {
        const MediaInfo& e = m.media[b.first_media + k];
        // The entry size includes kPesHeaderBytes, which append_record puts in front of the
        // stream.
        if (spool.next(e.size - kPesHeaderBytes, &es) != 0) {
            *error = "cannot read the spooled streams back";
            return false;
        }
        record.clear();
        append_record(e, rec, es, &record);
        std::memcpy(data.data() + e.offset, record.data(), record.size());
    }
    const uint64_t start =
        sector_bytes(static_cast<uint64_t>(b.segment) * g.seg_size + static_cast<uint64_t>(b.block) * kBlockSectors);
    // Writing starts at the first entry's offset, so the start of a block that holds the previous
    // block's spill keeps the bytes that block wrote.
    const uint32_t first = m.media[b.first_media].offset;
    // When the data fits, the whole of it is written here; otherwise only the part up to the
    // index.
    const uint32_t head_end = std::min(b.data_bytes, data_end);
    bool ok = sink.write(start + first, data.data() + first, head_end - first);
    if (b.data_bytes > data_end)
        ok = ok && sink.write(start + kBlockBytes, data.data() + data_end, b.data_bytes - data_end);
    const std::vector<uint8_t> idx = block_index(b, m, rec.archive_types);
    ok = ok && sink.write(start + sector_bytes(last ? kLastIndexSector : kIndexSector), idx.data(), idx.size());
    if (!ok)
        *error = "write failed";
    return ok;
}

bool write_headers(Sink& sink, Manifest& m)
{
    const Geometry& g = m.geometry;
    uint16_t highest = 0;
    for (const SegmentInfo& s : m.segments) {
        const std::vector<uint8_t> h = segment_header(s, m);
        // Segment s's header lies kSegTailSectors before the start of segment s + 1.
        const uint64_t at = static_cast<uint64_t>(s.segment + 1) * g.seg_size - kSegTailSectors;
        if (!sink.write(sector_bytes(at), h.data(), h.size()))
            return false;
        highest = std::max(highest, s.segment);
    }
    // When segment 0's block 0 holds data, its own index at the same sector already carries the
    // magic.
    const bool block0_used = std::any_of(m.blocks.begin(), m.blocks.end(),
                                         [](const BlockInfo& b) { return b.segment == 0 && b.block == 0; });
    if (!block0_used) {
        // A formatted drive keeps the index magic at sector 2008 for the
        // recorder to recognise it.
        uint8_t idx[kSectorBytes] = {};
        store_le32(idx + kIndexOffMagic, kIndexMagic);
        if (!sink.write(sector_bytes(kIndexSector), idx, sizeof idx))
            return false;
    }
    // Device words are 4-byte little-endian values at word index * 4; all other words stay zero.
    uint8_t dev[kSectorBytes] = {};
    store_le32(dev + 4 * kDevWordMagic, kDevMagic);
    store_le32(dev + 4 * kDevWordRecSegment, m.rec_segment);
    store_le32(dev + 4 * kDevWordStartSegment, 0);
    store_le32(dev + 4 * kDevWordEndSegment, highest);
    return sink.write(sector_bytes(g.device_header_sector()), dev, sizeof dev);
}

int write_file(const Recording& rec, const std::string& path, Spool& spool, Manifest* manifest, std::string* error)
{
    Sink sink(path);
    // Creates the file and sets its full size before anything is written; either failing is
    // reported as "cannot create".
    if (!sink.ok() || !sink.size(sector_bytes(rec.total_sectors))) {
        *error = "cannot create " + path;
        return -1;
    }
    // Reading must begin at the first spooled stream, because write_block takes one stream after
    // another.
    if (spool.rewind() != 0) {
        *error = "cannot read the spooled streams back";
        return -1;
    }
    std::vector<uint8_t> data;
    for (const BlockInfo& b : manifest->blocks)
        if (!write_block(sink, rec, b, *manifest, spool, data, error))
            return -1;
    // The headers come after all blocks; a failed close also counts as a failed write.
    if (!write_headers(sink, *manifest) || !sink.close()) {
        *error = "write failed";
        return -1;
    }
    return 0;
}

}  // namespace

int write_drive(const Recording& rec, FrameSource& source, const std::string& path, Manifest* manifest,
                std::string* error)
{
    const char* why = nullptr;
    // Rejects a bad Recording before anything is encoded.
    if (check_recording(rec, &why) != 0) {
        *error = why;
        return -1;
    }
    Spool spool;
    std::vector<MediaInfo> media;
    if (generate_media(rec, source, &media, &spool) != 0) {
        *error = "cannot encode the recording";
        return -1;
    }
    // plan_layout takes the media list by move, so the manifest is the only copy afterwards.
    if (plan_layout(rec, std::move(media), manifest, &why) != 0) {
        *error = why;
        return -1;
    }
    // The drive appears under its name only when it is whole.
    constexpr int kRenameFailed = 1;
    // The callback turns a write_file failure into -1, with error already set, so only rc ==
    // kRenameFailed needs a message here.
    const int rc = write_whole(path, kRenameFailed, [&](const std::string& temp) {
        return write_file(rec, temp, spool, manifest, error) != 0 ? -1 : 0;
    });
    if (rc == kRenameFailed)
        *error = "cannot rename the drive to " + path;
    return rc == 0 ? 0 : -1;
}

}  // namespace dvrgen::mzr
