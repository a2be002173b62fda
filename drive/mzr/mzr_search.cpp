// set_time: a three-level search for a recording time (ring position by
// segment header times, block by block index start times, media entry by
// entry times), then the cursor moves there.
//
// Every level is a binary search over a bounded range whose probes only
// move forward inside that range, so each loop ends; a time that falls in
// a gap lands on the next recorded position, never on a blank segment or on
// a header without valid blocks.
#include <algorithm>

#include "drive/lvt_log.h"
#include "drive/mzr/mzr.h"

using namespace mzr;

namespace {
int step_of(int8_t dir) { return dir < 1 ? -1 : 1; }
}  // namespace

HDA_STATUS CHV_MZR::set_time(uint32_t t)
{
    {
        platform::ScopedLock lock(hda_lock);
        if (!tracking_)
            return HDA_E_NOVIDEO;
        if (t < ts || t > te)
            return HDA_E_ARG;
        lvt_log().log(kTagReader, 3, "MZR set_time() ---- asking for %d-%d-%d", ts, t, te);
        Hit hit;
        if (!search(t, &hit))
            return HDA_E_ARG;
        lvt_log().log(kTagReader, 3, "MZR set_time() ---- get postion at %d-%d-%d", hit.seg, hit.blk, hit.media);
        HDA_STATUS st = position_at(hit.pos, hit.seg, hit.blk, hit.media, true);
        if (st != HDA_OK)
            return st;
        // The track time is where play goes on, not where it stood before
        // the seek: the audio cursor measures its lead against it before
        // the first picture is read.
        MediaEntry e;
        const bool found = entry_at(sets_[active_], cur_88M + step_of(dir), &e) && entry_usable(e);
        trk_time.sec = found ? e.time : t;
        trk_time.ms = 0;
        // The audio unit that covers the time sought begins before it, under
        // the second before: the audio cursor starts at that second.
        const TrackSet& act = sets_[active_];
        while (au88m_ > start_88M && entry_at(act, au88m_ - 1, &e) && e.time + 1 >= trk_time.sec)
            --au88m_;
    }
    return post_preload();
}

// Called with hda_lock held. Loads (seg, blk) of ring position pos into the
// active set and puts the cursor one step before media (before the first
// entry in the direction of play when media is negative).
HDA_STATUS CHV_MZR::position_at(uint32_t pos, uint32_t seg, uint32_t blk, int32_t media, bool recompute_blocks)
{
    TrackSet& a = sets_[active_];
    SegHeader h = read_seg_header(seg, a.seg_header);
    a.pos = pos;
    blk_load(a, seg, blk);
    if (recompute_blocks) {
        Range r = valid_blocks(pos, seg, h, scratch_);
        start_01M = r.first;
        end_01M = r.last;
    }
    Range m = media_range(a);
    start_88M = m.first;
    end_88M = m.last;
    int step = step_of(dir);
    // A hit on an entry outside the block's media range (its first entries
    // may lack the entry magic) starts at the range's edge: past it, the
    // next track_next would leave the block and skip its good entries.
    if (media < 0)
        media = step < 0 ? end_88M : start_88M;
    else if (!m.empty())
        media = std::clamp(media, start_88M, end_88M);
    cur_88M = media - step;
    audio_to_active();
    invalidate_preload();
    return HDA_OK;
}

bool CHV_MZR::search(uint32_t t, Hit* hit)
{
    uint32_t pos;
    if (!search_position(t, &pos))
        return false;
    for (; pos < ring_len_; ++pos) {
        if (search_block(t, pos, hit)) {
            lvt_log().log(kTagMzrSearch, 1, "Search block : 88m %d time %d ", hit->media, t);
            return true;
        }
    }
    return false;
}

