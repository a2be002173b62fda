// The track engine: a cursor over the media entries of the active block,
// with the next blocks preloaded into the other sets by a worker thread.
#include <cstring>

#include "drive/lvt_log.h"
#include "drive/mzr/mzr.h"

using namespace mzr;

namespace {
int step_of(int8_t dir) { return dir < 1 ? -1 : 1; }
}  // namespace

// Called with hda_lock held: the audio cursor starts again at the video
// cursor.
void CHV_MZR::audio_to_active()
{
    const TrackSet& a = sets_[active_];
    aud_set_ = active_;
    aud_seg_ = a.seg;
    aud_blk_ = a.blk;
    au88m_ = cur_88M < -1 ? -1 : cur_88M;  // the scan starts one after it
}

// Called with hda_lock held: every preload posted before now is stale. The
// audio cursor comes back to the active set, because the queued sets it
// may read in are free for the next preloads.
void CHV_MZR::invalidate_preload()
{
    ++gen_;
    ahead_n_ = 0;
    if (aud_set_ != active_)
        audio_to_active();
}

// Called with hda_lock held: the set that is neither active nor queued.
// There is always one while the queue has room.
uint8_t CHV_MZR::free_set() const
{
    for (uint8_t i = 0; i < kSets; ++i) {
        bool used = i == active_;
        for (uint8_t k = 0; k < ahead_n_; ++k)
            used = used || ahead_[k].set == i;
        if (!used)
            return i;
    }
    return kSets;
}

// Never called with hda_lock held: a preload that cannot be handed to the
// worker runs here and takes the lock itself.
HDA_STATUS CHV_MZR::post_preload()
{
    {
        std::lock_guard lock(preload_mutex_);
        if (!preload_thread_ && !preload_stop_) {
            auto worker = std::make_unique<platform::Thread>();
            if (start_worker(*worker, [this] {
                    preload_loop();
                    return 0u;
                }))
                preload_thread_ = std::move(worker);
        }
        if (preload_thread_) {
            preload_wanted_ = true;
            preload_cv_.notify_one();
            return HDA_TASK_POSTED;
        }
    }
    // No worker (the system refused a thread, or the reader is being shut
    // down): load now, so that a block switch never waits for nobody.
    track_reload(0);
    return HDA_TASK_POSTED;
}

// A post wakes the worker, which then fills the queue: a block switch
// finds the next block loaded and the worker already reading the one after.
void CHV_MZR::preload_loop()
{
    std::unique_lock lock(preload_mutex_);
    for (;;) {
        preload_cv_.wait(lock, [this] { return preload_wanted_ || preload_stop_; });
        bool more = true;
        while (more && !preload_stop_) {
            preload_wanted_ = false;
            lock.unlock();
            preload_one(&more);
            lock.lock();
        }
        if (preload_stop_)
            return;
    }
}

HDA_STATUS CHV_MZR::thread_wait()
{
    std::unique_ptr<platform::Thread> worker;
    {
        std::lock_guard lock(preload_mutex_);
        preload_stop_ = true;
        preload_wanted_ = false;
        worker = std::move(preload_thread_);
        preload_cv_.notify_all();
    }
    // A preload in progress finishes its read first; none starts after it.
    if (worker)
        worker->join();
    {
        std::lock_guard lock(preload_mutex_);
        preload_stop_ = false;
    }
    return CHV_HDA::thread_wait();
}

HDA_STATUS CHV_MZR::track_reload(uint32_t)
{
    bool more = false;
    return preload_one(&more);
}

