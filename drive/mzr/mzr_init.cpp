// track_init: find the recorded range of a drive or image, note it in the
// working words of the device header copy, and position at its start.
#include <algorithm>

#include <string>
#include <vector>

#include "drive/lvt_log.h"
#include "drive/mzr/mzr.h"

using namespace mzr;

// Visits the segments in disk order. The ring wrapped when a segment older
// than every one before it turns up after the newest.
bool CHV_MZR::scan_segments(uint32_t* oldest, uint32_t* newest, uint32_t* last_valid, bool* overwrite)
{
    bool any = false;
    uint32_t t_old = 0, t_new = 0;
    for (uint32_t s = 0; s < seg_num_; ++s) {
        trk_size = 100 + static_cast<uint32_t>(400ull * s / seg_num_);
        SegHeader h = read_seg_header(s, scratch_);
        if (!h.valid())
            continue;
        if (!any || h.start < t_old) {
            *oldest = s;
            t_old = h.start;
        }
        if (!any || h.start > t_new) {
            *newest = s;
            t_new = h.start;
        }
        any = true;
        *last_valid = s;
        if (*oldest > *newest) {
            *overwrite = true;
            break;
        }
    }
    return any;
}

HDA_STATUS CHV_MZR::init_scan(uint32_t* oldest, uint32_t* oldest_blk, uint32_t* latest, uint32_t* latest_blk,
                              bool* split)
{
    bool overwrite = false;
    *split = false;
    uint32_t rec = dev_word(kDevRecSegment) & 0xFFFF;
    SegHeader h;
    if (rec + 1 < seg_num_ && (h = read_seg_header(rec, scratch_)).valid()) {
        // A time that drops between two block indexes of the segment being
        // written marks where the new recording overtook the old one.
        uint32_t n = std::min<uint32_t>(h.block_count, blk_per_seg_);
        bool have_prev = false;
        uint32_t prev_b = 0, prev_t = 0;
        for (uint32_t b = 0; b < n; ++b) {
            BlockIndex idx = read_index(rec, b, scratch_);
            if (!idx.has_magic())
                continue;
            if (have_prev && idx.start < prev_t) {
                *oldest = *latest = rec;
                *oldest_blk = b;
                *latest_blk = prev_b;
                overwrite = *split = true;
                break;
            }
            have_prev = true;
            prev_b = b;
            prev_t = idx.start;
        }
    }
    trk_size = 100;
    lvt_log().log(kTagReader, 3, "MZR track_init ---- rec 32M = %d, overwrite = %d", rec, overwrite ? 1 : 0);
    if (*split)
        return HDA_OK;

    uint32_t newest = 0, last_valid = 0;
    if (!scan_segments(oldest, &newest, &last_valid, &overwrite))
        return HDA_E_NOVIDEO;
    trk_size = 500;

    SegHeader ho = read_seg_header(*oldest, scratch_);
    uint32_t n = std::min<uint32_t>(ho.block_count, blk_per_seg_);
    bool any = false;
    uint32_t lo_b = 0, hi_b = 0, lo_t = 0, hi_t = 0;
    for (uint32_t b = 0; b < n; ++b) {
        trk_size = 500 + 100 * b / n;
        BlockIndex idx = read_index(*oldest, b, scratch_ + kSegHeaderBuf);
        if (!idx.has_magic())
            continue;
        if (!any || idx.start < lo_t) {
            lo_b = b;
            lo_t = idx.start;
        }
        if (!any || idx.start > hi_t) {
            hi_b = b;
            hi_t = idx.start;
        }
        any = true;
        if (lo_b > hi_b) {
            *split = overwrite = true;
            break;
        }
    }
    *oldest_blk = lo_b;
    if (*split) {
        *latest = *oldest;
        *latest_blk = hi_b;
        return HDA_OK;
    }
    if (overwrite) {
        *latest = newest;
    } else {
        *latest = last_valid;
        seg_num_ = ring_n_ = last_valid + 1;
    }
    SegHeader hl = read_seg_header(*latest, scratch_);
    *latest_blk = std::min<uint32_t>(hl.block_count ? hl.block_count - 1u : 0u, blk_per_seg_ - 1);
    return HDA_OK;
}

