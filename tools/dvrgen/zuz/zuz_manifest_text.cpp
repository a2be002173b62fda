// A readable dump of a manifest, for people comparing a reader's view of a
// drive with what dvrgen wrote.
#include <cstdio>

#include "tools/dvrgen/zuz/zuz_recording.h"

namespace dvrgen {

namespace {

// Writes one entry without a newline, so the caller can append the on-disk entry after it.
void print_entry(FILE* f, const TableEntry& e)
{
    std::fprintf(f, "type %u camera %u flag 0x%04x start %u end %u round %u", e.type, e.camera, e.flag, e.start, e.end,
                 e.round);
}

}  // namespace

// Writes the drive figures, then each slot, each channel and the log. Returns GEN_E_FILE when
// opening or closing fails.
int write_manifest_text(const ZuzManifest& m, const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return GEN_E_FILE;
    std::fprintf(f, "tag %s product %u sub %u %s %dx%d audio %d audio_first %d\n", m.tag.c_str(), m.product,
                 m.sub_product, m.big_endian ? "big-endian" : "little-endian", m.width, m.height, m.audio_type,
                 m.audio_first);
    std::fprintf(f, "bs %u blocks %u nh %u nh_bytes %u mini_start %llu v_start %llu log %llu+%u bytes %llu\n",
                 m.block_size, m.blocks, m.nh, m.nh_bytes, (unsigned long long)m.mini_start,
                 (unsigned long long)m.v_start, (unsigned long long)m.log_start, m.log_size,
                 (unsigned long long)m.drive_bytes);
    std::fprintf(f, "ts %u te %u rounds %u-%u\n", m.ts, m.te, m.min_round, m.max_round);
    // table_true is read with table_on_disk's indices, so it needs at least as many entries. Slots
    // empty in both tables are skipped. An on-disk entry that differs is shown in parentheses
    // after the true one.
    for (size_t i = 0; i < m.table_on_disk.size(); ++i) {
        if (m.table_on_disk[i].type == 0 && m.table_true[i].type == 0)
            continue;
        std::fprintf(f, "block %zu: ", i);
        print_entry(f, m.table_true[i]);
        if (!(m.table_on_disk[i] == m.table_true[i])) {
            std::fprintf(f, " (table: ");
            print_entry(f, m.table_on_disk[i]);
            std::fprintf(f, ")");
        }
        std::fprintf(f, "\n");
    }
    for (const ChannelManifest& c : m.channels) {
        // front() and back() need every channel to have at least one frame.
        std::fprintf(f, "channel %d: %zu blocks, %zu frames, %u segments, %u.%03u-%u.%03u\n", c.channel,
                     c.blocks.size(), c.frames.size(), c.segments, c.frames.front().sec, c.frames.front().ms,
                     c.frames.back().sec, c.frames.back().ms);
        std::fprintf(f, "  order:");
        for (uint32_t b : c.blocks)
            std::fprintf(f, " %u", b);
        std::fprintf(f, "\n");
        for (const EventPlan& e : c.events)
            std::fprintf(f, "  event %u type %u\n", e.time, e.type);
    }
    for (const LogRecordPlan& r : m.log)
        std::fprintf(f, "log kind %u channel %u code %u time %u %u %u\n", r.kind, r.channel, r.code, r.time, r.param1,
                     r.param2);
    // fclose flushes buffered output, so its result also covers the earlier writes.
    return std::fclose(f) == 0 ? GEN_OK : GEN_E_FILE;
}

}  // namespace dvrgen
