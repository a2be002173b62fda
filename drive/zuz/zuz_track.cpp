// CHV_ZUZ track engine: block loads and swaps, the due-frame choice across
// channels, and the delivery rules of normal, fast and backward play.
#include <cstring>

#include "drive/zuz/zuz.h"
#include "drive/zuz/zuz_log.h"
#include "lumbra/unit_header.h"

using namespace zuz;

namespace {

constexpr uint8_t kCodeI = lumbra::kMediaIFrame, kCodeP = lumbra::kMediaPFrame;
constexpr uint8_t kCodeSkipped = lumbra::kMediaSkippedIFrame;
constexpr uint8_t kCodeIa = lumbra::kMediaIFrameWithAudio, kCodePa = lumbra::kMediaPFrameWithAudio;
// Frames one turn under hda_lock may pass over before it lets the lock go.
constexpr uint32_t kDelvFrameBudget = 1u << 14;
// What the track functions report in wait_ch besides a channel to wait for.
constexpr int kNoWait = -1;  // done: the result stands
constexpr int kYield = -2;   // many frames passed over: unlock, then go on

bool is_i(uint8_t code) { return code == kCodeI || code == kCodeIa; }

}  // namespace

FrameCheck CHV_ZUZ::frame_check(const Buffer& b, size_t pos, Frame& f) const
{
    if (pos < b.base || pos >= b.end || !tlb || b.end > tlb_size)
        return FrameCheck::kNone;
    return parse_frame(at(pos), b.end - pos, swap, f);
}

bool CHV_ZUZ::frame_at(const Buffer& b, size_t pos, Frame& f) const
{
    return frame_check(b, pos, f) == FrameCheck::kOk;
}

// Skips the frames before ts (they lie outside what plays). The frames of
// the second ts itself are the recording's first second, its first I-frame
// among them: skipping them too lost that second and started channels
// whose I-frames come less often than once a second with P-frames.
void CHV_ZUZ::skip_to_ts_locked(Channel&, Buffer& b)
{
    Frame f;
    while (frame_at(b, b.cr, f) && f.sec < ts)
        b.cr += f.length();
}

void CHV_ZUZ::swap_locked(int c)
{
    Channel& p = pcd[c];
    p.nh = p.next_nh;
    p.active = static_cast<uint8_t>(1 - p.active);
    Buffer& b = p.csb[p.active];
    const Entry& e = p.list[static_cast<size_t>(p.nh)];
    p.blk_start = e.start;
    p.blk_end = e.end;
    p.due_sec = dir > 0 ? e.start : e.end;
    p.due_ms = 0;
    p.iframes = b.trl.iframes;
    p.iframe = static_cast<int16_t>(dir > 0 ? 0 : static_cast<int>(p.iframes) - 1);
    p.loaded = 0;
    p.loaded_ev.reset();
    p.due.at = kNoPos;
    p.want_swap = false;
    p.pos_iframe = -1;
    skip_to_ts_locked(p, b);
    // The pictures leave the block before the audio does: the audio not yet
    // gathered there is kept before the block's buffer is loaded anew.
    if (!p.a_wait && p.ar_buf != p.active && dir > 0 && audio_follow == 1)
        carry_audio_locked(p, p.csb[p.ar_buf]);
    if (!p.a_wait) {
        Frame f;
        frame_at(b, b.cr, f);
        p.ar = b.cr;
        p.ar_buf = p.active;
        if (!p.adata_in_carry || p.asize == 0) {
            p.asize = 0;
            p.a_sec = f.sec;
            p.a_ms = f.ms;
        }
        zlog(3, "ZUZ track_swap() ---- swap V, cr = ar = 0x%x, audio time = %d-%d", static_cast<unsigned>(p.ar),
             p.a_sec, p.a_ms);
    }
    p.a_wait = 0;
    pending_posts |= 1u << c;
    zlog(3, "ZUZ track_swap() ---- nh = %d, block = %d, type = %d, i-frame = %d, ts/te = %d--%d, tc = %d", p.nh,
         e.round, e.type, p.iframes, e.start, e.end, c);
    zlog(3, "ZUZ track_swap() ---- active = csb[%d]->cr = 0x%x, csb[%d]->cr = 0x%x\n", p.active,
         static_cast<unsigned>(p.csb[p.active].cr), 1 - p.active, static_cast<unsigned>(p.csb[1 - p.active].cr));
}

void CHV_ZUZ::keep_due_locked(Channel& p, const Frame& f)
{
    const size_t pos = p.csb[p.active].cr;
    p.due.f = f;
    p.due.parts_ok = frame_parts(at(pos), f, private_video_header(), p.due.parts);
    p.due.at = pos;
}

