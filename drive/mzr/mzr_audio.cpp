// feed_audio: an audio cursor that runs at most 2 s ahead of the video
// cursor, in the active block and, past its end, in the first preloaded one.
#include <cstring>
#include <cstdlib>

#include "drive/lvt_log.h"
#include "drive/mzr/mzr.h"

using namespace mzr;

namespace {

// Entries looked at in one call before the audio thread is told to pause:
// more than lie between two audio units of 16 channels at 30 pictures a
// second (about 250 for a half-second ADPCM unit).
constexpr int kScanBudget = 512;

// How long an audio unit of `size` record bytes (from record byte 32) plays,
// in milliseconds at 8000 samples a second: stereo ADPCM holds a 32-byte
// block header and one sample pair per byte, the two-channel G.711 type a
// 256-byte header and a byte per channel, the other G.711 types a byte a
// sample.
int64_t unit_ms(uint16_t audio_type, uint32_t size)
{
    const int64_t payload = int64_t(size) - kRecordHeader;
    int64_t samples = payload;
    if (audio_type == 2)
        samples = payload - 32;
    else if (audio_type == 68)
        samples = (payload - 256) / 2;
    return samples > 0 ? samples / 8 : 0;
}

}  // namespace

HDA_STATUS CHV_MZR::feed_audio(uint8_t channel)
{
    uint32_t pause = 0;
    int32_t result;
    {
        platform::ScopedLock lock(hda_lock);
        result = feed_audio_locked(channel, &pause);
    }
    // The audio thread polls; the pause paces it when there is nothing to
    // feed. It is taken outside hda_lock so playback goes on meanwhile.
    if (pause)
        platform::sleep_ms(pause);
    return static_cast<HDA_STATUS>(result);
}

int32_t CHV_MZR::feed_audio_locked(uint8_t channel, uint32_t* pause)
{
    if (!tracking_)
        return kAudioNone;
    const TrackSet& act = sets_[active_];
    if (aud_set_ == active_) {
        bool move = aud_seg_ != act.seg || aud_blk_ != act.blk;
        MediaEntry e;
        // Only a cursor more than a second behind jumps to the pictures: one
        // just behind may still stand before a unit that covers the track
        // time, and late units are passed over anyway.
        if (!move && entry_at(act, au88m_, &e) && e.time + 1 < trk_time.sec)
            move = true;
        if (move) {
            aud_seg_ = act.seg;
            aud_blk_ = act.blk;
            au88m_ = cur_88M;
        }
    }
    const TrackSet* as = &sets_[aud_set_];
    Range other = aud_set_ == active_ ? Range{} : media_range(*as);
    int32_t i = au88m_ + 1;
    int budget = kScanBudget;
    for (;;) {
        if (aud_set_ == active_ && i > end_88M) {
            lvt_log().log(kTagZuz, 5, "------ feed_audio() entering swap ");
            if (act.pos + 1 == ring_len_ && act.blk == dev_word(kDevLatestBlk)) {
                *pause = 200;
                au88m_ = 0;
                return kAudioNone;
            }
            // The preload may not have arrived yet; try again later.
            if (ahead_n_ == 0 || HDA_FAILED(ahead_[0].status))
                return kAudioNone;
            aud_set_ = ahead_[0].set;
            as = &sets_[aud_set_];
            other = media_range(*as);
            aud_seg_ = as->seg;
            aud_blk_ = as->blk;
            i = other.first;
            lvt_log().log(kTagZuz, 5, "------ feed_audio()  swap ch %d  %d-%d-%d cur_88M=%d", channel, aud_seg_,
                          aud_blk_, i, cur_88M);
            continue;
        }
        if (aud_set_ != active_ && i > other.last)
            return kAudioNone;
        MediaEntry e;
        if (!entry_at(*as, i, &e) || !entry_usable(e) || e.type != kTypeAudio || !record_fits(e, as->data_len)) {
            // The cursor keeps what it has passed over: with many channels
            // more pictures than the budget lie between two audio units,
            // and a scan that began again at the same place would never
            // reach the next one.
            au88m_ = i;
            if (--budget == 0) {
                *pause = 300;
                return kAudioNone;
            }
            ++i;
            continue;
        }
        const uint8_t* rec = as->data + e.offset;
        Pts pts = pts_from_pes(rec + kRecordPts);
        int64_t d = (int64_t(pts.usec) - int64_t(trk_time.ms)) / 1000;
        if (std::llabs(d) >= 1000)
            d = 0;
        int64_t lead = (int64_t(e.time) - int64_t(trk_time.sec)) * 1000 + d;
        if (lead >= 2000) {
            lvt_log().log(kTagZuz, 5, "------ feed_audio()  timeout ch %d  diff = %d au_len =,au_88m = %d cur_88M=%d",
                          channel, static_cast<int>(lead), au88m_, cur_88M);
            au88m_ = i > 0 ? i - 1 : 0;
            return kAudioNone;
        }
        // A unit is late only when it ends before the track time: the one
        // that covers it (after a seek, a unit starts before the time asked
        // for) still belongs to the pictures shown.
        if (lead + unit_ms(audio, e.size) <= 0) {
            au88m_ = i;
            budget = kScanBudget;
            ++i;
            continue;
        }
        au88m_ = i;
        std::memcpy(audio_record_, rec, kRecordHeader + size_t(e.size));
        aud_size_ = e.size;
        aud_pts_ = pts;
        ++aud_len_;
        lvt_log().log(kTagZuz, 9,
                      "------ feed_audio() diff=%d  len=%d,num=%d depth=%d  time %d+%d  trk_time = %d+%d ,audio "
                      "%d-%d-%d, track next= %d-%d-%d",
                      static_cast<int>(lead), aud_len_, aud_num_, i - cur_88M, e.time, pts.usec, trk_time.sec.load(),
                      trk_time.ms, aud_seg_, aud_blk_, i, act.seg, act.blk, cur_88M);
        return static_cast<int32_t>(lead < 0 ? 0 : lead);
    }
}
