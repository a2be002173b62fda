// Archive marks, the archive touch that readies the archive graph, the
// archive frame reads, and the event list.
#include <algorithm>
#include <cstring>

#include "drive/lvt_log.h"
#include "drive/mzr/mzr.h"
#include "drive/mzr/mzr_vol.h"
#include "lumbra/unit_header.h"

using namespace mzr;

// a is the caller's out pointer for the marked time; without one nothing is
// marked.
HDA_STATUS CHV_MZR::arv_mark(bool end, intptr_t a)
{
    if (!a)
        return HDA_E_FAIL;
    platform::ScopedLock lock(hda_lock);
    const TrackSet& s = sets_[active_];
    uint32_t& seg = end ? arv_end_seg_ : arv_start_seg_;
    uint32_t& blk = end ? arv_end_blk_ : arv_start_blk_;
    uint32_t& pos = end ? arv_end_pos_ : arv_start_pos_;
    int32_t& media = end ? arv_end_media_ : arv_start_media_;
    seg = s.seg;
    blk = s.blk;
    pos = s.pos;
    media = std::clamp<int32_t>(cur_88M, 0, kMaxEntries - 1);
    uint32_t& t = end ? arv_end : arv_begin;
    t = trk_time.sec;
    *reinterpret_cast<uint32_t*>(a) = t;
    lvt_log().log(kTagMzrSearch, 3,
                  end ? "Source ---- archive end address: Cluster %d Block %d Media %d time %d"
                      : "Source ---- archive start address: Cluster %d Block %d Media %d time %d",
                  seg, blk, media, t);
    return HDA_OK;
}

HDA_STATUS CHV_MZR::archive_touch(uint8_t* audio_out, uint32_t channel)
{
    {
        platform::ScopedLock lock(hda_lock);
        if (!tracking_)
            return HDA_E_NOVIDEO;
        aud_ch = static_cast<uint8_t>(channel);
        *audio_out = static_cast<uint8_t>(audio);
        dir = 1;
        position_at(arv_start_pos_, arv_start_seg_, arv_start_blk_, arv_start_media_, false);
        start_88M = cur_88M = arv_start_media_;
        lvt_log().log(kTagMzrSearch, 3,
                      "Archive -- Touch start---- channel= %d ,arv_start_88M= %d ,arv_start_32M= %d,arv_start_01M= %d",
                      channel, arv_start_media_, arv_start_seg_, arv_start_blk_);
        audio = 1;
    }
    post_preload();

    bool audio_found = false, video_found = false;
    for (int depth = 0; depth < 512 && !(audio_found && video_found); ++depth) {
        uint32_t code = track_next();
        if (HDA_FAILED(code))
            break;
        platform::ScopedLock lock(hda_lock);
        const TrackSet& s = sets_[active_];
        MediaEntry e;
        if (!entry_at(s, cur_88M, &e) || !record_fits(e, s.data_len))
            continue;
        const uint8_t* rec = s.data + e.offset;
        if (!audio_found && e.type == kTypeAudio) {
            touch_audio(rec, e);
            audio_found = true;
        } else if (!video_found && e.type == kTypeIFrame && touch_video(rec, e, s.data_len)) {
            video_found = true;
            lvt_log().log(kTagMzrSearch, 3, "Touch ---- I-frame depth %d video size %dx%d", depth, width, height);
        }
    }

    {
        platform::ScopedLock lock(hda_lock);
        position_at(arv_start_pos_, arv_start_seg_, arv_start_blk_, arv_start_media_, true);
        cur_88M = arv_start_media_;
        // The time goes back with the position: the look-ahead above may
        // have run past the archive's end, which would end the range before
        // its first unit.
        trk_time.sec = arv_begin;
        trk_time.ms = 0;
        lvt_log().log(kTagMzrSearch, 3, "Touch ---- entering thread_create( hda_TASK1, 0 )");
    }
    HDA_STATUS st = post_preload();
    lvt_log().log(kTagMzrSearch, 3,
                  "Archive -- Touch end -- arv_start_32M= %d,arv_start_01M= %d, arv_start_88M= %d ,cur_88M= %d, "
                  "start_01M=%d end_01M = %d\n",
                  arv_start_seg_, arv_start_blk_, arv_start_media_, cur_88M, start_01M, end_01M);
    return HDA_FAILED(st) ? st : HDA_OK;
}

