// CHV_ZUZ control: hda_set, seeking, speed and direction, the audio channel.
#include "drive/zuz/zuz.h"
#include "drive/zuz/zuz_log.h"

using namespace zuz;

HDA_STATUS CHV_ZUZ::hda_set(uint32_t code, intptr_t a, uint32_t b)
{
    switch (code) {
    case kSetClearDelivered: {
        platform::ScopedLock lock(hda_lock);
        for (Channel& p : pcd)
            p.delivered = 0;
        ch_exist = 0;
        return HDA_OK;
    }
    case kSetTimeBegin:
        return set_time(ts);
    case kSetTimeEnd:
        return set_time(te);
    case kSetSpeed:
        if (a < 0)
            return HDA_E_ARG;
        return set_speed(static_cast<int32_t>(a), static_cast<int32_t>(b));
    case kSetAudioChannel:
        return set_aud_channel(static_cast<uint32_t>(a), b);
    case kSetGetFps:
        return fps_of(reinterpret_cast<uint32_t*>(a), b);
    case kSetTime: {
        uint32_t t;
        return seconds_arg(a, &t) ? set_time(t) : HDA_E_ARG;
    }
    case kSetArchiveBegin:
    case kSetArchiveEnd:
        return arv_mark(code, a, b);
    case kSetArchiveChannel:
        return arv_channel(reinterpret_cast<uint8_t*>(a), b);
    default: {
        platform::ScopedLock lock(hda_lock);
        HDA_STATUS st;
        return hda_set_fields(code, a, b, &st) ? st : HDA_E_ARG;
    }
    }
}

uint32_t CHV_ZUZ::fps_of(uint32_t* out, uint32_t channel)
{
    if (!out)
        return HDA_E_FAIL;
    if (channel >= kChannels)
        return HDA_E_ARG;
    platform::ScopedLock lock(hda_lock);
    *out = pcd[channel].blocks ? pcd[channel].fps : 0;
    return HDA_OK;
}

int16_t CHV_ZUZ::vb_set_time(int c, uint32_t offset)
{
    Channel& p = pcd[c];
    Buffer& b = p.csb[p.active];
    const uint32_t bs_trailer = hdr.bs - kSector;
    int k = 0;
    IframeEntry ie;
    for (; k < p.iframes; ++k) {
        if (!read_iframe(at(b.base), bs_trailer, b.trl, static_cast<uint32_t>(k), ie))
            break;
        zlog(9, "ZUZ vb_set_time() ---- i-frame %d time = %d, asking time = %d", k, ie.sec, offset);
        if (ie.sec >= offset)
            break;
    }
    const int idx = dir < 0 ? k - 1 : k;
    if (idx >= static_cast<int>(p.iframes)) {
        // Going forward past the last I-frame: nothing of this block is due,
        // so the channel goes on with its next block (the index has no entry
        // there to read).
        b.cr = b.end;
    } else if (idx >= 0 && read_iframe(at(b.base), bs_trailer, b.trl, static_cast<uint32_t>(idx), ie)) {
        b.cr = b.base + static_cast<size_t>(ie.unit) * kUnit;
        zlog(9, "ZUZ vb_set_time() ---- i-frame %d time = %d, iheader = 0x%x", idx, ie.sec, ie.unit);
    } else {
        b.cr = b.base;
    }
    zlog(9, "ZUZ vb_set_time() ---- time = %d, iheader = 0x%x, csb->cr = %d", offset, idx, static_cast<int>(b.cr));
    return static_cast<int16_t>(idx);
}

void CHV_ZUZ::seek_channel_locked(int c, uint32_t t)
{
    Channel& p = pcd[c];
    p.delivered = 0;
    p.starved = false;
    p.empty_swaps = 0;
    p.want_swap = false;
    p.ended = false;
    const Entry& first = p.list.front();
    const Entry& last = p.list.back();
    const int32_t n = static_cast<int32_t>(p.blocks);
    if (t < first.start) {
        p.nh = -dir;
        reload_locked(c);
        swap_locked(c);
        zlog(3, "ZUZ set_time() ---- ch %d < start time, curr blk = %d\n", c, p.nh);
        // The oldest block left may begin inside a group of pictures (the
        // recorder wrote over the blocks before it): start at its first I-frame.
        if (dir > 0)
            p.iframe = vb_set_time(c, 0);
    } else if (t > last.end) {
        p.nh = n - dir - 1;
        reload_locked(c);
        swap_locked(c);
        zlog(3, "ZUZ set_time() ---- ch %d > end time, curr blk = %d\n", c, p.nh);
    } else {
        seek_in_list_locked(c, t);
    }
}

