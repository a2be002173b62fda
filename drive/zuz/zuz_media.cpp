// CHV_ZUZ media: the media records of video and audio, and the audio
// gathering that runs ahead of the track.
#include <cstring>

#include "drive/zuz/zuz.h"
#include "drive/zuz/zuz_log.h"
#include "lumbra/unit_header.h"

using namespace zuz;

namespace {

constexpr size_t kRecordHeader = 64;
constexpr uint32_t kVideoExtra = 585;
constexpr size_t kMetaCopy = 384;  // room after the four trailer slots
constexpr int64_t kAudioGap = 2500;
constexpr int64_t kAudioLate = 500;        // ms behind the track that still play
constexpr uint16_t kAudioTwoChannel = 68;  // two G.711 channels after a header
constexpr size_t kTwoChannelHeader = 256;

// How far a time (seconds, milliseconds) lies after the track time, in ms.
int64_t lead_ms(uint32_t sec, uint32_t ms, uint32_t track_sec, uint32_t track_ms)
{
    return (static_cast<int64_t>(sec) - track_sec) * 1000 + ms - static_cast<int64_t>(track_ms);
}

void put_nothing(uint8_t* record)
{
    std::memset(record, 0, kRecordHeader);
    lumbra::UnitHeader h;
    h.tag = lumbra::kStreamDescriptionTag;
    lumbra::write_unit_header(h, record);
}

}  // namespace

uint32_t CHV_ZUZ::hda_get(uint32_t code, uint8_t* buffer, uint32_t n)
{
    switch (code) {
    case kGetVideo:
    case kGetArchiveVideo:
        return read_video(buffer, n);
    case kGetAudio:
    case kGetArchiveAudio:
        return buffer ? read_audio(buffer, n) : HDA_E_FAIL;
    case kGetStreamInfo:
        return buffer ? stream_info(buffer, n) : HDA_E_FAIL;
    case kGetTrailerBlock: {
        if (!buffer)
            return HDA_E_FAIL;
        platform::ScopedLock lock(hda_lock);
        if (!tlb)
            return HDA_E_NOMEM;
        std::memcpy(buffer, at(kTrailerArea), kSector);
        return kSector;
    }
    case kGetNothing:
        return HDA_OK;
    default:
        return HDA_E_ARG;
    }
}

uint32_t CHV_ZUZ::stream_info(uint8_t* record, uint32_t channel)
{
    platform::ScopedLock lock(hda_lock);
    lumbra::UnitHeader h;
    h.tag = lumbra::kStreamDescriptionTag;
    h.width = width;
    h.height = height;
    h.channel = static_cast<uint8_t>(channel < kCurrentChannel ? channel : ch);
    lumbra::write_unit_header(h, record);
    return 4;
}

uint32_t CHV_ZUZ::read_video(uint8_t* record, uint32_t channel)
{
    platform::ScopedLock lock(hda_lock);
    const uint32_t c = channel == kCurrentChannel ? ch : channel;
    if (c >= kChannels)
        return HDA_E_ARG;
    Channel& p = pcd[c];
    unit_offset = kUnknownOffset;
    if (p.blocks == 0 || !tlb) {
        if (record)
            put_nothing(record);
        return record ? 4 : HDA_OK;
    }
    const Buffer& active = p.csb[p.active];
    const size_t pos = active.cr;
    const uint64_t source_at =
        active.held >= 0 ? block_offset(uint32_t(active.held)) + (pos - active.base) : kUnknownOffset;
    const DueFrame* d = due_frame_locked(p);
    if (!d) {
        if (record)
            put_nothing(record);
        return record ? 4 : HDA_OK;
    }
    // Taken before pass_frame_locked moves cr past the frame.
    const Frame f = d->f;
    const FrameParts parts = d->parts;
    const bool parts_ok = d->parts_ok;
    pass_frame_locked(p, f, f.is_iframe());
    zlog(9, "ZUZ read_video() ---- ch %d i-frame = %d", c, p.iframe);
    if (!record)
        return HDA_OK;
    if (!parts_ok) {
        zlog(3, "ZUZ read_video() ---- ch %d bad frame at 0x%x", c, static_cast<unsigned>(pos));
        put_nothing(record);
        return 4;
    }
    unit_offset = source_at;
    std::memset(record, 0, kRecordHeader);
    std::memcpy(record + kRecordHeader, at(pos + parts.video_off), parts.video_len);
    uint32_t size = parts.video_len;
    if (meta > 0) {
        const uint32_t m = meta < parts.meta_len ? meta : parts.meta_len;
        std::memcpy(record + kRecordHeader + size, at(pos + parts.meta_off), m);
        std::memcpy(at(kTrailerArea + 4 * kMaxFrameTrailer), at(pos + parts.meta_off), m < kMetaCopy ? m : kMetaCopy);
        size += m;
        meta = 0;
    }
    std::memcpy(record + 32, at(pos + parts.trailer_off), parts.trailer_len);
    if (c < 4) {
        std::memset(at(kTrailerArea + c * kMaxFrameTrailer), 0, kMaxFrameTrailer);
        std::memcpy(at(kTrailerArea + c * kMaxFrameTrailer), at(pos + parts.trailer_off), parts.trailer_len);
    }
    lumbra::UnitHeader h;
    h.tag = product;
    h.seconds = p.due_sec;
    h.size = size;
    h.width = static_cast<uint16_t>(f.width8 * 8);
    h.height = static_cast<uint16_t>(f.height8 * 8);
    h.option = option;
    h.channel = static_cast<uint8_t>(c);
    h.kind = static_cast<uint8_t>(trk_type >= 133 ? trk_type - 16 : trk_type);
    h.time_seconds = p.due_sec;
    h.sub_second = p.due_ms * 10000;
    h.vsize = parts.video_len;
    lumbra::write_unit_header(h, record);
    zlog(4,
         "ZUZ read_video() ---- ch %d vsize = %d size = %d trk_type = %x enc = %d.%d res = %d x %d seq = %d flag = %d",
         c, parts.video_len, size, trk_type, p.due_sec, p.due_ms, f.width8 * 8, f.height8 * 8, f.seq, option);
    return parts.video_len + kVideoExtra;
}

