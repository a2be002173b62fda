// dvrgen's public interface for the ZUZ family: describe a recording, write it
// as a raw drive image (as the recorder leaves its disk) or as an ".avr"
// archive file, and get back a manifest of what was written for the reader's
// tests to compare against.
//
// Times are device seconds (the recorder's calendar counted as UTC) with a
// separate millisecond part. Channels are numbered 0-15.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/dvrgen/audio_track.h"

namespace dvrgen {

enum GenStatus : int {
    GEN_OK = 0,
    GEN_E_ARG = -1,    // the description is inconsistent or out of range
    GEN_E_FILE = -2,   // the output cannot be created or written
    GEN_E_CODEC = -3,  // an encoder refused to work
};

// Event type bits of block flags and trailer event records.
inline constexpr uint16_t kEventAlarm = 1;
inline constexpr uint16_t kEventEvent = 2;
inline constexpr uint16_t kEventMotion = 4;
inline constexpr uint16_t kEventVideoLoss = 8;

struct Segment {
    uint32_t start = 0;  // first second recorded
    uint32_t end = 0;    // first second no longer recorded
};

struct EventPlan {
    uint32_t time = 0;
    uint16_t type = 0;  // kEvent* bits
};

// The recorder's clock was set back: from the true second `at` on, every
// frame reads `back` seconds earlier (as when summer time ends). The first
// frame after it starts a new block, as the recorder starts one.
struct ClockStep {
    uint32_t at = 0;
    uint32_t back = 0;
};

struct ChannelPlan {
    int channel = 0;                     // 0-15
    std::vector<Segment> schedule;       // ascending, not overlapping
    bool audio = false;                  // frames carry the product's audio type
    bool meta = false;                   // I-frames carry a meta part
    uint16_t phase_ms = 0;               // first frame of each segment at start + phase_ms
    std::vector<EventPlan> events;       // only events inside a segment are recorded
    std::vector<ClockStep> clock_steps;  // ascending by at
};

// A record of the drive's log table (16 bytes on disk: u8 kind, u8 channel,
// u16 code, u32 time, u32 param1, u32 param2). Time 0 ends the table; a log
// of kZuzLogCapacity records fills the area and has no end record.
struct LogRecordPlan {
    uint8_t kind = 0;
    uint8_t channel = 0;
    uint16_t code = 0;
    uint32_t time = 0;
    uint32_t param1 = 0;
    uint32_t param2 = 0;
};

inline constexpr size_t kZuzLogCapacity = 16383 * 512 / 16;

struct ZuzRecording {
    // Header product code: 67 KTRA, 65 OBLE, 1 M2VD/M264, 2, 4, 5 T264, 16,
    // 18, 19 SRBC. Other codes (and product 1 with another sub-product) are
    // written too, without audio: models a reader does not know.
    uint32_t product = 67;
    uint32_t sub_product = 0;  // product 1: 0 M2VD, 2 M264
    bool big_endian = false;
    bool magic_f = false;          // "HvVf" instead of "HvVd"
    uint16_t header_channels = 0;  // 0: 4, 8 or 16, whichever holds every channel
    int width = 352;               // 352x288, 704x240, 704x480 or 704x576
    int height = 288;
    int fps = 25;                       // 1-30
    int gop = 25;                       // an I-frame every gop frames, 1-600
    int quantiser = 6;                  // 2-31
    Signal signal = Signal::beep;       // the sound recorded (tools/dvrgen/audio_track.h)
    bool reuse_video = false;           // repeat one encoded GOP per channel and segment, and one
                                        // encoded second of sound (types 20 and 68): for long drives
    uint32_t block_size = 2u << 20;     // bytes, multiple of 512, 64 KiB - 2 MiB
    uint64_t drive_bytes = 4ull << 30;  // apparent size of the raw image
    uint32_t start_slot = 0;            // block slot the recorder writes first
    uint32_t start_round = 1;           // round of that first pass
    uint32_t stale_blocks = 0;          // last blocks written after the table was flushed (<= 32)
    uint32_t table_blocks = 0;          // blocks written in all, when more than the recording fills:
                                        // the channels go on in turn, each block as long as the
                                        // channel's last one, with only its table entry and trailer
                                        // written (large drives for index benchmarks, in seconds)
    std::vector<ChannelPlan> channels;
    std::vector<LogRecordPlan> log;
};

// A block-table entry as the fields read (16 bytes on disk).
struct TableEntry {
    uint8_t type = 0;
    uint8_t camera = 0;
    uint16_t flag = 0;
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t round = 0;