namespace {

// The list entry a seek to t lands in. Going forward it is the first block
// that still holds frames of second t or later: a block ending in second t
// may hold the I-frame of t while the next one starts in t with P-frames,
// so the block that merely spans t is not enough. Going backward it is the
// last block that starts before t.
int32_t seek_block(const Channel& p, uint32_t t, int dir)
{
    const int32_t n = static_cast<int32_t>(p.blocks);
    if (dir > 0) {
        for (int32_t i = 0; i < n; ++i)
            if (p.list[static_cast<size_t>(i)].end >= t)
                return i;
        return n - 1;
    }
    for (int32_t i = n - 1; i >= 0; --i)
        if (p.list[static_cast<size_t>(i)].start < t)
            return i;
    return 0;
}

}  // namespace

// Makes list entry i the channel's active block: it is already, or a finished
// load holds it in the other buffer, or it is read now. Only a finished load
// can be swapped in: waiting for one would hold hda_lock against the worker
// that does it.
bool CHV_ZUZ::activate_block_locked(int c, int32_t i)
{
    Channel& p = pcd[c];
    if (i == p.nh)
        return false;
    if (p.loaded && i == p.next_nh) {
        swap_locked(c);
        return false;
    }
    zlog(3, "ZUZ set_time() ---- ch %d going to nh = %d", c, i);
    p.nh = i - dir;
    reload_locked(c);
    swap_locked(c);
    return true;
}

// Puts the channel at its first I-frame of second t or later going forward
// (at its last I-frame before t going backward), so that what it delivers
// first can be decoded.
void CHV_ZUZ::seek_in_list_locked(int c, uint32_t t)
{
    Channel& p = pcd[c];
    const int32_t n = static_cast<int32_t>(p.blocks);
    const int32_t target = seek_block(p, t, dir);
    const int32_t was = p.nh;
    const bool read = activate_block_locked(c, target);
    p.iframe = vb_set_time(c, t > p.blk_start ? t - p.blk_start : 0);
    const Buffer& b = p.csb[p.active];
    if (dir > 0 && b.cr == b.end && target + 1 < n) {
        // The block's last group of pictures began before t: the channel's
        // next I-frame is the first of the block after it.
        activate_block_locked(c, target + 1);
        p.iframe = vb_set_time(c, 0);
    }
    if (t >= p.blk_start && t <= p.blk_end)
        p.due_sec = t;
    if (read)
        zlog(3, "ZUZ set_time() ---- ch %d time rolled to %d\n", c, p.due_sec);
    else if (target == was)
        zlog(3, "ZUZ set_time() ---- ch %d target in curr csb i-frame = %d\n", c, p.iframe);
    else
        zlog(3, "ZUZ set_time() ---- ch %d target in next csb, ts/te = %d--%d, i-frame = %d\n", c, p.blk_start,
             p.blk_end, p.iframe);
}

uint32_t CHV_ZUZ::channels_near_position()
{
    platform::ScopedLock lock(hda_lock);
    const uint32_t t = trk_time.sec;
    uint32_t mask = 0;
    for (int k = 0; k < nch; ++k) {
        const int c = chlist[k];
        for (const Entry& e : pcd[c].list) {
            if (e.start <= uint64_t(t) + 1 && uint64_t(e.end) + 1 >= t) {
                mask |= 1u << c;
                break;
            }
        }
    }
    return mask;
}