HDA_STATUS CHV_MZR::track_init()
{
    failure_.clear();
    HDA_STATUS st;
    {
        platform::ScopedLock lock(hda_lock);
        st = init_locked();
        if (st != HDA_OK && failure_.empty()) {
            std::string why = st == HDA_E_NOMEM ? "out of memory"
                                                : "no recorded block could be found: no segment header or block "
                                                  "index leads to a recording";
            if (const std::string short_by = image_shortfall(); !short_by.empty())
                why += "; " + short_by;
            fail_with(st, why);
        }
    }
    // The first preload runs here, outside hda_lock: a preload takes
    // reload_mutex_ before hda_lock, never the other way round. A recording
    // of one block has nothing to preload: its end is queued, and that is
    // no failure of the open.
    if (st != HDA_OK)
        return st;
    st = track_reload(0);
    if (st == HDA_END_OF_DATA)
        st = HDA_OK;
    if (st == HDA_OK)
        failure_ = damage_.note;  // what the recording lacks, for whoever shows it
    return st;
}

HDA_STATUS CHV_MZR::init_locked()
{
    if (!disk_ || !dev_ || blk_per_seg_ == 0)
        return HDA_E_NOVIDEO;
    tracking_ = false;
    HDA_STATUS st = HDA_OK;
    uint32_t oldest, oldest_blk, latest, latest_blk;
    bool split = false;
    if (is_image()) {
        oldest = dev_word(kDevStartSeg);
        oldest_blk = dev_word(kDevStartBlk);
        latest = dev_word(kDevEndSeg);
        latest_blk = dev_word(kDevEndBlk);
    } else {
        oldest = oldest_blk = latest = latest_blk = 0;
        st = init_scan(&oldest, &oldest_blk, &latest, &latest_blk, &split);
        if (st != HDA_OK)
            return st;
        trk_size = 600;
        set_dev_word(kDevOldestSeg, oldest);
        set_dev_word(kDevOldestBlk, oldest_blk);
        set_dev_word(kDevLatestSeg, latest);
        set_dev_word(kDevLatestBlk, latest_blk);
        set_dev_word(kDevStartMedia, 0);
        set_dev_word(kDevEndMedia, kMaxEntries - 1);  // narrowed below
    }
    setup_ring(oldest, latest, split);

    // The latest valid block ends the range; te is its last usable time.
    TrackSet& set = sets_[active_];
    uint32_t end_pos = 0;
    Range blocks;
    if (!step_position(0, -1, set.seg_header, set.scratch, &end_pos, &blocks))
        return HDA_E_NOVIDEO;
    uint32_t end_seg = ring_seg(end_pos);
    BlockIndex li = read_index(end_seg, static_cast<uint32_t>(blocks.last), scratch_);
    if (!is_image()) {
        set_dev_word(kDevLatestSeg, end_seg);
        set_dev_word(kDevLatestBlk, static_cast<uint32_t>(blocks.last));
        set_dev_word(kDevEndMedia, li.count ? li.count - 1u : 0u);
    }
    Range mc = media_clip(end_pos, static_cast<uint32_t>(blocks.last), li.count);
    te = 0;
    for (int32_t i = mc.last; i >= mc.first; --i) {
        MediaEntry e;
        if (parse_entry(scratch_, kIndexBytes, static_cast<uint32_t>(i), &e) && entry_usable(e)) {
            te = e.time;
            break;
        }
    }

    // Start at the first valid block of the ring.
    uint32_t start_pos = 0;
    if (!step_position(ring_len_ - 1, 1, set.seg_header, set.scratch, &start_pos, &blocks))
        return HDA_E_NOVIDEO;
    st = position_at(start_pos, ring_seg(start_pos), static_cast<uint32_t>(blocks.first), -1, false);
    if (st != HDA_OK)
        return st;
    start_01M = blocks.first;
    end_01M = blocks.last;
    trk_size = 700;
    ts = 0;
    for (int32_t i = start_88M; i <= end_88M; ++i) {
        MediaEntry e;
        if (entry_at(set, i, &e) && entry_usable(e)) {
            ts = e.time;
            break;
        }
    }
    lvt_log().log(
        kTagReader, 3, "MZR track_init ---- oldest_32/01M = %d-%d, latest_32/01M = %d-%d, earliest = %d, latest = %d",
        dev_word(kDevOldestSeg), dev_word(kDevOldestBlk), dev_word(kDevLatestSeg), dev_word(kDevLatestBlk), ts, te);
    lvt_log().log(kTagReader, 3, "MZR track_init ---- start_01M = %d end_01M = %d", start_01M, end_01M);
    lvt_log().log(kTagReader, 3, "MZR track_init ---- start_88M = %d end_88M = %d", start_88M, end_88M);
    lvt_log().log(kTagReader, 1, "MZR track_init ---- cur_88M = %d", cur_88M);
    trk_size = 800;
    events = listed_events();
    tracking_ = true;
    near_known_ = false;
    invalidate_preload();
    return HDA_OK;
}