const DueFrame* CHV_ZUZ::due_frame_locked(Channel& p)
{
    const Buffer& b = p.csb[p.active];
    if (p.due.at != b.cr) {
        Frame f;
        if (!frame_at(b, b.cr, f)) {
            p.due.at = kNoPos;
            return nullptr;
        }
        keep_due_locked(p, f);
    }
    return &p.due;
}

// Whether the channel's list goes on past its active block in the
// direction of play. The track does not wrap: past the last block (or, going
// backward, the first) the channel's recording is over.
static bool has_next_block(const Channel& p, int8_t dir)
{
    const int64_t next = static_cast<int64_t>(p.nh) + dir;
    return next >= 0 && next < static_cast<int64_t>(p.blocks);
}

CHV_ZUZ::Tick CHV_ZUZ::tick_locked(int c, uint32_t* key)
{
    Channel& p = pcd[c];
    if (p.starved || p.ended)
        return Tick::kDone;
    for (;;) {
        if (p.want_swap) {
            if (!has_next_block(p, dir)) {
                zlog(3,
                     dir > 0 ? "ZUZ track_tick() ---- ch %d cross latest time!"
                             : "ZUZ track_tick() ---- ch %d cross earliest time!",
                     c);
                p.ended = true;
                p.want_swap = false;
                p.delivered = 0;
                return Tick::kDone;
            }
            if (!p.loaded)
                return Tick::kWait;
            // A block with no playable frame makes the channel move on; once
            // its whole list has gone by without one, it has nothing to play.
            if (++p.empty_swaps > p.blocks + 1) {
                zlog(3, "ZUZ track_tick() ---- ch %d has no frame to play", c);
                p.starved = true;
                p.want_swap = false;
                return Tick::kDone;
            }
            swap_locked(c);
            p.delivered = 0;
        }
        if (p.delivered) {
            *key = key_of(p);
            zlog(9, "ZUZ track_sync() ---- ch %d time = %d, difference = %d", c, p.due_sec, static_cast<int>(*key));
            return Tick::kKey;
        }
        Buffer& b = p.csb[p.active];
        if (dir < 0 || speed >= 3) {
            IframeEntry ie;
            if (p.iframe >= 0 && p.iframe < static_cast<int>(p.iframes) &&
                read_iframe(at(b.base), hdr.bs - kSector, b.trl, static_cast<uint32_t>(p.iframe), ie)) {
                b.cr = b.base + static_cast<size_t>(ie.unit) * kUnit;
                p.pos_iframe = p.iframe;
                zlog(9, "ZUZ track_tick() ---- ch %d reverse i-frame = %d csb->cr = %d", c, p.iframe,
                     static_cast<int>(b.cr));
            } else {
                b.cr = b.end + kTrlClearFrom;
            }
        } else {
            p.pos_iframe = -1;
        }
        Frame f;
        const FrameCheck check = frame_check(b, b.cr, f);
        if (check == FrameCheck::kTooLong)
            zlog(3, "ZUZ track_tick() ---- ch %d: frame at 0x%x of %d units runs past the block, rest of block skipped",
                 c, static_cast<unsigned>(b.cr - b.base), f.units);
        if (check != FrameCheck::kOk) {
            zlog(3, "ZUZ track_tick() ---- ch %d: enter swap cr = %d magic = 0x%x, trk_time = %d", c,
                 static_cast<int>(b.cr), b.cr + 4 <= tlb_size ? get32(at(b.cr), 4, 0, Order::kLittle) : 0,
                 trk_time.sec.load());
            p.want_swap = true;
            continue;
        }
        keep_due_locked(p, f);
        p.due_sec = f.sec;
        p.due_ms = f.ms;
        p.delivered = 1;
        p.empty_swaps = 0;
        *key = key_of(p);
        zlog(9, "ZUZ track_tick() ---- ch %d time = %d.%d, difference = %d, cr = 0x%x", c, f.sec, f.ms,
             static_cast<int>(*key), static_cast<unsigned>(b.cr));
        return Tick::kKey;
    }
}