// Loads the block that follows the last queued one (or the active one) in
// the direction of play into the free set and queues it. more tells the
// worker whether the queue still has room after this load.
HDA_STATUS CHV_MZR::preload_one(bool* more)
{
    std::lock_guard serial(reload_mutex_);
    *more = false;
    uint32_t gen, pos, seg, blk;
    int step;
    Range blocks;
    uint8_t target_set;
    {
        platform::ScopedLock lock(hda_lock);
        if (!tracking_)
            return HDA_E_NOVIDEO;
        if (ahead_n_ == kAhead)
            return HDA_OK;
        if (ahead_n_ && HDA_FAILED(ahead_[ahead_n_ - 1].status))
            return ahead_[ahead_n_ - 1].status;  // the walk ended there
        gen = gen_;
        const TrackSet& from = sets_[ahead_n_ ? ahead_[ahead_n_ - 1].set : active_];
        blocks = ahead_n_ ? ahead_[ahead_n_ - 1].blocks : Range{start_01M, end_01M};
        target_set = free_set();
        pos = from.pos;
        seg = from.seg;
        blk = from.blk;
        step = step_of(dir);
        std::memcpy(sets_[target_set].seg_header, from.seg_header, kSegHeaderBytes);
    }

    TrackSet* target = &sets_[target_set];
    int32_t next = static_cast<int32_t>(blk) + step;
    lvt_log().log(kTagReader, 5, "MZR track_reload ---- next_01M = %d", next);
    HDA_STATUS st = HDA_OK;
    if (next < blocks.first || next > blocks.last) {
        // Past the latest position (or before the oldest) the recording
        // ends: the walk stops there rather than going round the ring to the
        // other end of the range.
        if (step_position(pos, step, target->seg_header, target->scratch, &pos, &blocks, false)) {
            seg = ring_seg(pos);
            next = step < 0 ? blocks.last : blocks.first;
        } else {
            st = HDA_END_OF_DATA;
        }
    }
    uint16_t count = 0;
    if (st == HDA_OK) {
        blk_load(*target, seg, static_cast<uint32_t>(next));
        target->pos = pos;
        count = parse_block_index(target->index, kIndexBytes).count;
    }

    platform::ScopedLock lock(hda_lock);
    if (gen != gen_)
        return st;  // a seek came in meanwhile; its own preload follows
    ahead_[ahead_n_++] = Preloaded{target_set, st, blocks};
    *more = HDA_SUCCEEDED(st) && ahead_n_ < kAhead;
    lvt_log().log(kTagReader, 5, "MZR track_reload ---- entering %d-%d validnum:%d", seg, next, count);
    hda_ev.set();
    return st;
}

// Switches to the first queued set, waiting for it when needed. Called with
// hda_lock held exactly once; the lock is released while waiting.
HDA_STATUS CHV_MZR::switch_to_preloaded()
{
    while (ahead_n_ == 0) {
        const TrackSet& a = sets_[active_];
        lvt_log().log(kTagReader, 3, "hda_track_next ---- entering wait for hda_ev,at %d-%d-%d,audio at %d-%d-%d",
                      a.seg, a.blk, cur_88M, aud_seg_, aud_blk_, au88m_);
        hda_lock.leave();
        platform::wait_for(hda_ev, platform::kInfinite);
        hda_lock.enter();
    }
    const Preloaded next = ahead_[0];
    if (HDA_FAILED(next.status))
        return next.status;
    for (uint8_t k = 1; k < ahead_n_; ++k)
        ahead_[k - 1] = ahead_[k];
    --ahead_n_;
    uint8_t old = active_;
    active_ = next.set;
    TrackSet& a = sets_[active_];
    if (a.pos != sets_[old].pos || a.seg != sets_[old].seg) {
        start_01M = next.blocks.first;
        end_01M = next.blocks.last;
    }
    Range m = media_range(a);
    start_88M = m.first;
    end_88M = m.last;
    cur_88M = step_of(dir) < 0 ? end_88M : start_88M;
    // An audio cursor already in this block keeps its place; one still in
    // the block just left goes on from this block's start, since the index
    // it holds means nothing here.
    if (aud_set_ != active_)
        au88m_ = cur_88M - step_of(dir);
    aud_set_ = active_;
    aud_seg_ = a.seg;
    aud_blk_ = a.blk;
    return HDA_OK;
}

