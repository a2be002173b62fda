// The command and media slots: hda_set, hda_get with the frame header the
// pins expect, and the jumps to the ends of the recorded range.
#include <algorithm>
#include <cstring>

#include "drive/lvt_log.h"
#include "drive/mzr/mzr.h"
#include "lumbra/unit_header.h"

using namespace mzr;

namespace {

// The tag of a video unit names the trailer flavour the recorder wrote.
uint32_t video_tag(uint8_t frame_tag)
{
    switch (frame_tag) {
    case 32:
        return lumbra::make_tag('L', 'I', 'A', 'R');
    case 8:
        return lumbra::make_tag('V', 'G', 'K', 'H');
    case 1:
        return lumbra::make_tag('H', 'C', 'T', 'D');
    default:
        return kFrameTag;
    }
}

uint32_t trailer_bytes(uint8_t frame_tag)
{
    return frame_tag == 1 ? kTrailerShortBytes : frame_tag == 8 ? kTrailerLongBytes : 0;
}

// The next record as a rule follows this one. The worker thread loaded the
// block on the other core; asking for the next record's first lines now
// lets them travel while the caller works on this frame, which takes a
// fifth off the playback thread's time per frame.
void prefetch_next_record(const uint8_t* data, size_t data_len, size_t from)
{
    constexpr size_t kAhead = 4096, kLine = 64;
    size_t to = std::min(data_len, from + kAhead);
    for (size_t at = from; at < to; at += kLine)
        __builtin_prefetch(data + at);
}

}  // namespace

HDA_STATUS CHV_MZR::hda_set(uint32_t code, intptr_t a, uint32_t b)
{
    HDA_STATUS st;
    switch (code) {
    case kSetClearDelivered: {
        platform::ScopedLock lock(hda_lock);
        clear_presence_locked();
        return HDA_OK;
    }
    case kSetTimeBegin:
        return track_begin(false);
    case kSetTimeEnd:
        return track_begin(true);
    case kSetAudioChannel:
        return HDA_OK;
    case kSetSpeed: {
        if (a < 0)
            return HDA_E_ARG;
        bool turned;
        {
            platform::ScopedLock lock(hda_lock);
            speed = static_cast<uint8_t>(std::min<intptr_t>(a, 255));
            int8_t new_dir = static_cast<int8_t>(b);
            turned = tracking_ && ((new_dir < 1) != (dir < 1));
            dir = new_dir;
            // The preloaded block lies the other way now.
            if (turned)
                invalidate_preload();
        }
        return turned ? (HDA_FAILED(post_preload()) ? HDA_E_THREAD : HDA_OK) : HDA_OK;
    }
    case kSetGetFps: {
        if (!a)
            return HDA_E_FAIL;
        platform::ScopedLock lock(hda_lock);  // the playback thread counts fps_
        *reinterpret_cast<uint32_t*>(a) = fps_of(b);
        return HDA_OK;
    }
    case kSetTime: {
        uint32_t t;
        return seconds_arg(a, &t) ? set_time(t) : HDA_E_ARG;
    }
    case kSetArchiveBegin:
    case kSetArchiveEnd:
        return arv_mark(code == kSetArchiveEnd, a);
    case kSetArchiveChannel:
        return a ? archive_touch(reinterpret_cast<uint8_t*>(a), b) : HDA_E_FAIL;
    default: {
        // The media reads copy option into every unit under hda_lock, so it
        // changes under the lock too.
        platform::ScopedLock lock(hda_lock);
        return hda_set_fields(code, a, b, &st) ? st : HDA_E_ARG;
    }
    }
}

HDA_STATUS CHV_MZR::track_begin(bool latest)
{
    {
        platform::ScopedLock lock(hda_lock);
        if (!tracking_)
            return HDA_E_NOVIDEO;
        TrackSet& a = sets_[active_];
        uint32_t pos;
        Range blocks;
        bool found = latest ? step_position(0, -1, a.seg_header, scratch_, &pos, &blocks)
                            : step_position(ring_len_ - 1, 1, a.seg_header, scratch_, &pos, &blocks);
        if (!found)
            return HDA_E_NOVIDEO;
        uint32_t blk = static_cast<uint32_t>(latest ? blocks.last : blocks.first);
        // The end lies in another segment than the active one as a rule;
        // keeping the old segment's block range would clip the new one.
        position_at(pos, ring_seg(pos), blk, -1, true);
        if (!latest)
            lvt_log().log(kTagReader, 3, "MZR track ---- after track_begin()");
    }
    return post_preload();
}