int CHV_ZUZ::get_channel_locked(int* wait_ch)
{
    int best = -1;
    uint32_t best_key = 0;
    *wait_ch = kNoWait;
    // This runs over every channel for each unit delivered. A channel whose
    // due frame is known, with no swap pending, needs nothing of tick_locked
    // but its key.
    const bool trace = zlog_on(9);
    for (int k = 0; k < nch; ++k) {
        const int c = chlist[k];
        const Channel& p = pcd[c];
        uint32_t key = 0;
        if (p.delivered && !p.want_swap && !p.starved && !p.ended) {
            key = key_of(p);
            if (trace)
                zlog(9, "ZUZ track_sync() ---- ch %d time = %d, difference = %d", c, p.due_sec, static_cast<int>(key));
        } else {
            const Tick t = tick_locked(c, &key);
            if (t == Tick::kWait) {
                *wait_ch = c;
                return -1;
            }
            if (t == Tick::kDone)
                continue;
        }
        if (best < 0 || key < best_key) {
            best = c;
            best_key = key;
            ch_exist |= 1u << c;
        }
    }
    if (best >= 0 && trace)
        zlog(9, "ZUZ get_channel() ---- next channel = %d, time = %d.%d", best, pcd[best].due_sec, pcd[best].due_ms);
    return best;
}

// A frame on the wrong side of the position: older going forward, newer
// going backward. A channel can hold such frames after a seek (a channel
// whose recording ended before the time sought starts at its last block) or
// at a block the table places out of order; they are passed over unseen.
bool CHV_ZUZ::behind_position(const Frame& f) const
{
    const uint64_t t = static_cast<uint64_t>(f.sec) << 16 | f.ms;
    const uint64_t pos = static_cast<uint64_t>(pos_sec) << 16 | pos_ms;
    return dir > 0 ? t < pos : t > pos;
}

uint32_t CHV_ZUZ::next_locked(int* wait_ch, uint32_t* passed)
{
    for (;;) {
        const int c = get_channel_locked(wait_ch);
        if (*wait_ch != kNoWait)
            return 0;
        if (c < 0)
            return nch ? HDA_END_OF_DATA : HDA_E_NOVIDEO;
        Channel& p = pcd[c];
        const DueFrame* d = due_frame_locked(p);  // tick_locked found it there
        const Frame f = d ? d->f : Frame{};
        if (behind_position(f)) {
            zlog(9, "ZUZ track_next() ---- ch %d frame at %d.%d lies behind the position %d.%d", c, f.sec, f.ms,
                 pos_sec, pos_ms);
            pass_frame_locked(p, f, f.is_iframe() || p.pos_iframe >= 0);
            if (++*passed > kDelvFrameBudget) {
                *wait_ch = kYield;
                return 0;
            }
            continue;
        }
        ch = static_cast<uint8_t>(c);
        trk_size = f.payload();
        trk_time.sec = p.due_sec;
        trk_time.ms = p.due_ms;
        trk_type = f.is_iframe() ? kCodeI : kCodeP;
        meta = 0;
        if (d && d->parts_ok && f.toff > f.moff) {
            meta = static_cast<uint16_t>(d->parts.meta_len);
            zlog(9, "ZUZ track_next() ---- ch %d moff = %d, toff = %d, meta data = %d bytes", c, f.moff, f.toff, meta);
        }
        if (p.due_sec != p.last_sec) {
            if (dir > 0) {
                p.fps = p.count;
                p.count = 0;
            }
            zlog(9, "ZUZ track_next() ---- ch %d tick to %d.%d, fps = %d", c, p.due_sec, p.due_ms, p.fps);
            p.last_sec = p.due_sec;
        }
        return static_cast<uint32_t>(c) * 256 + trk_type;
    }
}

// The frame at the active cr is passed over: counted, and the I-frame walk
// moves on from the index entry that positioned it (or, walking frame by
// frame, from the frame's own number). Taking the entry rather than the
// frame's inum keeps a corrupt inum from pointing the walk back at itself.
void CHV_ZUZ::pass_frame_locked(Channel& p, const Frame& f, bool advance_iframe)
{
    Buffer& b = p.csb[p.active];
    ++p.count;
    p.delivered = 0;
    if (advance_iframe) {
        const int from = p.pos_iframe >= 0 ? p.pos_iframe : static_cast<int>(f.inum);
        p.iframe = static_cast<int16_t>(from + dir);
    }
    p.pos_iframe = -1;
    b.cr += f.length();
}