    bool operator==(const TableEntry&) const = default;
};

struct FrameInfo {
    uint32_t sec = 0;
    uint16_t ms = 0;
    bool intra = false;
    uint32_t block = 0;   // slot (drive) or index (archive) of its block
    uint32_t offset = 0;  // byte offset of the record in its block
    uint32_t seq = 0;
    uint32_t video_bytes = 0;  // MPEG-4 bytes (without the private header)
    uint32_t audio_bytes = 0;
    uint32_t meta_bytes = 0;
};

struct BlockInfo {
    uint32_t block = 0;  // slot (drive) or index (archive)
    TableEntry entry;    // the true entry, as in the block's trailer
    uint32_t frames = 0;
    uint16_t iframes = 0;
    uint8_t ipages = 0;
    std::vector<EventPlan> events;  // trailer event records (absolute times)
};

struct ChannelManifest {
    int channel = 0;
    std::vector<uint32_t> blocks;   // in playback order
    std::vector<FrameInfo> frames;  // in time order
    std::vector<EventPlan> events;
    uint32_t segments = 0;  // runs of blocks with at most 2 s between them
};

struct ZuzManifest {
    std::string tag;  // "KTRA", "M2VD", ...
    uint32_t product = 0;
    uint32_t sub_product = 0;
    bool big_endian = false;
    int width = 0;
    int height = 0;
    int audio_type = 0;    // 0, 17, 20 or 68
    int audio_first = -1;  // camera of the first table entry with audio
    uint32_t block_size = 0;
    uint32_t blocks = 0;  // table entries (drive: slots; archive: blocks)
    uint32_t nh = 0;
    uint32_t nh_bytes = 0;
    uint64_t mini_start = 0;
    uint64_t v_start = 0;
    uint64_t log_start = 0;
    uint32_t log_size = 0;
    uint64_t drive_bytes = 0;
    uint32_t ts = 0;  // earliest frame second of the surviving video
    uint32_t te = 0;  // latest frame second
    uint32_t min_round = 0;
    uint32_t max_round = 0;
    std::vector<TableEntry> table_on_disk;  // as written, stale entries included
    std::vector<TableEntry> table_true;     // after repair from the trailers
    std::vector<BlockInfo> blocks_written;  // surviving blocks, by slot or index
    std::vector<ChannelManifest> channels;  // channels with video, ascending
    std::vector<LogRecordPlan> log;
};

// Four-character tag of a product, "" when the product is not one dvrgen writes.
std::string zuz_product_tag(uint32_t product, uint32_t sub_product);
// Audio type the product carries: 20, 17 or 68; 0 for an unknown product.
int zuz_audio_type(uint32_t product, uint32_t sub_product);

// Writes a sparse raw drive image of drive_bytes bytes. `manifest` may be null.
int write_zuz_image(const ZuzRecording& rec, const std::string& path, ZuzManifest* manifest);

// Writes an ".avr" archive of the whole recording (at most 1024 blocks): the
// blocks channel after channel, each channel's in playback order, at k x
// block_size; then the table; then the header in the last 512 bytes.
int write_zuz_archive(const ZuzRecording& rec, const std::string& path, ZuzManifest* manifest);

// A text dump of the manifest (header fields, every used table entry with the
// stale table's version where it differs, channel block orders, events, log).
int write_manifest_text(const ZuzManifest& m, const std::string& path);

// Number of block slots a raw image of rec.drive_bytes gets; 0 when too small.
uint32_t zuz_drive_slots(const ZuzRecording& rec);

// 2026-12-12 10:00:00 in device seconds: where the standard recordings start.
inline constexpr uint32_t kStandardStart = 1797069600;

// The recording the command line and the demo make. Channel c (0 to
// channels - 1) records from kStandardStart for `minutes`, except:
// c % 4 == 1 pauses for 20 s at a third of the length (recordings of a minute
// or more), c % 4 == 3 starts 10 s late. Even channels carry audio (when
// `audio`), channel 0 carries meta parts, odd channels' frames are 20 ms
// later in each frame interval. Events: one every 45 s per channel from 15 + 5c
// s on, cycling MOTION, ALARM, EVENT; a VLOSS where a pause ends. The log
// table records power on, the start and stop of every channel and the events.
// `seconds` (when not 0) gives the length in seconds instead of `minutes`;
// `records` (when not empty) says which channels record and when, instead of
// the schedules above.
struct ChannelRecord {
    int channel = 0;
    std::vector<Segment> spans;  // seconds after kStandardStart, ascending
};
struct StandardOptions {
    uint32_t product = 67;
    uint32_t sub_product = 0;
    int channels = 4;
    int minutes = 3;
    uint32_t seconds = 0;
    std::vector<ChannelRecord> records;
    // Channel c's clock steps back: at seconds after kStandardStart (true
    // time), by back seconds.
    struct ClockBack {
        int channel = 0;
        uint32_t at = 0;
        uint32_t back = 0;
    };
    std::vector<ClockBack> clock_back;
    int width = 352;
    int height = 288;
    int fps = 25;
    int gop = 25;
    bool audio = true;
    bool big_endian = false;
    bool wrap = false;   // the recorder's first pass ends two blocks in: round 2 at the table's start
    bool stale = false;  // the last 3 blocks are missing from the table
    bool reuse_video = false;
    uint32_t block_size = 2u << 20;
    uint64_t drive_bytes = 4ull << 30;
};
ZuzRecording zuz_standard_recording(const StandardOptions& opt);

// The demo: the standard recording of a KTRA recorder with 4 channels.
ZuzRecording zuz_demo_recording(int minutes);
}  // namespace dvrgen