uint32_t CHV_MZR::hda_get(uint32_t code, uint8_t* buf, uint32_t n)
{
    switch (code) {
    case kGetVideo:
        return buf ? read_video(buf) : HDA_OK;
    case kGetAudio:
        return buf ? hda_read_audio(buf) : HDA_OK;
    case kGetStreamInfo:
        return buf ? stream_info(buf, n) : HDA_E_FAIL;
    case kGetArchiveVideo:
    case kGetArchiveAudio:
        return buf ? archive_media(buf, code == kGetArchiveAudio) : HDA_E_FAIL;
    case kGetTrailerBlock:
    case kGetNothing:
        return HDA_OK;
    default:
        return HDA_E_ARG;
    }
}

uint32_t CHV_MZR::read_video(uint8_t* buf)
{
    platform::ScopedLock lock(hda_lock);
    const TrackSet& a = sets_[active_];
    MediaEntry e;
    uint32_t extra = trailer_bytes(frame_tag);
    unit_offset = kUnknownOffset;
    if (!tracking_ || !entry_at(a, cur_88M, &e) || !entry_usable(e) || !record_fits(e, a.data_len))
        return HDA_E_FAIL;
    const int64_t record_at = block_sector(a.seg, a.blk) * int64_t(kSectorBytes) + int64_t(e.offset);
    if (record_at >= 0)
        unit_offset = uint64_t(record_at);
    const uint8_t* rec = a.data + e.offset;
    uint32_t payload = e.size - kRecordHeader;
    Pts pts = pts_from_pes(rec + kRecordPts);
    trk_time.ms = pts.usec;
    ++frames_[e.channel];

    lumbra::UnitHeader h;
    h.tag = video_tag(frame_tag);
    h.seconds = trk_time.sec;
    h.size = kFrameHeaderBytes + payload + extra;
    h.option = option;
    h.res = res;
    h.channel = e.channel;
    h.kind = trk_type;
    h.time_seconds = pts.sec;
    h.sub_second = pts.usec;
    h.vsize = payload;
    lumbra::write_unit_header(h, buf);
    std::memcpy(buf + 32, rec + 20, 12);
    std::memset(buf + 44, 0, 20);
    std::memcpy(buf + kFrameHeaderBytes, rec + kRecordPayload, payload);
    prefetch_next_record(a.data, a.data_len, size_t(e.offset) + kRecordHeader + e.size);
    if (extra) {
        // The trailer data follows the record; what lies past the loaded
        // data reads as zero.
        size_t from = size_t(e.offset) + kRecordHeader + e.size + kTrailerData;
        size_t have = from < a.data_len ? std::min<size_t>(a.data_len - from, extra) : 0;
        uint8_t* out = buf + kFrameHeaderBytes + payload;
        if (have)
            std::memcpy(out, a.data + from, have);
        std::memset(out + have, 0, extra - have);
    }
    lvt_log().log(kTagReader, 9, "MZR read_video() ---- frame at %d-%d-%d, size %d time %d ch %d type %x\n", a.seg,
                  a.blk, cur_88M, e.size, trk_time.sec.load(), e.channel, trk_type);
    return kFrameHeaderBytes + payload + extra;
}

uint32_t CHV_MZR::hda_read_audio(uint8_t* buf)
{
    platform::ScopedLock lock(hda_lock);
    ++aud_num_;
    lvt_log().log(kTagZuz, 9, "hda_read_audio ch = %d 88m=%d,len=%d num=%d", audio_first, au88m_, aud_len_, aud_num_);
    if (aud_size_ < kRecordHeader || aud_size_ >= kMaxMediaSize)
        return HDA_E_FAIL;
    uint32_t payload = aud_size_ - kRecordHeader;
    lumbra::UnitHeader h;
    h.tag = kFrameTag;
    h.size = kFrameHeaderBytes + payload;
    h.option = option;
    h.res = res;
    h.channel = audio_first;
    h.kind = lumbra::kMediaAudio;
    h.time_seconds = aud_pts_.sec;
    h.sub_second = aud_pts_.usec;
    h.vsize = payload;
    lumbra::write_unit_header(h, buf);
    std::memset(buf + 32, 0, 32);
    std::memcpy(buf + kFrameHeaderBytes, audio_record_ + kRecordPayload, payload);
    return kFrameHeaderBytes + payload;
}

uint32_t CHV_MZR::stream_info(uint8_t* buf, uint32_t n)
{
    platform::ScopedLock lock(hda_lock);
    lumbra::UnitHeader h;
    h.tag = lumbra::kStreamDescriptionTag;
    h.res = res;
    h.channel = n < kCurrentChannel ? static_cast<uint8_t>(n) : ch;
    h.kind = lumbra::kMediaPFrame;
    lumbra::write_unit_header(h, buf);
    return 4;
}

HDA_STATUS CHV_MZR::export_segment(uint8_t* records)
{
    if (!records)
        return HDA_E_FAIL;
    store_le32(records, 1239186066u);
    store_le32(records + 12, 1239187557u);
    return HDA_OK;
}
