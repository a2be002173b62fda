// Every video unit of a recording in recording order, with the audio units
// of the audio channel in between, read straight from a reader (not through
// the playback graph): what the clock report and the lossless export walk.
//
// The walk uses track_next, not track_delv: it takes every unit a channel
// recorded, also those a backward step of the recorder's clock puts behind
// units already taken, which playback passes over. Channels come merged by
// their due times as in playback; within a channel the order is the order
// of recording.
//
// The reader is the caller's and must be indexed (track_init); the walk
// moves its position and speed. One thread walks.
#pragma once

#include <cstdint>
#include <memory>

#include "drive/hda.h"
#include "lumbra/unit_header.h"

namespace evidence {

struct WalkUnit {
    bool audio = false;  // an audio unit of the audio channel
    lumbra::UnitHeader header;
    const uint8_t* unit = nullptr;                     // header and payload as the reader wrote them
    size_t length = 0;                                 // bytes of unit: 64 + payload, checked against the buffer
    uint64_t source_offset = CHV_HDA::kUnknownOffset;  // video: where its record lies in the source
};

class UnitWalk {
public:
    // mzr: the reader is of the MZR family (its units count their length
    // differently).
    UnitWalk(CHV_HDA& reader, bool mzr);
    ~UnitWalk();

    // Forward at normal speed from `from` (device seconds; 0: the start of
    // the recording). False when the reader refuses the position.
    bool start(uint32_t from);
    // Gather the audio channel's units too (those the reader's audio
    // gathering hands out after each video unit).
    void set_audio(bool on) { audio_ = on; }

    // The next unit; false at the end of the recording. *out stays valid
    // until the next call.
    bool next(WalkUnit* out);

    // Units the reader handed out with a length that does not fit.
    uint64_t bad_units() const { return bad_units_; }

private:
    bool take_audio(WalkUnit* out);
    bool fill(WalkUnit* out, bool audio);

    CHV_HDA& reader_;
    bool mzr_;
    bool audio_ = false;
    bool audio_pending_ = false;  // ask for audio before the next video unit
    std::unique_ptr<uint8_t[]> buffer_;
    uint64_t bad_units_ = 0;
};

// The largest unit a reader hands out: a ZUZ frame may fill a whole block.
inline constexpr size_t kWalkBufferSize = (64u << 20) + 64 * 1024;

}  // namespace evidence
