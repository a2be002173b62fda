// The ZUZ block index: from the block table to per-channel block lists in
// playback order. A recorder writes fixed-size blocks round-robin and bumps a
// block's "round" each time it wraps, so playback order is (round, table
// position). Pure functions on the table bytes; the reader (CHV_ZUZ) does the
// disk reads and keeps the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "drive/zuz/zuz_layout.h"

namespace zuz {

inline constexpr int kChannels = 16;

// What a walk of the table in table order finds about its rounds.
struct RoundScan {
    uint32_t min_round = 0xFFFFFFFFu;
    uint32_t max_round = 1;
    int64_t latest = -1;  // last video entry of the highest round
    uint32_t oldest = 0;  // the entry after it, where the recorder writes next
};

// recover_mini's walk (logs its round lines). entries = table bytes / 16.
RoundScan scan_rounds(const uint8_t* table, size_t entries, Order order);

// Widens scan by a round found in a block trailer.
void widen_rounds(RoundScan& scan, uint32_t round);

struct ChannelList {
    std::vector<Entry> blocks;  // round replaced by the block number
    uint32_t rec = 0;           // recording segments
    uint32_t event = 0;         // event blocks
    uint32_t start = 0;         // first block's start
    uint32_t end = 0;           // last block's end
};

struct Index {
    ChannelList ch[kChannels];
    uint32_t total_blocks = 0;
    uint8_t chlist[kChannels] = {};
    uint8_t nch = 0;
    uint32_t ch_mask = 0;
    uint32_t segments = 0;
    uint32_t events = 0;
    uint32_t ts = 0;
    uint32_t te = 0;
    bool audio_seen = false;           // some listed block carries audio
    std::vector<uint32_t> bad_camera;  // table entries of video blocks left out: they name a camera beyond 15
};

// A video entry in playback order with the round it was sorted by.
struct Ranked {
    uint32_t round;
    Entry entry;  // round replaced by the block number
};

// rlist: the video entries of rounds [min_round, max_round] in playback
// order, round replaced by the table index. Entries naming a camera beyond
// 15 are left out with a log line. Sets total_blocks and audio_seen.
std::vector<Ranked> round_list(const uint8_t* table, size_t entries, Order order, const RoundScan& scan, Index& out);

// clist for drives: appends the ordered entries to their channels, counting
// segments (a gap of more than 2 s, or a start before the previous end) and
// events (flag bits 0-3), then sums up channels, ts and te. header_channels
// is the header's channel count (0 reads as 4); it sizes the lists whose
// allocation the log shows.
void channel_lists(const std::vector<Ranked>& ordered, uint16_t header_channels, Index& out);

// playlist_avr: archives have no rounds; the table is walked once in table
// order, events are flag bits 0-7, and [ts, te] is narrowed to the time every
// channel covers, starting from the header's ts and te.
void archive_lists(const uint8_t* table, size_t entries, Order order, uint32_t header_ts, uint32_t header_te,
                   Index& out);

// True when the gap from the previous block's end to this block's start opens
// a new recording segment.
inline bool opens_segment(uint32_t prev_end, uint32_t start) { return static_cast<uint32_t>(start - prev_end) > 2; }

}  // namespace zuz