HDA_STATUS CHV_ZUZ::set_time(uint32_t t)
{
    {
        platform::ScopedLock lock(hda_lock);
        if (nch == 0 || t < ts || t > te)
            return HDA_E_ARG;
        if (t == trk_time.sec && audio_follow == 1)
            return HDA_OK;
        ch_exist = 0;
        zlog(3, "ZUZ set_time() ---- asking for %d-%d-%d", ts, t, te);
        for (int k = 0; k < nch; ++k)
            seek_channel_locked(chlist[k], t);
        trk_time.sec = t;
        trk_time.ms = 0;
        set_position_locked(t, 0);
        const uint8_t ac = audio_follow == 1 ? audio_first : aud_ch;
        zlog(3, "ZUZ set_time() ---- resynch audio ch = %d", ac);
        if (ac < kChannels && pcd[ac].blocks)
            resync_audio_locked(ac);
    }
    flush_posts();
    return HDA_OK;
}

HDA_STATUS CHV_ZUZ::set_speed(int32_t new_speed, int32_t new_dir)
{
    {
        platform::ScopedLock lock(hda_lock);
        const int8_t d = new_dir < 0 ? -1 : 1;
        zlog(3, "ZUZ set_speed() ---- speed = %d dir = %d, audio ch = %d", new_speed, new_dir, audio_first);
        speed = static_cast<uint8_t>(new_speed > 255 ? 255 : new_speed);
        if (speed >= 3)
            for (Channel& p : pcd)
                p.skip = static_cast<uint8_t>(speed / 4);
        if (d != dir) {
            for (int k = 0; k < nch; ++k) {
                Channel& p = pcd[chlist[k]];
                p.loaded = 0;
                p.loaded_ev.reset();
                ++p.load_gen;  // a load in progress was for the other direction
                pending_posts |= 1u << chlist[k];
            }
            dir = d;
            for (int k = 0; k < nch; ++k)
                turn_channel_locked(pcd[chlist[k]]);
            zlog(3, "ZUZ set_speed() ---- dir changed to %d", dir);
        }
        if (speed == 1 && dir > 0 && audio_follow == 1 && audio_first < kChannels && pcd[audio_first].blocks)
            resync_audio_locked(audio_first);
    }
    flush_posts();
    return HDA_OK;
}

HDA_STATUS CHV_ZUZ::set_aud_channel(uint32_t channel, uint32_t force)
{
    platform::ScopedLock lock(hda_lock);
    if (channel >= kChannels || (!force && channel == audio_first))
        return HDA_OK;
    if (audio_follow == 1)
        audio_first = static_cast<uint8_t>(channel);
    const uint8_t ac = audio_follow == 1 ? audio_first : aud_ch;
    if (ac >= kChannels || pcd[ac].blocks == 0)
        return HDA_OK;
    resync_audio_locked(ac);
    return HDA_OK;
}

// Puts the audio cursor at the video cursor and, while audio follows the
// track, moves it on to the first frame not before the track time: the
// sound after a seek starts where the pictures start.
void CHV_ZUZ::resync_audio_locked(int c)
{
    Channel& p = pcd[c];
    const Buffer& b = p.csb[p.active];
    p.ar = b.cr;
    p.ar_buf = p.active;
    Frame f;
    frame_at(b, p.ar, f);
    if (audio_follow == 1) {
        while (frame_at(b, p.ar, f) &&
               (static_cast<int64_t>(f.sec) - trk_time.sec) * 1000 + f.ms < static_cast<int64_t>(trk_time.ms)) {
            Frame next;
            if (!frame_at(b, p.ar + f.length(), next)) {
                zlog(3, "ZUZ set_aud_channel() ---- backup");
                break;
            }
            zlog(9, "ZUZ set_aud_channel() ---- ch %d: backup = 0x%x %d-%d, ar = csb[%d]->0x%x %d-%d", c,
                 static_cast<unsigned>(p.ar), f.sec, f.ms, p.active, static_cast<unsigned>(p.ar + f.length()), next.sec,
                 next.ms);
            p.ar += f.length();
        }
        frame_at(b, p.ar, f);
    }
    p.asize = 0;
    p.a_wait = 0;
    p.a_sec = f.sec;
    p.a_ms = f.ms;
    zlog(3, "ZUZ set_aud_channel() ---- aud channel changed to %d: cr = 0x%x %d-%d, ar = csb[%d]->0x%x %d-%d", c,
         static_cast<unsigned>(b.cr), trk_time.sec.load(), trk_time.ms, p.active, static_cast<unsigned>(p.ar), p.a_sec,
         p.a_ms);
}
