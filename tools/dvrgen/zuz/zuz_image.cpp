// write_zuz_image: a raw drive image as the recorder leaves its disk.
#include <cstdint>
#include <cstdio>

#include "tools/dvrgen/output_file.h"
#include "tools/dvrgen/zuz/zuz_drive_areas.h"
#include "tools/dvrgen/zuz/zuz_layout.h"
#include "tools/dvrgen/zuz/zuz_recorder.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

namespace dvrgen {

namespace {

// Must run after record_blocks has filled table_on_disk. audio_first is the camera of the first
// entry with the audio flag, or -1 when there is none, and in that case audio_type is 0.
void describe(const ZuzRecording& rec, const DriveLayout& l, ZuzManifest* m)
{
    m->tag = zuz_product_tag(rec.product, rec.sub_product);
    m->product = rec.product;
    m->sub_product = rec.sub_product;
    m->big_endian = rec.big_endian;
    m->width = rec.width;
    m->height = rec.height;
    m->block_size = rec.block_size;
    m->blocks = l.slots;
    m->nh = l.nh;
    m->nh_bytes = l.nh_bytes;
    m->mini_start = l.mini_start;
    m->v_start = l.v_start;
    m->log_start = l.log_start;
    m->log_size = l.log_size;
    m->drive_bytes = l.drive_bytes;
    m->log = rec.log;
    m->audio_first = -1;
    for (const TableEntry& e : m->table_on_disk) {
        if (e.flag & zuz::kFlagAudio) {
            m->audio_first = e.camera;
            break;
        }
    }
    m->audio_type = m->audio_first >= 0 ? zuz_audio_type(rec.product, rec.sub_product) : 0;
}

}  // namespace

namespace {

// Order: record_blocks writes the blocks and fills the manifest, then the table, the log and the
// header are written. Finally set_size gives the file the full drive length. Any failing step
// returns its code at once. ts and te are written as 0.
int write_image(const ZuzRecording& rec, const DriveLayout& layout, const std::string& path, ZuzManifest* m)
{
    OutputFile out;
    if (out.create(path) != 0)
        return GEN_E_FILE;
    if (int rc = record_blocks(rec, layout, out, m); rc != GEN_OK)
        return rc;
    describe(rec, layout, m);
    if (int rc = write_table(out, layout.mini_start, m->table_on_disk, rec.big_endian); rc != GEN_OK)
        return rc;
    if (int rc = write_log(out, rec.log, rec.big_endian); rc != GEN_OK)
        return rc;
    uint8_t header[zuz::kSector];
    build_header(rec, layout, uint32_t(m->blocks_written.size()), rec.big_endian, 0, 0, header);
    if (out.write_at(zuz::kHeaderOffset, header, sizeof header) != 0 || out.set_size(layout.drive_bytes) != 0 ||
        out.close() != 0)
        return GEN_E_FILE;
    return GEN_OK;
}

}  // namespace

// Validation and layout happen before any file is created, so bad arguments write nothing. The
// image is written to the path write_whole hands to the lambda. A local manifest is used when
// manifest is null.
int write_zuz_image(const ZuzRecording& rec, const std::string& path, ZuzManifest* manifest)
{
    if (int rc = validate_recording(rec); rc != GEN_OK)
        return rc;
    DriveLayout layout;
    if (int rc = plan_layout(rec, &layout); rc != GEN_OK)
        return rc;
    ZuzManifest local;
    return write_whole(path, GEN_E_FILE, [&](const std::string& temp) {
        return write_image(rec, layout, temp, manifest ? manifest : &local);
    });
}

}  // namespace dvrgen
