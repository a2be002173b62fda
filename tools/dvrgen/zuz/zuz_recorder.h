// Simulates a ZUZ recorder filling its video area: frames of all channels in
// time order go into one open block per channel; a full block, or a gap in a
// channel's schedule, closes it and the recorder writes it to the next slot,
// round-robin, raising the round each time it wraps. The block table it keeps
// is returned for the caller to write, optionally stale by the last blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/dvrgen/output_file.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

namespace dvrgen {

struct DriveLayout {
    uint32_t slots = 0;
    uint32_t nh = 0;
    uint32_t nh_bytes = 0;
    uint64_t mini_start = 0;
    uint64_t v_start = 0;
    uint64_t log_start = 0;
    uint32_t log_size = 0;
    uint64_t drive_bytes = 0;
};

// Writes every block of the recording into `out` at v_start + slot x bs and
// fills the manifest's table, block, channel and round fields (not the
// header fields). Returns a GenStatus.
int record_blocks(const ZuzRecording& rec, const DriveLayout& layout, OutputFile& out, ZuzManifest* m);

}  // namespace dvrgen
