// CHV_ZUZ archive feed: the range marks, and one channel's frames with their
// audio for the filter's archive thread.
#include "drive/zuz/zuz.h"
#include "drive/zuz/zuz_log.h"
#include "lumbra/unit_header.h"

using namespace zuz;

namespace {

constexpr uint32_t kEnd = 0xFFFFFFFFu;
constexpr uint8_t kCodeI = lumbra::kMediaIFrame, kCodeP = lumbra::kMediaPFrame, kCodeIa = lumbra::kMediaIFrameWithAudio;
constexpr uint64_t kProbeMs = 1000;

}  // namespace

// Takes hda_lock so that hda_set_fields changes the range marks as one step with respect to the
// playback and archive threads; st stays HDA_E_ARG unless hda_set_fields sets it, and any code
// other than kSetArchiveBegin is logged as the end mark.
HDA_STATUS CHV_ZUZ::arv_mark(uint32_t code, intptr_t a, uint32_t b)
{
    platform::ScopedLock lock(hda_lock);
    HDA_STATUS st = HDA_E_ARG;
    hda_set_fields(code, a, b, &st);
    if (code == kSetArchiveBegin)
        zlog(3, "ZUZ arv_begin() ---- arv begin time = %d", arv_begin);
    else
        zlog(3, "ZUZ arv_end() ---- arv end time = %d", arv_end);
    return st;
}

// Looks for audio in the channel's first second from the current frame on.
uint8_t CHV_ZUZ::probe_audio_locked(int c)
{
    // Works on a copy of the read position (buf, pos), so probing never moves the channel's cr.
    Channel& p = pcd[c];
    int buf = p.active;
    size_t pos = p.csb[buf].cr;
    bool crossed = false, first = true;
    uint64_t t0 = 0;
    Frame f;
    for (;;) {
        // When the active buffer runs out, the scan crosses to the other buffer at most once, and
        // only if its block is loaded; a second run-out ends the probe with 0.
        if (!frame_at(p.csb[buf], pos, f)) {
            // The other buffer only counts once its block is there.
            if (crossed || !p.loaded)
                return 0;
            buf = 1 - buf;
            pos = p.csb[buf].cr;
            crossed = true;
            continue;
        }
        // The window counts from the first frame read: with the first frame at 5 s 200 ms, t0 is
        // 5200 and a frame stamped 6200 or later stops the probe.
        const uint64_t t = static_cast<uint64_t>(f.sec) * 1000 + f.ms;
        if (first)
            t0 = t, first = false;
        else if (t >= t0 + kProbeMs)
            return 0;
        FrameParts parts;
        if (frame_parts(at(pos), f, private_video_header(), parts) && parts.has_audio) {
            // A frame whose audio does not fit or exceeds audio_max is logged and skipped, so a
            // later frame within the second can still report audio.
            if (parts.audio_fits && parts.audio_len <= audio_max && audio_max > 0) {
                zlog(3, "ZUZ arv_channel() ---- ch %d has audio = %d bytes", c, parts.audio_len);
                return static_cast<uint8_t>(audio);
            }
            zlog(3, "ZUZ arv_channel() ---- ch %d wrong aud_size = %d bytes", c, parts.audio_len);
        } else {
            zlog(3, "ZUZ arv_channel() ---- ch %d no audio at %d.%d", c, f.sec, f.ms);
        }
        pos += f.length();
    }
}

HDA_STATUS CHV_ZUZ::arv_channel(uint8_t* audio_out, uint32_t channel)
{
    if (!audio_out)
        return HDA_E_FAIL;
    if (channel >= kChannels)
        return HDA_E_ARG;
    // The lock is released before set_time, which does its own locking and may wait for a block
    // load.
    uint32_t begin;
    {
        platform::ScopedLock lock(hda_lock);
        // Both ch and aud_ch are set, so archive_va_locked follows this channel afterwards.
        ch = aud_ch = static_cast<uint8_t>(channel);
        if (pcd[channel].blocks == 0) {
            zlog(3, "ZUZ arv_channel() ---- no video for channel = %d", channel);
            return HDA_E_NOVIDEO;
        }
        zlog(3, "ZUZ arv_channel() ---- archive for channel = %d, audio channel = %d", channel, aud_ch);
        begin = arv_begin;
    }
    const HDA_STATUS st = set_time(begin);
    if (HDA_FAILED(st))
        return st;
    {
        platform::ScopedLock lock(hda_lock);
        zlog(3, "ZUZ arv_channel() ---- after set to begin time = %d", trk_time.sec.load());
        Channel& p = pcd[channel];
        Frame f;
        if (frame_at(p.csb[p.active], p.csb[p.active].cr, f)) {
            width = static_cast<uint16_t>(f.width8 * 8);
            height = static_cast<uint16_t>(f.height8 * 8);
            // res is 2 below 704 pixels wide, else 1 below 480 lines, else 0: 352x240 gives 2,
            // 704x240 gives 1, 704x576 gives 0.
            res = width < 704 ? 2 : (height < 480 ? 1 : 0);
            trk_size = f.payload();
        }
        *audio_out = probe_audio_locked(static_cast<int>(channel));
    }
    // The archive starts at the first I-frame at or after the begin time
    // (set_time put the channel there when the block has one).
    uint32_t r = archive_va();
    // The loop ends only on an I-frame or kEnd, so it relies on each hda_get with kGetArchiveVideo
    // moving the channel past the frame archive_va just reported.
    while (r != kEnd && (r & 0xFF) != kCodeI && (r & 0xFF) != kCodeIa) {
        hda_get(kGetArchiveVideo, nullptr, channel);
        r = archive_va();
    }
    if (r == kEnd) {
        zlog(3, "ZUZ arv_channel() ---- ch %d has no i-frame before the end time = %d", channel, arv_end);
        return HDA_E_NOVIDEO;
    }
    zlog(3, "ZUZ arv_channel() ---- ch %d size = %d x %d, res = %d, audio = %d", channel, width, height, res,
         *audio_out);
    return HDA_OK;
}

