// The lossless export: the recorded MPEG-4 video of one channel or of every
// recorded channel copied unchanged into Matroska or MP4, each frame
// presented at its recording time (so gaps and uneven rates play at their
// true pace), with the recorder's wall-clock time of each frame as a
// subtitle track (Matroska) and in a CSV beside the file (both), and the
// sound where it was recorded (Matroska: PCM, G.711 as recorded).
//
// It reads the recording straight from a reader of its own (not through the
// playback graph) in two walks: the first finds the channels, their
// pictures' stream headers and the sound, the second writes. The range is
// in recording time: it starts at each channel's first I-frame at or after
// `from` and ends before the first unit recorded after `to`.
//
// Runs on the caller's thread; the reader is the caller's and is moved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/export/archive_result.h"

class CHV_HDA;

namespace player {

struct LosslessRequest {
    CHV_HDA* reader = nullptr;  // indexed (track_init done)
    bool mzr = false;           // the reader's family
    int channel = -1;           // 0-15, or -1: every recorded channel
    uint32_t from = 0, to = 0;  // device seconds
    std::string path;           // OUT.mkv or OUT.mp4
};

struct LosslessTrack {
    uint32_t channel = 0;
    uint64_t frames = 0;
    uint64_t bytes = 0;
    uint64_t retimed = 0;               // frames whose time had to move on to keep the track in order
    int64_t first_us = 0, last_us = 0;  // recording times
};

struct LosslessResult {
    ArchiveStatus status = ArchiveStatus::kOk;
    std::string error;               // for a person, on failure
    std::vector<std::string> files;  // the container, then the CSV (final names)
    std::vector<LosslessTrack> tracks;
    std::string audio = "none";  // the sound track's coding, or why there is none
    uint64_t audio_units = 0, audio_bytes = 0;
    uint64_t skipped_units = 0;  // impossible lengths, pictures before a track's first I-frame
    double seconds = 0;          // playing time of the file
    bool ok() const { return status == ArchiveStatus::kOk; }
};

LosslessResult run_lossless_export(const LosslessRequest& request, const ArchiveCallbacks& callbacks);

// The video-object-layer header of an I-frame: the bytes before its first
// picture start code (00 00 01 B6); empty when it has none.
std::vector<uint8_t> vol_header_of(const uint8_t* frame, size_t size);

}  // namespace player