uint32_t CHV_ZUZ::delv_locked(int* wait_ch, uint32_t* passed)
{
    for (;;) {
        const uint32_t r = next_locked(wait_ch, passed);
        if (*wait_ch != kNoWait || HDA_FAILED(r))
            return r;
        Channel& p = pcd[ch];
        const DueFrame* d = due_frame_locked(p);
        const Frame f = d ? d->f : Frame{};
        bool deliver;
        if (speed >= 3) {
            if (is_i(trk_type)) {
                if (!fast_play_shows(&p.skip, speed))
                    trk_type = kCodeSkipped;
            }
            deliver = is_i(trk_type);
        } else {
            deliver = is_i(trk_type) || trk_type == kCodePa || (trk_type == kCodeP && dir > 0);
        }
        if (trk_time.sec < ts || trk_time.sec > te) {
            // Beyond the range (an archive's blocks reach past its In and
            // Out): not shown, and the position stays at the range's edge,
            // the second of the last unit shown.
            deliver = false;
            trk_time.sec = trk_time.sec < ts ? ts : te;
            trk_time.ms = 0;
        }
        if (deliver && !(d && d->parts_ok)) {
            zlog(3, "ZUZ track_delv() ---- ch %d bad frame at 0x%x skipped", ch,
                 static_cast<unsigned>(p.csb[p.active].cr));
            deliver = false;
        }
        if (deliver) {
            set_position_locked(p.due_sec, p.due_ms);
            zlog(4, "ZUZ track_delv() ---- ch %d deliver media = 0x%x, ch_exist = %d", ch, trk_type, ch_exist);
            return static_cast<uint32_t>(ch) * 256 + trk_type;
        }
        // An index entry passed over moves the walk on even when it points
        // at something other than an I-frame; only a frame passed over for
        // fast play (0x83) is to be looked at again.
        pass_frame_locked(p, f, trk_type != kCodeSkipped && (is_i(trk_type) || p.pos_iframe >= 0));
        if (++*passed > kDelvFrameBudget) {
            *wait_ch = kYield;
            return 0;
        }
    }
}

// After a turn of direction the channel plays on from its active block:
// backward from the I-frame the forward walk has reached (the last one when
// it ran to the block's end), forward from where the backward walk stands
// (the block's start when it ran out). What lies behind the position is
// passed over there.
void CHV_ZUZ::turn_channel_locked(Channel& p)
{
    p.ended = false;
    p.starved = false;
    p.empty_swaps = 0;
    p.want_swap = false;
    p.delivered = 0;
    p.pos_iframe = -1;
    Buffer& b = p.csb[p.active];
    if (dir < 0) {
        if (p.iframe >= static_cast<int>(p.iframes))
            p.iframe = static_cast<int16_t>(static_cast<int>(p.iframes) - 1);
    } else {
        Frame f;
        if (!frame_at(b, b.cr, f))
            b.cr = b.base;
        if (p.iframe < 0)
            p.iframe = 0;
    }
}

void CHV_ZUZ::post_reload(int c)
{
    if (thread_create(0, static_cast<uint32_t>(c)) != HDA_TASK_POSTED) {
        // No worker took the task; loading here keeps a swap from waiting
        // for a thread that never started.
        track_reload(static_cast<uint32_t>(c));
    }
}

uint32_t CHV_ZUZ::take_posts_locked()
{
    const uint32_t mask = pending_posts;
    pending_posts = 0;
    return mask;
}

void CHV_ZUZ::post_reloads(uint32_t mask)
{
    for (int c = 0; mask != 0 && c < kChannels; ++c)
        if (mask & (1u << c)) {
            mask &= ~(1u << c);
            post_reload(c);
        }
}

void CHV_ZUZ::flush_posts()
{
    uint32_t mask;
    {
        platform::ScopedLock lock(hda_lock);
        mask = take_posts_locked();
    }
    post_reloads(mask);
}

void CHV_ZUZ::wait_loaded(int c) { platform::wait_for(pcd[c].loaded_ev, platform::kInfinite); }

// Both take hda_lock once per call unless a channel has to wait for its
// next block, or many frames in a row are passed over (then the lock is let
// go for a moment, so that a seek is not held up by a long walk); the reloads
// their swaps asked for are posted after unlocking.
uint32_t CHV_ZUZ::track_next()
{
    for (;;) {
        int wait_ch = kNoWait;
        uint32_t r, posts, passed = 0;
        {
            platform::ScopedLock lock(hda_lock);
            r = next_locked(&wait_ch, &passed);
            posts = take_posts_locked();
        }
        post_reloads(posts);
        if (wait_ch == kNoWait)
            return r;
        if (wait_ch >= 0)
            wait_loaded(wait_ch);
    }
}

uint32_t CHV_ZUZ::track_delv(uint32_t* ch_exist_out)
{
    for (;;) {
        int wait_ch = kNoWait;
        uint32_t r, posts, passed = 0;
        {
            platform::ScopedLock lock(hda_lock);
            r = delv_locked(&wait_ch, &passed);
            if (wait_ch == kNoWait && ch_exist_out)
                *ch_exist_out = ch_exist;
            posts = take_posts_locked();
        }
        post_reloads(posts);
        if (wait_ch == kNoWait)
            return r;
        if (wait_ch >= 0)
            wait_loaded(wait_ch);
    }
}
