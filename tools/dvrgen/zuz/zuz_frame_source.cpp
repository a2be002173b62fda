/*
 * Turns one ChannelPlan into a time-ordered stream of FrameData. open copies the recording
 * settings and moves to the first segment that has a frame time. next stamps, encodes and packs
 * one frame, then advance moves on to the next frame or segment. Frame times come from the segment
 * start, the channel phase and fps, and the shown clock subtracts the plan's clock steps. next
 * returns GEN_E_ARG once done() is true. In reuse mode each segment's first GOP is encoded once
 * and then replayed from gop_cache_.
 */
#include "tools/dvrgen/zuz/zuz_frame_source.h"

#include <cstdio>

namespace dvrgen {

int FrameSource::open(const ZuzRecording& rec, const ChannelPlan& plan)
{
    plan_ = plan;
    width_ = rec.width;
    height_ = rec.height;
    fps_ = rec.fps;
    gop_ = rec.gop;
    quantiser_ = rec.quantiser;
    reuse_ = rec.reuse_video;
    strip_vol_ = zuz_product_tag(rec.product, rec.sub_product) == "M2VD";
    seg_ = 0;
    frame_ = 0;
    seq_ = 0;
    while (!done() && frame_ms(0) >= uint64_t(plan_.schedule[seg_].end) * 1000)
        ++seg_;
    // The first frame's time becomes the base, so encoder timestamps start at 0. An empty schedule
    // uses 0.
    pts_base_ms_ = done() ? 0 : frame_ms(0);
    picture_.resize(width_, height_);
    if (encoder_.open(width_, height_, quantiser_) != 0)
        return GEN_E_CODEC;
    // Audio is produced only when the plan asks for it and the product has a nonzero audio type.
    have_audio_ = plan.audio && zuz_audio_type(rec.product, rec.sub_product) != 0;
    if (have_audio_ && audio_.open(zuz_audio_type(rec.product, rec.sub_product), plan.channel, rec.big_endian) != 0)
        return GEN_E_CODEC;
    audio_.set_reuse(rec.reuse_video);
    audio_.set_signal(rec.signal);
    return GEN_OK;
}

// For example, start 100 s, phase 250 ms, fps 25 and k 3 give 100000 + 250 + 120 = 100370 ms. Each
// frame is computed from k, so the rounding does not build up. Returns UINT64_MAX once no segment
// is left.
uint64_t FrameSource::frame_ms(uint32_t k) const
{
    if (done())
        return UINT64_MAX;
    const Segment& s = plan_.schedule[seg_];
    return uint64_t(s.start) * 1000 + plan_.phase_ms + uint64_t(k) * 1000 / uint64_t(fps_);
}

// When the next frame's time reaches the segment end, the frame count restarts at 0 and the GOP
// cache is cleared, so the new segment encodes a fresh GOP.
void FrameSource::advance()
{
    ++frame_;
    if (frame_ms(frame_) < uint64_t(plan_.schedule[seg_].end) * 1000)
        return;
    frame_ = 0;
    gop_cache_.clear();
    do
        ++seg_;
    while (!done() && frame_ms(0) >= uint64_t(plan_.schedule[seg_].end) * 1000);
}

int FrameSource::next(FrameData* out)
{
    if (done())
        return GEN_E_ARG;
    uint64_t t = frame_ms(frame_);
    uint64_t seg_end = uint64_t(plan_.schedule[seg_].end) * 1000;
    // t_next is the next frame's time, capped at the segment end. The audio is encoded up to it,
    // so each frame carries the sound until the following frame.
    uint64_t t_next = frame_ms(frame_ + 1) < seg_end ? frame_ms(frame_ + 1) : seg_end;

    // The recorder's clock: true time less every step back taken so far.
    bool stepped = false;
    // step_ only grows, so a step listed after a later one is applied only when t passes that
    // later one too.
    while (step_ < plan_.clock_steps.size() && t >= uint64_t(plan_.clock_steps[step_].at) * 1000) {
        back_ms_ += uint64_t(plan_.clock_steps[step_++].back) * 1000;
        stepped = true;
    }
    // A total step back larger than the true time clamps the shown time to 0 rather than wrapping.
    const uint64_t shown = t >= back_ms_ ? t - back_ms_ : 0;
    out->channel = plan_.channel;
    out->sec = uint32_t(shown / 1000);
    out->ms = uint16_t(shown % 1000);
    // A clock step forces an I-frame and a segment start, so a fresh GOP begins where the clock
    // jumps.
    out->intra = frame_ % uint32_t(gop_) == 0 || stepped;
    out->segment_start = frame_ == 0 || stepped;
    out->seq = seq_++;
    if (encode_video(t, out->intra, &out->video) != GEN_OK)
        return GEN_E_CODEC;
    out->audio.clear();
    if (have_audio_) {
        // At a segment start the audio jumps to position t * kAudioRate / 1000, so a gap in the
        // schedule leaves a gap in the sound.
        if (out->segment_start)
            audio_.skip_to(t * kAudioRate / 1000);
        if (audio_.encode_until(t_next * kAudioRate / 1000, &out->audio) != 0)
            return GEN_E_CODEC;
    }
    out->meta.clear();
    // Meta is made only on I-frames.
    if (plan_.meta && out->intra)
        make_meta(out->sec, &out->meta);
    advance();
    return GEN_OK;
}

int FrameSource::encode_video(uint64_t t_ms, bool intra, std::vector<uint8_t>* out)
{
    // k is the frame's place in its GOP. In reuse mode the cache fills in order during the
    // segment's first GOP and is returned as is after that.
    uint32_t k = frame_ % uint32_t(gop_);
    if (reuse_ && k < gop_cache_.size()) {
        *out = gop_cache_[k];
        return GEN_OK;
    }
    // In reuse mode the whole GOP shows the picture of its first frame, so
    // its P-frames stay tiny and the repeated GOP plays without a jump.
    uint64_t shown = reuse_ ? frame_ms(frame_ - k) : t_ms;
    draw_picture(picture_, plan_.channel, uint32_t(shown / 1000), uint32_t(shown % 1000));
    // Milliseconds since the first frame, scaled by kTimeResolution / 1000 in integer arithmetic.
    int64_t pts = int64_t(t_ms - pts_base_ms_) * (kTimeResolution / 1000);
    if (encoder_.encode(picture_, pts, intra, out) != 0)
        return GEN_E_CODEC;
    // For M2VD, I-frames drop every byte before the offset vop_start returns.
    if (intra && strip_vol_) {
        size_t vop = vop_start(out->data(), out->size());
        out->erase(out->begin(), out->begin() + ptrdiff_t(vop));
    }
    // The cache holds the stripped bytes, so replayed frames match the stored ones.
    if (reuse_)
        gop_cache_.push_back(*out);
    return GEN_OK;
}

// A short text such as a recorder's point-of-sale or position feed.
void FrameSource::make_meta(uint32_t sec, std::vector<uint8_t>* out) const
{
    char when[20];
    format_device_time(sec, when);
    char text[96];
    // Channels are shown 1-based, and SPD cycles through 000 to 119 with sec.
    int n = std::snprintf(text, sizeof text, "CH%02d %s POS 52.5200N 013.4050E SPD %03u", plan_.channel + 1, when,
                          unsigned(sec % 120));
    out->assign(text, text + n);
}

}  // namespace dvrgen