uint32_t CHV_ZUZ::archive_va()
{
    for (;;) {
        int wait_ch = -1;
        uint32_t r;
        {
            platform::ScopedLock lock(hda_lock);
            r = archive_va_locked(&wait_ch);
        }
        // flush_posts runs after unlocking, since posting reloads must not happen with hda_lock
        // held.
        flush_posts();
        // A set wait_ch means the other buffer was not yet loaded; the 0 returned with it is
        // discarded and the whole step is retried after wait_loaded.
        if (wait_ch < 0)
            return r;
        wait_loaded(wait_ch);
    }
}

uint32_t CHV_ZUZ::archive_va_locked(int* wait_ch)
{
    const int c = aud_ch;
    if (c >= kChannels || pcd[c].blocks == 0 || !tlb)
        return kEnd;
    Channel& p = pcd[c];
    Frame f;
    while (!frame_at(p.csb[p.active], p.csb[p.active].cr, f)) {
        const Buffer& b = p.csb[p.active];
        zlog(3, "ZUZ archive_va() ---- ch %d: enter swap cr = %d magic = 0x%x, trk_time = %d", c,
             static_cast<int>(b.cr), b.cr + 4 <= tlb_size ? get32(at(b.cr), 4, 0, Order::kLittle) : 0,
             trk_time.sec.load());
        // The list is archived once: its last block ends the range even when
        // arv_end lies further on (the reload would wrap to the first block).
        if (p.nh + 1 >= static_cast<int32_t>(p.blocks) || ++p.empty_swaps > p.blocks + 1)
            return kEnd;
        if (!p.loaded) {
            *wait_ch = c;
            return 0;
        }
        swap_locked(c);
    }
    p.empty_swaps = 0;
    Buffer& b = p.csb[p.active];
    ch = static_cast<uint8_t>(c);
    p.delivered = 1;
    // The delivered frame's time becomes both the channel's due time and the track time.
    p.due_sec = trk_time.sec = f.sec;
    p.due_ms = trk_time.ms = f.ms;
    // Only seconds are compared, so frames inside the arv_end second are still delivered.
    if (f.sec > arv_end)
        return kEnd;
    trk_size = f.payload();
    trk_type = f.is_iframe() ? kCodeI : kCodeP;
    FrameParts parts;
    const bool ok = frame_parts(at(b.cr), f, private_video_header(), parts);
    // Audio is taken only when it lies inside the frame and is 1 to audio_max bytes; adata is then
    // an offset into the work area pointing into this frame, not into the carried audio.
    if (ok && parts.has_audio && parts.audio_fits && parts.audio_len > 0 && parts.audio_len <= audio_max) {
        p.asize = static_cast<uint16_t>(parts.audio_len);
        p.a_sec = trk_time.sec;
        p.a_ms = trk_time.ms;
        p.adata_in_frame = true;
        p.adata_in_carry = false;
        p.adata = b.cr + parts.audio_off;
        // Audio in the frame adds 16 to the type code returned to the caller.
        trk_type = static_cast<uint8_t>(trk_type + 16);
    } else {
        p.asize = 0;
    }
    // meta carries the metadata length only when the frame's toff lies past its moff; otherwise it
    // is 0.
    meta = ok && f.toff > f.moff ? static_cast<uint16_t>(parts.meta_len) : 0;
    zlog(4, "ZUZ archive_va() ---- ch %d: cr = %d trk_size = %d, trk_type = %x, asize = %d, trk_time = %d-%d", c,
         static_cast<int>(b.cr), trk_size.load(), trk_type, p.asize, trk_time.sec.load(), trk_time.ms);
    return trk_type;
}