uint32_t CHV_MZR::track_next()
{
    platform::ScopedLock lock(hda_lock);
    if (!tracking_)
        return HDA_E_NOVIDEO;
    int step = step_of(dir);
    for (;;) {
        cur_88M += step;
        // A block may hold no entry in range at all; switch on until one
        // does. Each switch moves one block on towards an end of the range,
        // where the queue holds the end of data.
        while (cur_88M < start_88M || cur_88M > end_88M) {
            HDA_STATUS st = switch_to_preloaded();
            if (HDA_FAILED(st)) {
                // Stay on the last entry, so that asking again gives the
                // same answer and a turn walks back from there.
                cur_88M = step < 0 ? start_88M : end_88M;
                lvt_log().log(kTagReader, 3, "MZR track_next() ---- end of the recorded range (0x%x)", st);
                return st;
            }
            // The worker preloads the block after this one. Posting may
            // join an older worker that waits for hda_lock, so post with
            // the lock released; a seek that slips in meanwhile wins.
            hda_lock.leave();
            post_preload();
            hda_lock.enter();
            step = step_of(dir);
        }
        const TrackSet& a = sets_[active_];
        MediaEntry e;
        if (!entry_at(a, cur_88M, &e) || !entry_usable(e) || !record_fits(e, a.data_len))
            continue;
        rec_offset_ = e.offset;
        trk_size = e.size;
        ch = e.channel;
        trk_type = e.type;
        if (e.time != fps_time_) {
            for (int c = 0; c < 16; ++c) {
                lvt_log().log(kTagReader, 9, "mzr track_next() ---- ch %d ,org time %d, trk_time = %d, frame rate = %d",
                              c, fps_time_, e.time, frames_[c]);
                fps_[c] = frames_[c];
                frames_[c] = 0;
            }
            fps_time_ = e.time;
        }
        // The microseconds belong to the second: a new second reads as its
        // start until read_video gives the picture's own time. With the old
        // second's microseconds the track seemed up to a second further on,
        // and the audio a second of units behind it was passed over as late.
        if (trk_time.sec != e.time)
            trk_time.ms = 0;
        trk_time.sec = e.time;
        lvt_log().log(kTagReader, 9, "MZR track_next() ---- frame at %d-%d-%d, size %d time %d ch %d type %x", a.seg,
                      a.blk, cur_88M, e.size, e.time, e.channel, e.type);
        return uint32_t(e.channel) * 256 + e.type;
    }
}

// Walks on until a unit this speed and direction show. The walk is bounded
// by the ends of the range, so a recording holding nothing to show (no
// I-frame for fast or backward play) ends with HDA_END_OF_DATA.
uint32_t CHV_MZR::track_delv(uint32_t* ch_exist)
{
    for (;;) {
        uint32_t code = track_next();
        if (HDA_FAILED(code))
            return code;
        platform::ScopedLock lock(hda_lock);
        uint8_t c = static_cast<uint8_t>(code >> 8) & 15;
        uint8_t t = static_cast<uint8_t>(code);
        bool deliver;
        if (speed > 2) {
            deliver = t == kTypeIFrame;
            if (deliver) {
                if (!fast_play_shows(&skip_[c], speed))
                    trk_type = kTypeSkipped;
            }
        } else {
            deliver = t == kTypeIFrame || (t == kTypePFrame && dir > 0);
        }
        if (!deliver)
            continue;
        lvt_log().log(kTagReader, 9, "MZR track_delv() ---- ch %d deliver one media = 0x%x", c, trk_type);
        if (trk_type == kTypeIFrame)
            note_iframe_locked(c);
        if (ch_exist)
            *ch_exist = presence_mask_locked();
        return uint32_t(c) * 256 + trk_type;
    }
}

CHV_MZR::Cursor CHV_MZR::cursor()
{
    platform::ScopedLock lock(hda_lock);
    const TrackSet& a = sets_[active_];
    return Cursor{a.seg, a.blk, a.pos, cur_88M, start_01M, end_01M, start_88M, end_88M, au88m_};
}