// The events export_event lists: those of every recorded segment that lie
// within their segment's time range. Needs hda_lock.
uint32_t CHV_MZR::listed_events()
{
    // A buffer of its own: the scratch area holds what the track needs.
    std::vector<uint8_t> buf(kSegHeaderBuf);
    uint32_t count = 0;
    const uint32_t positions = split_ && ring_len_ > 0 ? ring_len_ - 1 : ring_len_;
    for (uint32_t pos = 0; pos < positions; ++pos) {
        const SegHeader h = read_seg_header(ring_seg(pos), buf.data());
        if (!h.has_magic() || h.event_count == 0)
            continue;
        SegEvent ev;
        for (uint32_t i = 0; parse_seg_event(buf.data(), kSegHeaderBytes, i, &ev); ++i)
            count += ev.time >= h.start && ev.time <= h.end;
    }
    return count;
}

// Walks the block indexes of the recorded range (all of them, or an even
// sample of kChannelScanBlocks); the mask is kept for hda_info(kInfoChMask).
uint32_t CHV_MZR::recorded_channels()
{
    platform::ScopedLock lock(hda_lock);
    if (!tracking_)
        return 0;
    // Buffers of its own: the scratch area holds what the track needs.
    std::vector<uint8_t> header(kSegHeaderBuf), index(kIndexBytes);
    std::vector<std::pair<uint32_t, Range>> clips;  // per valid ring position
    uint64_t blocks = 0;
    for (uint32_t pos = 0; pos < ring_len_; ++pos) {
        const SegHeader h = read_seg_header(ring_seg(pos), header.data());
        if (!h.valid())
            continue;
        const Range clip = pos_block_clip(pos, h);
        if (clip.last >= clip.first) {
            clips.emplace_back(pos, clip);
            blocks += static_cast<uint64_t>(clip.last - clip.first + 1);
        }
    }
    // Every stride-th block of the range, the first of it included.
    const uint64_t stride = blocks > kChannelScanBlocks ? (blocks + kChannelScanBlocks - 1) / kChannelScanBlocks : 1;
    uint32_t mask = 0;
    uint64_t n = 0;
    for (const auto& [pos, clip] : clips) {
        for (int32_t b = clip.first; b <= clip.last; ++b, ++n)
            if (n % stride == 0)
                mask |= block_channels(pos, static_cast<uint32_t>(b), index.data());
    }
    ch_mask = mask;
    return mask;
}

bool CHV_MZR::read_block_entries(uint32_t pos, uint32_t seg, uint32_t blk, uint8_t* index, Range* entries)
{
    const BlockIndex idx = read_index(seg, blk, index);
    if (!idx.valid())
        return false;
    *entries = media_clip(pos, blk, idx.count);
    return true;
}

// The channels of the usable video entries of one block's index.
uint32_t CHV_MZR::block_channels(uint32_t pos, uint32_t blk, uint8_t* index)
{
    Range mc;
    if (!read_block_entries(pos, ring_seg(pos), blk, index, &mc))
        return 0;
    uint32_t mask = 0;
    for (int32_t i = mc.first; i <= mc.last; ++i) {
        MediaEntry e;
        if (parse_entry(index, kIndexBytes, static_cast<uint32_t>(i), &e) && entry_usable(e) && e.type != kTypeAudio &&
            e.channel < 16)
            mask |= 1u << e.channel;
    }
    return mask;
}
