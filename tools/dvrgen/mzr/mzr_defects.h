// Damage done to a drive that write_drive made, for the reader's tests of
// drives from the field: one bad index entry, a lost block index, a lost
// segment header. The manifest stays as written; the tests know what they broke.
#pragma once

#include <string>

#include "tools/dvrgen/mzr/mzr_recording.h"

namespace dvrgen::mzr {

enum class EntryDefect {
    bad_magic,     // entry magic 0
    time_too_old,  // time 978516996, one second before valid times begin
    channel_16,    // channel 16
    zero_size,     // payload size 0
    size_too_big,  // payload size 204,800
    unknown_type,  // media type 0x85
};

// Each returns 0, or -1 with `error` set. `media` indexes Manifest::media,
// `block` Manifest::blocks.
int damage_entry(const std::string& drive, const Manifest& m, size_t media, EntryDefect defect, std::string* error);
int clear_block_index(const std::string& drive, const Manifest& m, size_t block, std::string* error);
int clear_segment_header(const std::string& drive, const Manifest& m, uint16_t segment, std::string* error);

// Sector of the block index of (segment, block) on a drive of geometry g.
uint64_t index_sector(const Geometry& g, uint32_t segment, uint32_t block);

}  // namespace dvrgen::mzr
