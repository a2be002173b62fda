// Lays a recording's media records out on the segment ring: which block each
// record goes into and at what offset, which segments and blocks are used and
// with what times, and which segment header carries each event.
//
// Blocks are filled in ring order up to 512 entries (or the recording's
// limit) or until the index would be reached. A block's last record may run
// on into the next block's first sectors, except from the last block of a
// segment and for the very last record; the next block's records then start
// after the spilled bytes.
//
// Ring placement by Wrap:
// - none: from segment 0, block 0 onwards.
// - segments: the oldest data fills whole segments from seg_num - 1 - n up to
//   the ring's end (n = half the segments the recording needs, at least 1);
//   the rest goes on from segment 0, block 0; the segments in between hold
//   nothing (no valid header).
// - inside: the oldest data fills segment 0 from block blk_per_seg / 2 to its
//   end, then segments 1, 2 ...; the newest blk_per_seg / 2 blocks are
//   segment 0's blocks from 0, so that the recorder's position (latest) lies
//   just below the oldest block in the same segment. Segment 0's header
//   describes the new pass (start time of its block 0, latest time) with all
//   blk_per_seg blocks counted.
#pragma once

#include <vector>

#include "tools/dvrgen/mzr/mzr_recording.h"

namespace dvrgen::mzr {

// Fills everything in the manifest except media payload bytes; `media` comes
// from generate_media and moves into the manifest with positions filled in.
// Returns 0, or -1 with `why` set when the recording does not fit the wrap.
int plan_layout(const Recording& rec, std::vector<MediaInfo> media, Manifest* out, const char** why);

// Whether block b is its segment's last one (index 12 sectors lower).
inline bool is_last_block(const Geometry& g, uint32_t b) { return b + 1 == g.blk_per_seg; }

}  // namespace dvrgen::mzr