uint32_t CHV_ZUZ::read_audio(uint8_t* record, uint32_t channel)
{
    platform::ScopedLock lock(hda_lock);
    const uint32_t c = channel == kCurrentChannel ? ch : channel;
    if (c >= kChannels)
        return HDA_E_ARG;
    Channel& p = pcd[c];
    const uint8_t* src = held_audio(p);
    lumbra::UnitHeader h;
    if (p.asize == 0 || !src) {
        h.tag = lumbra::kStreamDescriptionTag;
        lumbra::write_unit_header(h, record);
        return 0;
    }
    const uint32_t n = p.asize;
    std::memcpy(record + kRecordHeader, src, n);
    p.asize = 0;
    h.tag = product;
    h.seconds = p.a_sec;
    h.size = n;
    h.width = static_cast<uint16_t>(audio == 17 ? n / 168 : 0);  // voice-library frames
    h.option = option;
    h.channel = audio_follow == 1 ? audio_first : aud_ch;
    h.kind = static_cast<uint8_t>(audio);
    h.time_seconds = p.a_sec;
    h.sub_second = p.a_ms * 10000;
    h.vsize = n;
    lumbra::write_unit_header(h, record);
    std::memset(record + 32, 0, 32);
    zlog(4, "ZUZ read_audio() ---- ch %d asize = %d, enc = %d.%d", c, n, p.a_sec, p.a_ms);
    return n;
}

HDA_STATUS CHV_ZUZ::feed_audio(uint8_t channel)
{
    if (channel >= kChannels)
        return static_cast<HDA_STATUS>(kAudioNone);
    platform::ScopedLock lock(hda_lock);
    return static_cast<HDA_STATUS>(feed_locked(channel));
}

