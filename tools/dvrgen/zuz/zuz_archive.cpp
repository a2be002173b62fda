// write_zuz_archive: an ".avr" archive as the player's export writes it from
// a drive. The recording is first written to a temporary raw image beside
// the archive, then its blocks are copied channel after channel.
#include <cstdio>
#include <map>
#include <vector>

#include "tools/dvrgen/byte_order.h"
#include "tools/dvrgen/zuz/zuz_drive_areas.h"
#include "tools/dvrgen/zuz/zuz_layout.h"
#include "tools/dvrgen/zuz/zuz_recorder.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

namespace dvrgen {

namespace {

// Renumbers the drive manifest's blocks to archive indexes.
void remap(const ZuzManifest& drive, const std::map<uint32_t, uint32_t>& index, ZuzManifest* m)
{
    *m = drive;
    // The archive holds only the copied blocks, back to back from offset 0, so the block table
    // starts right after the last of them.
    m->blocks = uint32_t(index.size());
    m->nh_bytes = zuz::kEntrySize * m->blocks;
    m->mini_start = uint64_t(m->blocks) * m->block_size;
    m->v_start = 0;
    // Entries are indexed by archive index; a mapped index with no written block keeps a default
    // entry.
    m->table_on_disk.assign(index.size(), TableEntry{});
    m->blocks_written.assign(index.size(), BlockInfo{});
    for (const BlockInfo& b : drive.blocks_written) {
        // Every written block must appear in some channel's block list, or at() throws
        // std::out_of_range.
        uint32_t k = index.at(b.block);
        m->table_on_disk[k] = b.entry;
        m->blocks_written[k] = b;
        m->blocks_written[k].block = k;
    }
    m->table_true = m->table_on_disk;
    for (ChannelManifest& c : m->channels) {
        for (uint32_t& b : c.blocks)
            b = index.at(b);
        for (FrameInfo& f : c.frames)
            f.block = index.at(f.block);
    }
    // The camera of the first audio-flagged entry in archive order, or -1 when none is flagged;
    // audio_type is then 0.
    m->audio_first = -1;
    for (const TableEntry& e : m->table_on_disk) {
        if (e.flag & zuz::kFlagAudio) {
            m->audio_first = e.camera;
            break;
        }
    }
    m->audio_type = m->audio_first >= 0 ? zuz_audio_type(m->product, m->sub_product) : 0;
}

int copy_blocks(const ZuzRecording& rec, const ZuzManifest& drive, OutputFile& src, OutputFile& dst,
                std::map<uint32_t, uint32_t>* index)
{
    std::vector<uint8_t> block(rec.block_size);
    uint32_t k = 0;
    // Blocks go channel after channel in manifest order; channel 0 with slots 5 and 9 and channel
    // 1 with slot 7 give 5→0, 9→1, 7→2.
    for (const ChannelManifest& c : drive.channels) {
        for (uint32_t slot : c.blocks) {
            // The source sits at v_start plus slot times block size in the raw image; the
            // destination is packed from 0.
            if (src.read_at(drive.v_start + uint64_t(slot) * rec.block_size, block.data(), block.size()) != 0 ||
                dst.write_at(uint64_t(k) * rec.block_size, block.data(), block.size()) != 0)
                return GEN_E_FILE;
            (*index)[slot] = k++;
        }
    }
    return GEN_OK;
}

// The header is the drive's header in converted (little-endian) form, byte
// 46 still telling the source's byte order, so a reader converts the blocks
// and the table but not the header.
int write_tail(const ZuzRecording& rec, const ZuzManifest& m, OutputFile& dst)
{
    // The table follows the blocks, and the one-sector header follows the table at blocks *
    // block_size + kEntrySize * blocks.
    uint64_t table_at = uint64_t(m.blocks) * rec.block_size;
    if (int rc = write_table(dst, table_at, m.table_on_disk, rec.big_endian); rc != GEN_OK)
        return rc;
    DriveLayout l;
    plan_layout(rec, &l);
    // plan_layout's drive geometry is replaced with the archive's, so the header describes the
    // archive file rather than a drive.
    l.slots = m.blocks;
    l.mini_start = table_at;
    l.nh_bytes = zuz::kEntrySize * m.blocks;
    l.v_start = 0;
    uint8_t header[zuz::kSector];
    build_header(rec, l, m.blocks, false, m.ts, m.te, header);
    return dst.write_at(table_at + l.nh_bytes, header, sizeof header) == 0 ? GEN_OK : GEN_E_FILE;
}

int write_archive(const ZuzRecording& rec, const ZuzManifest& drive, const std::string& temp, const std::string& path,
                  ZuzManifest* manifest)
{
    // Refused before any file is opened, so nothing is left to remove.
    if (drive.blocks_written.size() > zuz::kArchiveMaxBlocks || drive.blocks_written.empty())
        return GEN_E_ARG;
    OutputFile src, dst;
    if (src.open_read(temp) != 0 || dst.create(path) != 0)
        return GEN_E_FILE;
    std::map<uint32_t, uint32_t> index;
    if (int rc = copy_blocks(rec, drive, src, dst, &index); rc != GEN_OK)
        return rc;
    ZuzManifest local;
    // remap needs somewhere to build the manifest even when the caller wants none.
    ZuzManifest* m = manifest ? manifest : &local;
    remap(drive, index, m);
    // The archive's total size: blocks, table and header sector.
    m->drive_bytes = m->mini_start + m->nh_bytes + zuz::kSector;
    if (int rc = write_tail(rec, *m, dst); rc != GEN_OK)
        return rc;
    // close is checked because a write error can surface only there.
    return dst.close() == 0 ? GEN_OK : GEN_E_FILE;
}

}  // namespace

int write_zuz_archive(const ZuzRecording& rec, const std::string& path, ZuzManifest* manifest)
{
    // One name for the intermediate raw image and one for the archive being built.
    std::string drive_temp = temp_path_beside(path);
    std::string temp = temp_path_beside(path);
    ZuzManifest drive;
    int rc = write_zuz_image(rec, drive_temp, &drive);
    if (rc == GEN_OK)
        rc = write_archive(rec, drive, drive_temp, temp, manifest);
    // The raw image is removed on every path once it has been read; the archive's temp file is
    // removed on failure, or renamed into place by publish_file.
    std::remove(drive_temp.c_str());
    if (rc != GEN_OK) {
        std::remove(temp.c_str());
        return rc;
    }
    return publish_file(temp, path) == 0 ? GEN_OK : GEN_E_FILE;
}

}  // namespace dvrgen
