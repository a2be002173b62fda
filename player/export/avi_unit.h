// One unit as GetOneFrame hands it out, checked and turned into what its AVI
// chunk holds. Two layouts arrive, by drive family:
//  - ZUZ ("SOLO"): the reader's 64-byte header, the video bytes at 64
//    (vsize at byte 28 of them, the rest up to size at byte 8 is meta data);
//    sub-second time at byte 24 in 100-ns units. Audio that came with a
//    frame: the decoded bytes at 32, their length at 28.
//  - MZR ("PENTA"): a 32-byte archive header, then at 32 the recorded PES
//    packet (length at 28) whose first 32 bytes are the PES header; PTS
//    seconds at 20 and microseconds at 24. Audio: decoded bytes at 64, length
//    at 28 counting 32 bytes of header in front of them.
// The video bytes are taken as recorded: nothing is re-encoded. Every length
// comes from the drive and is checked against the unit buffer's size before
// anything is read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lumbra/unit_header.h"

namespace player {

enum class UnitFamily : uint8_t { kMzr, kZuz };

struct PreparedUnit {
    bool video = false;
    bool key = false;  // I-frame (or audio)
    const uint8_t* data = nullptr;
    size_t size = 0;  // bytes of data
    // Written in front of data: the video-object-layer header of products
    // whose I-frames carry none.
    uint8_t prefix[lumbra::kVolHeaderSize] = {};
    size_t prefix_size = 0;
    int64_t time_ms = 0;  // video: recording time in ms, per family
};

enum class UnitVerdict {
    kChunk,  // goes into the file
    kSkip,   // nothing to write: a stream description, audio that decoded to nothing
    kBad,    // a length or code that cannot be right: skipped and counted
};

// unit holds unit_capacity bytes (what GetOneFrame may have filled).
UnitVerdict prepare_unit(UnitFamily family, const uint8_t* unit, size_t unit_capacity, PreparedUnit* out);

}  // namespace player