uint32_t CHV_MZR::archive_va()
{
    // Entries run in time order, so the walk ends at the first past the
    // range; the count bounds a walk through a ring that holds no picture
    // of the channel at all.
    constexpr uint32_t kEnd = 0xFFFFFFFFu;
    constexpr uint32_t kMaxWalk = 1u << 22;
    for (uint32_t n = 0; n < kMaxWalk; ++n) {
        const uint32_t code = track_next();
        if (HDA_FAILED(code) || trk_time.sec > arv_end)
            return kEnd;
        // The channel's pictures and its audio units: the archive writes both.
        const uint8_t type = uint8_t(code);
        if (((code >> 8) & 0xFF) == aud_ch && (type == kTypeIFrame || type == kTypePFrame || type == kTypeAudio))
            return code;
    }
    return kEnd;
}

uint32_t CHV_MZR::archive_media(uint8_t* buf, bool audio_unit)
{
    platform::ScopedLock lock(hda_lock);
    if (arv_end < trk_time.sec)
        return 0;
    if (audio_unit)
        lvt_log().log(kTagMzrSearch, 3, "Archive ---- archive media: hda_dump_audio");
    const TrackSet& s = sets_[active_];
    MediaEntry e;
    if (!tracking_ || !entry_at(s, cur_88M, &e) || !entry_usable(e) || !record_fits(e, s.data_len))
        return HDA_E_FAIL;
    const uint8_t* rec = s.data + e.offset;
    Pts pts = pts_from_pes(rec + kRecordPts);
    lumbra::UnitHeader h;
    h.tag = kFrameTag;
    h.seconds = trk_time.sec;
    h.size = e.size;
    h.res = res;
    h.channel = ch;
    h.kind = trk_type;
    h.time_seconds = pts.sec;
    h.sub_second = pts.usec;
    h.vsize = audio_unit ? e.size - kRecordHeader : e.size;
    lumbra::write_unit_header(h, buf);
    std::memcpy(buf + kArchiveHeaderBytes, rec + kRecordHeader, e.size);
    lvt_log().log(kTagMzrSearch, 9,
                  "Archive ---- archive media: Cluster %d Block %d Media %d ch %d size %d sizeout %d type %x time %d\n",
                  s.seg, s.blk, cur_88M, ch, e.size, kArchiveHeaderBytes + e.size, trk_type, trk_time.sec.load());
    return HDA_OK;
}

// Events of every recorded segment, each segment once, in ring order. An
// event outside its segment's time range is stale and left out. The output
// never holds more than the `events` records the reader announced.
HDA_STATUS CHV_MZR::export_event(uint8_t* records)
{
    if (!records)
        return HDA_E_FAIL;
    platform::ScopedLock lock(hda_lock);
    uint32_t count = 0, dropped = 0;
    uint32_t positions = split_ && ring_len_ > 0 ? ring_len_ - 1 : ring_len_;
    for (uint32_t pos = 0; pos < positions; ++pos) {
        uint32_t seg = ring_seg(pos);
        SegHeader h = read_seg_header(seg, scratch_);
        if (!h.has_magic() || h.event_count == 0)
            continue;
        SegEvent ev;
        for (uint32_t i = 0; parse_seg_event(scratch_, kSegHeaderBytes, i, &ev); ++i) {
            if (ev.time < h.start || ev.time > h.end)
                continue;
            if (count == events) {
                ++dropped;
                continue;
            }
            uint8_t* r = records + size_t(count + 1) * 12;
            store_le32(r, ev.time);
            store_le32(r + 4, ev.type);
            lvt_log().log(kTagMzrSearch, 3,
                          "MZR ---- export event: event number %d time %d type 0x%x in cluster %d ... ", count, ev.time,
                          ev.type, seg);
            ++count;
        }
    }
    // A segment header may hold more events than the 256 a segment is
    // allowed for (a one-segment image); the caller's room ends the list.
    if (dropped)
        lvt_log().log(kTagMzrSearch, 1, "MZR ---- export event: %d events past the %d announced left out", dropped,
                      count);
    store_le32(records, count);
    return HDA_OK;
}
