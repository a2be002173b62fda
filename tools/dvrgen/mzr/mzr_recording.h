// What dvrgen records onto a synthetic MZR drive, and the manifest of what it
// wrote, which the reader's tests compare against.
//
// Frame times. Channel c records during its spans [begin, end) of whole
// seconds. Within second t it writes `fps` frames; frame i of the second has
// the time t + i / fps, i.e. i * 1,000,000 / fps microseconds (integer
// division). Frames are numbered per channel from 0 across all its spans; the
// first frame of every span and every `gop`-th frame after it is an I-frame
// (0x81), the others P-frames (0x82). Audio, when present, follows the spans of
// `audio_channel`: units of 4096 sample pairs at 8 kHz (512 ms, ADPCM), 2048
// samples (256 ms, PCM types 6 and 7) or 896 sample pairs (112 ms, type 68)
// back to back from each span's begin, unit k starting at begin + k * duration.
//
// Record order. Records are written in order of time (seconds, microseconds),
// then channel, video before audio. The index entry's time is the whole
// second; the PES packet's PTS carries the fraction (mzr_record.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/dvrgen/mzr/mzr_geometry.h"

namespace dvrgen::mzr {

enum class Audio { none, adpcm, pcm };

// How the recorder's ring looks when the drive is taken out.
enum class Wrap {
    none,      // written once from segment 0, block 0
    segments,  // wrapped: the oldest segment lies above the latest one
    inside,    // wrapped, and the recorder is inside segment 0, whose early
               // blocks it has overwritten: oldest and latest share a segment
};

// The trailer after every video record, and the frame tag a reader derives.
enum class Trailer {
    none,       // frame tag 0
    tag_short,  // 0x88221177, flavour 3, 32 bytes of data: frame tag 1
    tag_long,   // 0x88221177, flavour 5, 144 bytes: frame tag 8
    atm_short,  // "0ATM", flavour 3: frame tag 1
    atm_long,   // "0ATM", flavour 5: frame tag 8
    liar,       // "LIAR", tag only: frame tag 32
};

struct Span {
    uint32_t begin = 0;  // device seconds, inclusive
    uint32_t end = 0;    // exclusive
};

struct Channel {
    uint8_t number = 0;  // 0-15
    std::vector<Span> spans;
};

struct Event {
    uint32_t time = 0;
    uint32_t type = 0;
    uint8_t channel = 0;
};

struct Recording {
    uint32_t total_sectors = 0;  // drive size; see marketed_sectors() and gib_sectors()
    std::vector<Channel> channels;
    int fps = 25;  // 1-30
    int gop = 25;  // frames from one I-frame to the next
    int width = 352;
    int height = 288;
    Audio audio = Audio::adpcm;
    uint8_t pcm_type = 6;       // PCM units: 6 A-law, 7 mu-law, 68 two-channel mu-law
    uint8_t audio_channel = 0;  // no audio when no channel has this number
    std::vector<Event> events;
    // Events go into the header of the segment written at their time (those
    // outside the recording are dropped); with stray_events each segment also
    // gets one event of type 15 an hour before its start time, outside its range.
    bool stray_events = true;
    Wrap wrap = Wrap::none;
    Trailer trailer = Trailer::none;
    // Blocks are closed after this many entries (1-512). Recorders close them
    // at 1 MB or 512 entries; a smaller value gives many blocks from a short
    // recording.
    uint32_t max_entries_per_block = 512;
    // Wrap::none only: the segment the recording starts in. Sector 2008 then
    // holds an empty block index (magic, no entries), as a formatted drive has.
    uint16_t first_segment = 0;
    // Store media types as archive copies do: 0x91, 0x92, 0x94 for 0x81, 0x82,
    // 0x84 (MediaInfo::type keeps the plain type).
    bool archive_types = false;
};

// A recording of `channels` channels from 0, all recording the same `seconds`
// from `start`, with events every 60 s; the rest at the defaults above.
Recording simple_recording(uint32_t total_sectors, int channels, uint32_t start, uint32_t seconds);

inline constexpr uint32_t kDefaultStart = 1'773'475'200;  // 2026-03-14 08:00:00

struct MediaInfo {
    uint8_t channel = 0;
    uint8_t type = 0;     // 0x81, 0x82, 0x84
    uint32_t time = 0;    // whole seconds
    uint32_t micros = 0;  // fraction of the second
    uint32_t frame = 0;   // frame number of the channel (audio: unit number)
    uint32_t size = 0;    // payload size: PES packet bytes
    uint64_t pts = 0;     // the 33-bit PTS written
    uint16_t segment = 0;
    uint16_t block = 0;
    uint16_t index = 0;    // entry number in the block index
    uint32_t offset = 0;   // byte offset of the record in its block
    uint32_t trailer = 0;  // trailer bytes after the PES packet
};

struct BlockInfo {
    uint16_t segment = 0;
    uint16_t block = 0;
    uint32_t start_time = 0;  // time of entry 0
    uint32_t end_time = 0;    // time of the last entry
    uint16_t entries = 0;
    uint32_t first_media = 0;  // index into Manifest::media
    uint32_t data_bytes = 0;   // bytes from the block start, spill included
};

struct SegmentInfo {
    uint16_t segment = 0;
    uint32_t start_time = 0;
    uint32_t end_time = 0;
    uint16_t block_count = 0;  // as written in the header
};

struct EventInfo {
    uint32_t time = 0;
    uint32_t type = 0;
    uint8_t channel = 0;
    uint16_t segment = 0;
    bool in_range = false;  // inside its segment's start-end range (exported)
};

struct Manifest {
    Geometry geometry;
    uint16_t rec_segment = 0;  // device header word 5
    uint16_t oldest_segment = 0;
    uint16_t oldest_block = 0;
    uint16_t latest_segment = 0;
    uint16_t latest_block = 0;
    uint32_t first_time = 0;  // time of the oldest entry
    uint32_t last_time = 0;   // time of the latest entry
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t res = 0;                    // resolution code in every entry
    uint8_t audio_type = 0;             // what a reader should find: 0, 2 or the PCM code
    uint8_t frame_tag = 0;              // 0, 1, 8 or 32
    std::vector<SegmentInfo> segments;  // in ring order, oldest first
    std::vector<BlockInfo> blocks;      // in ring order, oldest first
    std::vector<MediaInfo> media;       // in ring order
    std::vector<EventInfo> events;      // in ring order of their segments

    // The times of channel c's video frames, as seconds * 10^6 + microseconds.
    std::vector<uint64_t> frame_times(uint8_t channel) const;
};

// A range of an MZR drive written as a ".mzr" image.
struct ImageInfo {
    uint16_t start_segment = 0, start_block = 0, start_media = 0;
    uint16_t end_segment = 0, end_block = 0, end_media = 0;
    uint32_t start_sector = 0;  // disk sector of image sector 11
    uint32_t end_sector = 0;    // disk sector past the copied range
    uint32_t begin_time = 0, end_time = 0;
    bool wraps = false;  // the range runs over the ring's end
    uint64_t image_sectors = 0;
};

}  // namespace dvrgen::mzr
