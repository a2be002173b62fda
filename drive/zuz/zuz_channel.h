// Per-channel playback state of the ZUZ reader (the channel descriptor): its
// block list, its two block buffers inside the reader's work area, the due
// frame, the I-frame walk, the frame counters and the audio cursor.
// Every field is guarded by the reader's hda_lock; positions are byte offsets
// into the work area, so they stay valid when the area grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "drive/zuz/zuz_layout.h"
#include "platform/sync.h"

namespace zuz {

struct Buffer {
    size_t base = 0;
    size_t cr = 0;      // read position of the next frame
    size_t end = 0;     // the block trailer: base + bs - 512
    Trailer trl;        // parsed when loaded; iframes limited to the index pages
    int64_t held = -1;  // the block read into it, -1 when none (or the read failed)
};

inline constexpr size_t kAudioBuffer = 2048;
// The audio left in a block when the pictures leave it first: at most what
// one unit may hold for the pin (6144 G.723 bytes decode to 32 KB).
inline constexpr size_t kAudioCarry = 6144;
inline constexpr size_t kNoPos = ~size_t{0};

// The header and parts of the frame at a channel's active cr, as read once
// for the track engine, the delivery rules and read_video. `at` is the
// position it was read at; the bytes there only change when a block is
// loaded, so a load or a swap drops it (kNoPos).
struct DueFrame {
    size_t at = kNoPos;
    Frame f;
    FrameParts parts;
    bool parts_ok = false;
};

struct Channel {
    Buffer csb[2];
    std::vector<Entry> list;  // playback order; round holds the block number
    uint32_t blocks = 0;

    size_t ar = 0;       // audio read position
    uint8_t ar_buf = 0;  // which buffer ar lies in
    bool adata_in_frame = false;
    bool adata_in_carry = false;  // the audio held lies in `carry`
    size_t adata = 0;             // work-area offset of the audio handed out in place
    uint32_t a_sec = 0, a_ms = 0;
    uint16_t asize = 0;
    uint8_t a_wait = 0;

    uint8_t active = 0;
    int32_t nh = 0;
    int32_t next_nh = 0;
    uint32_t arv_first = 0, arv_last = 0;
    uint32_t blk_start = 0, blk_end = 0;
    uint32_t due_sec = 0, due_ms = 0;
    uint32_t last_sec = 0;
    uint32_t rec = 0, event = 0;
    uint16_t iframes = 0;
    int16_t iframe = 0;
    uint8_t loaded = 0;
    uint8_t delivered = 0;
    uint8_t skip = 0;
    uint8_t fps = 0;
    uint8_t count = 0;

    // Engine bookkeeping.
    bool want_swap = false;    // the active block is used up; swap when loaded
    uint32_t empty_swaps = 0;  // swaps in a row that found no frame
    bool starved = false;      // no block of the list holds a frame to play
    // The channel has played its last block in the direction of play: its
    // recording ends (or, going backward, starts) there. A seek or a turn
    // clears it; the track never wraps round to the other end of the list.
    bool ended = false;
    int32_t pos_iframe = -1;                 // index entry the due frame was positioned by
    platform::Event loaded_ev{true, false};  // set while loaded is 1
    DueFrame due;

    // A worker reads a block into the inactive buffer without hda_lock.
    // Worker loads of one channel take load_mutex (before hda_lock), so they
    // never overlap; a load made under hda_lock (a seek) first waits for
    // read_idle, then bumps load_gen so that the worker's result is dropped.
    std::mutex load_mutex;
    bool reading = false;                   // guarded by hda_lock
    platform::Event read_idle{true, true};  // reset while a worker reads
    uint32_t load_gen = 0;                  // guarded by hda_lock

    uint8_t audio[kAudioBuffer] = {};
    uint8_t carry[kAudioCarry] = {};

    // Back to the state of a channel without blocks (the event stays).
    void clear()
    {
        csb[0] = Buffer{};
        csb[1] = Buffer{};
        list.clear();
        blocks = 0;
        ar = 0;
        ar_buf = 0;
        adata_in_frame = false;
        adata_in_carry = false;
        adata = 0;
        a_sec = a_ms = 0;
        asize = 0;
        a_wait = 0;
        active = 0;
        nh = next_nh = 0;
        arv_first = arv_last = 0;
        blk_start = blk_end = 0;
        due_sec = due_ms = last_sec = 0;
        rec = event = 0;
        iframes = 0;
        iframe = 0;
        loaded = delivered = skip = fps = count = 0;
        want_swap = false;
        empty_swaps = 0;
        starved = false;
        ended = false;
        pos_iframe = -1;
        loaded_ev.reset();
        due = DueFrame{};
        reading = false;
        read_idle.set();
    }
};

}  // namespace zuz
