/*
 * Prints a Manifest, plus an ImageInfo when one is given, as text through C stdio. Each drive,
 * segment, block, event, media and image line takes one fprintf, in the order the vectors hold
 * them.
 */
#include "tools/dvrgen/mzr/mzr_manifest_text.h"

#include <cstdio>

namespace dvrgen::mzr {

int write_manifest_text(const Manifest& m, const ImageInfo* image, const std::string& path)
{
    // Mode "w" creates the file or truncates an existing one.
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
        return -1;
    const Geometry& g = m.geometry;
    // Oldest and latest print as segment-block pairs.
    std::fprintf(f,
                 "drive total %u sys_size %u seg_size %u seg_num %u blk_per_seg %u rec %u oldest %u-%u "
                 "latest %u-%u ts %u te %u size %ux%u res %u audio %u frame_tag %u\n",
                 g.total_sectors, g.sys_size, g.seg_size, g.seg_num, g.blk_per_seg, m.rec_segment, m.oldest_segment,
                 m.oldest_block, m.latest_segment, m.latest_block, m.first_time, m.last_time, m.width, m.height, m.res,
                 m.audio_type, m.frame_tag);
    for (const SegmentInfo& s : m.segments)
        std::fprintf(f, "segment %u start %u end %u blocks %u\n", s.segment, s.start_time, s.end_time, s.block_count);
    for (const BlockInfo& b : m.blocks)
        std::fprintf(f, "block %u-%u start %u end %u entries %u bytes %u\n", b.segment, b.block, b.start_time,
                     b.end_time, b.entries, b.data_bytes);
    for (const EventInfo& e : m.events)
        std::fprintf(f, "event segment %u time %u type %u channel %u %s\n", e.segment, e.time, e.type, e.channel,
                     e.in_range ? "in range" : "outside");
    // Segment, block and index are joined with dashes. Micros are padded to six digits so that
    // time.micros reads as a decimal second, and the 64-bit PTS is cast to match %llu.
    for (const MediaInfo& e : m.media)
        std::fprintf(f, "media %u-%u-%u offset %u ch %u type 0x%02x time %u.%06u size %u trailer %u pts %llu\n",
                     e.segment, e.block, e.index, e.offset, e.channel, e.type, e.time, e.micros, e.size, e.trailer,
                     static_cast<unsigned long long>(e.pts));
    if (image != nullptr)
        std::fprintf(f, "image start %u-%u-%u end %u-%u-%u sectors %u-%u%s time %u-%u image_sectors %llu\n",
                     image->start_segment, image->start_block, image->start_media, image->end_segment, image->end_block,
                     image->end_media, image->start_sector, image->end_sector, image->wraps ? " wraps" : "",
                     image->begin_time, image->end_time, static_cast<unsigned long long>(image->image_sectors));
    // Errors while flushing buffered output show up in the result of fclose.
    return std::fclose(f) == 0 ? 0 : -1;
}

}  // namespace dvrgen::mzr