int32_t CHV_ZUZ::feed_locked(int c)
{
    Channel& p = pcd[c];
    if (p.blocks == 0 || !tlb)
        return kAudioNone;
    Frame f;
    if (!frame_at(p.csb[p.ar_buf], p.ar, f)) {
        zlog(4, "ZUZ feed_audio() ---- ch %d: before swap A, ar = 0x%x", c, static_cast<unsigned>(p.ar));
        // The audio may only run into the other buffer once its block is
        // there; until then there is nothing more to gather. After the
        // channel's last block nothing follows: the other buffer holds an
        // older block, whose audio is not to be played again.
        if (p.a_wait || p.ar_buf != p.active || !p.loaded || p.next_nh < 0)
            return kAudioNone;
        Buffer& other = p.csb[1 - p.active];
        p.ar = other.base;
        p.ar_buf = static_cast<uint8_t>(1 - p.active);
        p.a_wait = 1;
        if (frame_at(other, p.ar, f) && f.sec < trk_time.sec) {
            p.asize = 0;
            p.a_sec = f.sec;
            p.a_ms = f.ms;
            zlog(4, "ZUZ feed_audio() ---- ch %d: after 4x looping", c);
        }
        zlog(4, "ZUZ feed_audio() ---- ch %d: swap A, ar = csb[%d]->0x%x", c, p.ar_buf, static_cast<unsigned>(p.ar));
        while (frame_at(other, p.ar, f) && f.sec < ts)
            p.ar += f.length();
        return kAudioNone;
    }
    // With nothing held, the audio time is that of the next frame to
    // gather, not of the unit handed out last: measured from that one, the
    // audio would seem behind the track and be gathered again.
    if (p.asize == 0) {
        p.a_sec = f.sec;
        p.a_ms = f.ms;
        zlog(9, "ZUZ feed_audio() ---- ch %d trunk start = %d.%d", c, p.a_sec, p.a_ms);
    }
    int64_t lead = lead_ms(p.a_sec, p.a_ms, trk_time.sec, trk_time.ms);
    zlog(4, "ZUZ feed_audio() ---- check packet at 0x%x %d.%d trk_time = %d.%d diff = %d", static_cast<unsigned>(p.ar),
         p.a_sec, p.a_ms, trk_time.sec.load(), trk_time.ms, static_cast<int>(lead));
    if (lead < 0) {
        // A unit still held (the audio of a block the pictures have left)
        // is handed out now rather than dropped.
        if (p.asize > 0)
            return 0;
        if (p.a_wait) {
            zlog(4, "ZUZ feed_audio() ---- ch %d wait wrap, ar = 0x%x", c, static_cast<unsigned>(p.ar));
            return kAudioNone;
        }
        // Just behind (the pictures moved on while the pin held the last
        // unit, or since a seek or the start) the sound goes on where it is,
        // a little late, rather than leaving a hole; far behind it restarts
        // with the pictures.
        if (lead < -kAudioLate) {
            if (feed_realign_locked(p, c) < 0)
                return kAudioNone;
            lead = lead_ms(p.a_sec, p.a_ms, trk_time.sec, trk_time.ms);
        }
        if (lead < 0)
            lead = 0;
    }
    if (!frame_at(p.csb[p.ar_buf], p.ar, f))
        return kAudioNone;
    if (lead > 0x7FFFFFF0 || lead < -0x7FFFFFF0)
        return kAudioNone;
    return gather_locked(p, c, static_cast<int32_t>(lead));
}

// The audio fell behind the track: restart it from the video cursor, at the
// first frame not before the track time, so that the sound goes on with the
// pictures shown (a restart further ahead would leave a hole in the sound).
int32_t CHV_ZUZ::feed_realign_locked(Channel& p, int c)
{
    const Buffer& b = p.csb[p.active];
    p.ar = b.cr;
    p.ar_buf = p.active;
    Frame f;
    if (!frame_at(b, p.ar, f))
        return -1;
    while (lead_ms(f.sec, f.ms, trk_time.sec, trk_time.ms) < 0) {
        p.ar += f.length();
        if (!frame_at(b, p.ar, f))
            return -1;
    }
    zlog(4, "ZUZ feed_audio() ---- ch %d lag time = %d.%d, trk_time = %d.%d, diff = %d", c, f.sec, f.ms,
         trk_time.sec.load(), trk_time.ms, static_cast<int>(lead_ms(f.sec, f.ms, trk_time.sec, trk_time.ms)));
    p.asize = 0;
    p.a_sec = f.sec;
    p.a_ms = f.ms;
    zlog(4, "ZUZ feed_audio() ---- ch %d adjust time = %d.%d, trk_time = %d.%d, ar = 0x%x", c, p.a_sec, p.a_ms,
         trk_time.sec.load(), trk_time.ms, static_cast<unsigned>(p.ar));
    return 0;
}

