// CHV_ZUZ block loads: a channel's next block into its inactive buffer.
//
// A worker task reads the block without hda_lock, so that playback of every
// channel goes on while a drive takes its time over a block; it plans and
// publishes under the lock. While it reads, the buffer is not loaded, so
// nothing swaps to it, and loads made under the lock (seeks, track_init)
// wait for that read before they write the buffer themselves.
#include <cstring>

#include "drive/zuz/zuz.h"
#include "drive/zuz/zuz_log.h"

using namespace zuz;

bool CHV_ZUZ::plan_reload_locked(int c, Reload& r)
{
    Channel& p = pcd[c];
    if (p.blocks == 0 || !io)
        return false;
    Buffer& b = p.csb[1 - p.active];
    if (!tlb || b.base + hdr.bs > tlb_size) {
        // No room for the block (the area was not laid out): the buffer
        // plays as empty, and a swap waiting for it goes on.
        b.cr = b.end = b.base;
        b.trl = Trailer{};
        p.due.at = kNoPos;
        p.loaded = 1;
        p.loaded_ev.set();
        return false;
    }
    const int64_t next = static_cast<int64_t>(p.nh) + dir;
    if (next < 0 || next >= static_cast<int64_t>(p.blocks)) {
        // The active block is the channel's last in this direction. Nothing
        // follows it (the track does not wrap round to the list's other
        // end), and no swap waits for this buffer.
        p.next_nh = -1;
        p.loaded = 1;
        p.loaded_ev.set();
        return false;
    }
    r = Reload{};
    r.gen = p.load_gen;
    r.next = static_cast<int32_t>(next);
    r.block = p.list[static_cast<size_t>(next)].round;
    // A channel of two blocks swaps back to the block its inactive buffer
    // still holds, and a channel of one block has both buffers in the same
    // memory: a block already there is not read again.
    const Buffer& a = p.csb[p.active];
    const int64_t want = r.block;
    r.read = b.held != want && !(a.base == b.base && a.held == want);
    return true;
}

bool CHV_ZUZ::read_block(uint32_t block, uint8_t* dst)
{
    if (block_in_source(block))
        return read_bytes(block_offset(block), dst, hdr.bs);
    // The last block of a source cut short: what is there plays, the rest
    // reads as zeros, where the walk of its frames ends.
    size_t got = 0;
    if (block_starts_in_source(block))
        read_bytes(block_offset(block), dst, hdr.bs, &got);
    return got >= kSector;
}

void CHV_ZUZ::finish_reload_locked(int c, const Reload& r, bool read_ok)
{
    Channel& p = pcd[c];
    Buffer& b = p.csb[1 - p.active];
    p.next_nh = r.next;
    if (!r.read) {
        b.held = r.block;
    } else {
        b.held = read_ok ? static_cast<int64_t>(r.block) : -1;
        if (!read_ok) {
            // A block that cannot be read plays as an empty one.
            std::memset(at(b.base), 0, hdr.bs);
            zlog(3, "ZUZ track_reload() ---- ch %d: block = %d cannot be read", c, r.block);
        }
    }
    b.cr = b.base;
    b.end = b.base + hdr.bs - kSector;
    std::memset(at(b.end + kTrlClearFrom), 0, kTrlClearLen);
    b.trl = parse_trailer(at(b.end), kSector, swap);
    const uint32_t cap = iframe_capacity(b.trl.ipages, hdr.bs);
    if (b.trl.iframes > cap) {
        zlog(3, "ZUZ track_reload() ---- ch %d: i-frame index of %d entries cut to %d", c, b.trl.iframes, cap);
        b.trl.iframes = static_cast<uint16_t>(cap);
    }
    if (dir < 0 && b.trl.iframes > 0) {
        IframeEntry ie;
        if (read_iframe(at(b.base), hdr.bs - kSector, b.trl, b.trl.iframes - 1u, ie))
            b.cr = b.base + static_cast<size_t>(ie.unit) * kUnit;
    }
    p.loaded = 1;
    p.loaded_ev.set();
    p.due.at = kNoPos;
    const Entry& e = p.list[static_cast<size_t>(p.next_nh)];
    zlog(3,
         "ZUZ track_reload() ---- ch %d: next_nh = %d, block = %d, camera = %d, round = %d, type = %d, i-frame = %d, "
         "ts/te = %d-%d",
         c, p.next_nh, e.round, e.camera, b.trl.entry.round, e.type, b.trl.iframes, e.start, e.end);
    zlog(3, "ZUZ track_reload() ---- csb[%d]->cr = 0x%x, csb[%d]->cr = 0x%x\n", 0, static_cast<unsigned>(p.csb[0].cr),
         1, static_cast<unsigned>(p.csb[1].cr));
}

// The load made under hda_lock (track_init, seeks): at once, and it wins
// over a worker's read in progress.
void CHV_ZUZ::reload_locked(int c)
{
    Channel& p = pcd[c];
    if (p.reading) {
        // A worker writes the buffer; its read does not need the lock, and
        // its result is dropped once load_gen has moved on.
        platform::wait_for(p.read_idle, platform::kInfinite);
    }
    Reload r;
    if (!plan_reload_locked(c, r))
        return;
    ++p.load_gen;
    const bool ok = !r.read || read_block(r.block, at(p.csb[1 - p.active].base));
    finish_reload_locked(c, r, ok);
}

HDA_STATUS CHV_ZUZ::track_reload(uint32_t channel)
{
    if (channel >= kChannels)
        return HDA_E_ARG;
    const int c = static_cast<int>(channel);
    Channel& p = pcd[c];
    std::lock_guard serial(p.load_mutex);
    Reload r;
    uint8_t* dst = nullptr;
    {
        platform::ScopedLock lock(hda_lock);
        if (!plan_reload_locked(c, r))
            return HDA_OK;
        const Buffer& b = p.csb[1 - p.active];
        // A channel of one block shares its buffer with the block playing,
        // and nothing to read needs no unlocking.
        if (!r.read || b.base == p.csb[p.active].base) {
            const bool ok = !r.read || read_block(r.block, at(b.base));
            finish_reload_locked(c, r, ok);
            return HDA_OK;
        }
        p.loaded = 0;
        p.loaded_ev.reset();
        p.reading = true;
        p.read_idle.reset();
        // Until this load is published the buffer holds no known block,
        // and audio gathered ahead into it (before a turn of direction) is
        // given up rather than read while it is written.
        p.csb[1 - p.active].held = -1;
        if (p.ar_buf != p.active) {
            p.ar_buf = p.active;
            p.ar = p.csb[p.active].cr;
            p.a_wait = 0;
        }
        if (p.adata_in_frame && p.adata >= b.base && p.adata < b.base + hdr.bs)
            p.asize = 0;
        dst = at(b.base);
    }
    const bool ok = read_block(r.block, dst);
    p.read_idle.set();
    platform::ScopedLock lock(hda_lock);
    p.reading = false;
    // A seek or a turn of direction came in meanwhile: it has loaded the
    // buffer itself, or posted the load it needs.
    if (r.gen == p.load_gen)
        finish_reload_locked(c, r, ok);
    return HDA_OK;
}
