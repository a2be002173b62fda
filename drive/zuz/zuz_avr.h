// Pure helpers of the ZUZ reader's search and export paths: the event
// records of a block trailer, the records of the recorder's log table, the
// header and part names of an ".avr" archive, and the observer through which a
// caller follows an archive being written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "drive/zuz/zuz_layout.h"

namespace zuz {

// Event records of a block trailer: u32 count at 204, u16 type bits from 208
// and u16 seconds from the block's start from 304. The two arrays hold 48
// entries each before they run into each other, so no more are read.
inline constexpr size_t kTrlEventVersion = 200;
inline constexpr size_t kTrlEventCount = 204;
inline constexpr size_t kTrlEventTypes = 208;
inline constexpr size_t kTrlEventOffsets = 304;
inline constexpr size_t kTrlVersion = 64;
inline constexpr uint32_t kMaxTrailerEvents = 48;

struct TrailerEvent {
    uint32_t time = 0;
    uint16_t type = 0;
};

struct TrailerEvents {
    uint32_t number = 0;   // the count as stored
    uint32_t used = 0;     // records read (number capped at 48)
    uint32_t dropped = 0;  // records whose time lies outside the block
    TrailerEvent ev[kMaxTrailerEvents];
};

// Reads the event records of the trailer at trl[0..size) in `order`. An
// event is dropped when its offset puts it after the block's end: the offset
// is a u16, and a corrupt one must not place an event hours away.
void trailer_events(const uint8_t* trl, size_t size, Order order, uint32_t block_start, uint32_t block_end,
                    TrailerEvents& out);

// The log table: 16-byte records from sector 17, read in groups (sectors
// 17-19, then four sectors per group), 4096 groups at most.
inline constexpr uint32_t kLogRecord = 16;
inline constexpr uint32_t kLogFirstSector = 17;
inline constexpr uint32_t kLogMaxGroups = 4096;
inline uint32_t log_group_sector(uint32_t g) { return g == 0 ? kLogFirstSector : 16 + 4 * g; }
inline uint32_t log_group_sectors(uint32_t g) { return g == 0 ? 3 : 4; }

// Copies the records of one group to out (same size as group) in
// little-endian order, up to the first record whose time word (u32 at 4) is
// 0. Returns the bytes copied; *ended tells whether that record was found.
size_t log_group_records(const uint8_t* group, size_t bytes, bool swap, uint8_t* out, bool* ended);

// The archive header: the source header with every converted field in
// little-endian order (bytes 28-111 stay raw, so byte 46 still tells the
// byte order of the blocks and the table), describing `blocks` blocks of bs
// bytes at k x bs, the table behind them and the range [ts, te].
void archive_header(const uint8_t* source, const Header& hdr, uint32_t blocks, uint32_t ts, uint32_t te,
                    uint8_t out[kSector]);

// "name.avr" -> "name-<part>.avr": the path without its last four characters
// followed by "-%d.avr".
std::string archive_part_name(const std::string& path, uint32_t part);

// One archive file as disk_image writes it.
struct AvrPart {
    std::string path;
    uint32_t part = 0;
    uint32_t blocks = 0;  // blocks written so far
    uint32_t total = 0;   // blocks the file is to hold
    uint32_t ts = 0, te = 0;
    uint64_t bytes = 0;       // bytes written so far
    uint32_t unreadable = 0;  // blocks written as zeros
    uint32_t skipped = 0;     // blocks of the source's table its index left out (damage().skipped_blocks)
    bool complete = false;    // table and header written, every block read, none left out
    // The file is under its name, whole (though perhaps with zeroed
    // blocks). A file that could not be written is not: nothing is left of
    // it, whatever blocks and bytes counted before the failure.
    bool on_disk = false;
    int error = 0;  // the errno of a file that could not be written
};

// Follows disk_image: called on the thread that runs it, after each block
// and when a file is finished (or abandoned: on_disk false).
class AvrObserver {
public:
    virtual ~AvrObserver() = default;
    virtual void on_block(const AvrPart& part) = 0;
    virtual void on_file(const AvrPart& part) = 0;
};

}  // namespace zuz

namespace zuz {

// "Cannot write archive file x: No space left on device" and the like: the
// text of a file error for the log and the user.
std::string file_error_text(const char* what, const std::string& path, int error);

}  // namespace zuz