// The end time of a position. The old half of a segment the ring wrapped
// inside has a header that already describes its new half, so its end is
// the last entry time of its last valid old block.
uint32_t CHV_MZR::position_end(uint32_t pos, const SegHeader& h)
{
    if (!(split_ && pos == 0))
        return h.end;
    uint32_t seg = ring_seg(pos);
    Range r = valid_blocks(pos, seg, h, scratch_ + kSegHeaderBuf);
    if (r.empty())
        return 0;
    BlockIndex idx = read_index(seg, static_cast<uint32_t>(r.last), scratch_ + kSegHeaderBuf);
    MediaEntry e;
    if (parse_entry(scratch_ + kSegHeaderBuf, kIndexBytes, idx.count - 1u, &e) && e.time >= idx.start)
        return e.time;
    return idx.start;
}

// The first position (in ring order) with a valid header whose end time is
// at or after t; the last valid one when t lies past every header's end.
bool CHV_MZR::search_position(uint32_t t, uint32_t* out)
{
    int64_t lo = 0, hi = int64_t(ring_len_) - 1, cand = -1;
    while (lo <= hi) {
        int64_t mid = lo + (hi - lo) / 2;
        lvt_log().log(kTagMzrSearch, 1, "Search segment : left %d mid %d right %d ", ring_seg(uint32_t(lo)),
                      ring_seg(uint32_t(mid)), ring_seg(uint32_t(hi)));
        int64_t p = mid;
        SegHeader h;
        for (; p <= hi; ++p) {
            h = read_seg_header(ring_seg(uint32_t(p)), scratch_);
            if (h.valid())
                break;
        }
        if (p > hi) {
            hi = mid - 1;
            continue;
        }
        if (position_end(uint32_t(p), h) >= t) {
            cand = p;
            hi = mid - 1;
        } else {
            lo = p + 1;
        }
    }
    if (cand < 0) {
        for (cand = int64_t(ring_len_) - 1; cand >= 0; --cand)
            if (read_seg_header(ring_seg(uint32_t(cand)), scratch_).valid())
                break;
        if (cand < 0)
            return false;
    }
    SegHeader h = read_seg_header(ring_seg(uint32_t(cand)), scratch_);
    lvt_log().log(kTagMzrSearch, 1, "Search segment in no %d start %d time %d  end %d", ring_seg(uint32_t(cand)),
                  h.start, t, h.end);
    *out = static_cast<uint32_t>(cand);
    return true;
}

// Within position pos: the last valid block starting before t (the
// first valid block when t lies before them all), then the first entry at
// or after t in it or in a later block of the position.
bool CHV_MZR::search_block(uint32_t t, uint32_t pos, Hit* hit)
{
    uint32_t seg = ring_seg(pos);
    SegHeader h = read_seg_header(seg, scratch_);
    if (!h.valid())
        return false;
    uint8_t* idx_buf = scratch_ + kSegHeaderBuf;
    Range clip = pos_block_clip(pos, h);
    int32_t lo = clip.first, hi = clip.last, cand = -1;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        lvt_log().log(kTagMzrSearch, 1, "Search block : left %d mid %d right %d ", lo, mid, hi);
        int32_t p = mid;
        BlockIndex idx;
        for (; p <= hi; ++p)
            if ((idx = read_index(seg, uint32_t(p), idx_buf)).valid())
                break;
        if (p > hi) {
            hi = mid - 1;
            continue;
        }
        lvt_log().log(kTagMzrSearch, 1, "Search block in mid %d start %d time %d  ", p, idx.start, t);
        // Strictly before t: the frames of second t may begin at the end
        // of the block before the one that starts at t.
        if (idx.start < t) {
            cand = p;
            lo = p + 1;
        } else {
            hi = mid - 1;
        }
    }
    for (int32_t b = cand < 0 ? clip.first : cand; b <= clip.last; ++b) {
        BlockIndex idx = read_index(seg, uint32_t(b), idx_buf);
        if (!idx.valid())
            continue;
        Range mc = media_clip(pos, uint32_t(b), idx.count);
        int32_t l = mc.first, r = mc.last + 1;
        while (l < r) {
            int32_t m = l + (r - l) / 2;
            MediaEntry e;
            parse_entry(idx_buf, kIndexBytes, uint32_t(m), &e);
            if (e.time < t)
                l = m + 1;
            else
                r = m;
        }
        if (l <= mc.last) {
            *hit = Hit{pos, seg, uint32_t(b), l};
            return true;
        }
    }
    return false;
}