int32_t CHV_ZUZ::gather_locked(Channel& p, int c, int32_t lead)
{
    const Buffer& b = p.csb[p.ar_buf];
    Frame f;
    while (p.asize < audio_chunk && lead >= 0 && lead < kAudioGap && !(p.adata_in_carry && p.asize > 0) &&
           frame_at(b, p.ar, f)) {
        const size_t pos = p.ar;
        FrameParts parts;
        const bool ok = frame_parts(at(pos), f, private_video_header(), parts);
        if (!ok || !parts.has_audio) {
            const int64_t gap = (static_cast<int64_t>(f.sec) - p.a_sec) * 1000 + f.ms - p.a_ms;
            p.ar += f.length();
            if (gap >= kAudioGap) {
                zlog(4, "ZUZ feed_audio() ---- ch %d no audio at %d.%d", c, f.sec, f.ms);
                if (p.asize == 0)
                    p.a_sec = f.sec, p.a_ms = f.ms;
                break;
            }
            continue;
        }
        if (!parts.audio_fits || parts.audio_len > audio_max) {
            zlog(3, "ZUZ feed_audio() ---- ch %d wrong aud_size = %d bytes", c, parts.audio_len);
            p.asize = 0;
            p.ar += f.length();
            break;
        }
        // Every two-channel part opens with its own 256-byte header, and the
        // decoder skips one header per unit: the first part gathered keeps
        // its header, the parts joined to it give only their sound.
        size_t skip = 0;
        if (audio == kAudioTwoChannel && p.asize > 0) {
            skip = parts.audio_len < kTwoChannelHeader ? parts.audio_len : kTwoChannelHeader;
        } else if (audio == kAudioTwoChannel && parts.audio_len <= kTwoChannelHeader) {
            p.ar += f.length();  // a header without sound
            continue;
        }
        const size_t sound = parts.audio_len - skip;
        if (p.asize + sound > kAudioBuffer) {
            if (p.asize == 0) {
                p.adata_in_frame = true;
                p.adata_in_carry = false;
                p.adata = pos + parts.audio_off;
                p.asize = static_cast<uint16_t>(parts.audio_len);
                p.ar += f.length();
                zlog(4, "ZUZ feed_audio() ---- ch %d big audio alen = %d, ta = %d bytes", c, parts.audio_len, p.asize);
            }
            break;
        }
        if (p.asize == 0)
            p.adata_in_frame = p.adata_in_carry = false;
        std::memcpy(p.audio + p.asize, at(pos + parts.audio_off + skip), sound);
        p.asize = static_cast<uint16_t>(p.asize + sound);
        zlog(9, "ZUZ feed_audio() ---- ch %d copy audio = %d bytes", c, static_cast<int>(sound));
        p.ar += f.length();
    }
    zlog(9, "ZUZ feed_audio() ---- ch %d accumulate audio = %d bytes, time = %d-%d, diff = %d, ar = 0x%x", c, p.asize,
         p.a_sec, p.a_ms, lead, static_cast<unsigned>(p.ar));
    return p.asize > 0 ? lead : kAudioNone;
}

// Where the audio held for the pin lies; null when an in-place unit would
// reach past the work area.
const uint8_t* CHV_ZUZ::held_audio(const Channel& p)
{
    if (p.adata_in_carry)
        return p.carry;
    if (p.adata_in_frame)
        return p.adata + p.asize <= tlb_size ? at(p.adata) : nullptr;
    return p.audio;
}

// The pictures left the block before the audio did, and the block's buffer
// is about to be loaded anew: the unit held and the audio parts from the
// audio cursor to the block's end become one unit in the carry, handed out
// next, so that the change of block loses no sound.
void CHV_ZUZ::carry_audio_locked(Channel& p, const Buffer& old)
{
    size_t n = 0;
    uint32_t sec = p.a_sec, ms = p.a_ms;
    if (p.asize > 0) {
        const uint8_t* src = held_audio(p);
        if (!src || p.asize > kAudioCarry)
            return;
        std::memmove(p.carry, src, p.asize);
        n = p.asize;
    }
    Frame f;
    for (size_t pos = p.ar; frame_at(old, pos, f); pos += f.length()) {
        FrameParts parts;
        if (!frame_parts(at(pos), f, private_video_header(), parts) || !parts.has_audio || !parts.audio_fits ||
            parts.audio_len > audio_max || (audio == kAudioTwoChannel && parts.audio_len <= kTwoChannelHeader))
            continue;
        // As in gathering: a two-channel part after the first without its header.
        const size_t skip = audio == kAudioTwoChannel && n > 0 ? kTwoChannelHeader : 0;
        const size_t sound = parts.audio_len - skip;
        if (n + sound > kAudioCarry)
            break;
        if (n == 0)
            sec = f.sec, ms = f.ms;
        std::memcpy(p.carry + n, at(pos + parts.audio_off + skip), sound);
        n += sound;
    }
    if (n == 0)
        return;
    p.asize = static_cast<uint16_t>(n);
    p.adata_in_carry = true;
    p.adata_in_frame = false;
    p.a_sec = sec;
    p.a_ms = ms;
    zlog(4, "ZUZ track_swap() ---- ch audio carried = %d bytes, time = %d-%d", static_cast<int>(n), sec, ms);
}
