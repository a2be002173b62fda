/*
 * Holds incoming frames and audio until the frame rate is known, then writes them in order through
 * AviFile, placing each timed frame in the slot its stream time maps to. start truncates the file
 * and opens it at once when the type gives a frame time. Otherwise hold collects data until a
 * frame or byte limit is reached, and open_file picks the rate, writes the header and drains the
 * queue. finish drains anything still held and closes the file.
 */
#include "graph/stock/avi_mux_core.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr REFERENCE_TIME kSecond = 10'000'000;
// Intervals longer than this between the first frames are pauses, not the rate.
constexpr REFERENCE_TIME kLongestInterval = kSecond * 3 / 2;
// Audio held while no video frame sets the rate; beyond it the file starts
// with the rate we have, so a stream without pictures cannot grow memory.
constexpr size_t kMaxHeldBytes = 8u << 20;

int fps_of(REFERENCE_TIME interval)
{
    // Example: an interval of 400000 gives 25, 333333 gives 30, 1.5 s rounds to 1, and anything
    // under 1/60 s clamps to 60.
    const long fps = std::lround(static_cast<double>(kSecond) / static_cast<double>(interval));
    return static_cast<int>(std::clamp(fps, 1L, 60L));
}

}  // namespace

bool AviMuxCore::fail(const std::string& what)
{
    failed_ = true;
    error_ = what;
    return false;
}

bool AviMuxCore::start(const std::string& path, const Video& video, const AudioFormat* audio)
{
    // Every per-run field is reset first, after closing any previous file, so a start that fails
    // leaves started_ false.
    finish();
    held_.clear();
    held_bytes_ = 0;
    held_video_ = 0;
    failed_ = false;
    error_.clear();
    fps_ = 0;
    frame_time_ = 0;
    have_base_ = false;
    frames_ = empty_frames_ = audio_bytes_ = 0;
    path_ = path;
    video_ = video;
    with_audio_ = audio != nullptr;
    audio_ = audio ? *audio : AudioFormat{};
    if (video.width <= 0 || video.height <= 0 || (audio && !audio->valid()))
        return fail("invalid stream format");
    // The file is opened and closed only to prove it can be created; AviFile opens it again later.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return fail("cannot create " + path + ": " + std::strerror(errno));
    std::fclose(f);
    started_ = true;
    if (video.frame_time > 0)
        return open_file();
    return true;
}

int AviMuxCore::choose_fps() const
{
    if (video_.frame_time > 0)
        return fps_of(video_.frame_time);
    std::vector<REFERENCE_TIME> intervals;
    const Held* previous = nullptr;
    // Only timed video frames count, and only positive gaps up to 1.5 s: starts at 0, 40 ms, 80
    // ms, 2 s and 2.04 s give intervals of 40, 40 and 40 ms (the 1.92 s gap is skipped), hence 25
    // fps.
    for (const Held& h : held_) {
        if (!h.video || !h.timed)
            continue;
        if (previous && h.start > previous->start && h.start - previous->start <= kLongestInterval)
            intervals.push_back(h.start - previous->start);
        previous = &h;
    }
    if (intervals.empty())
        return kDefaultFps;
    // The median: one late or early frame does not move the rate.
    std::nth_element(intervals.begin(), intervals.begin() + intervals.size() / 2, intervals.end());
    return fps_of(intervals[intervals.size() / 2]);
}

bool AviMuxCore::open_file()
{
    fps_ = choose_fps();
    // The slot length is rounded down: 30 fps gives 333333.
    frame_time_ = kSecond / fps_;
    if (!file_.open(path_, {video_.codec, video_.width, video_.height, fps_}, with_audio_, audio_))
        return fail(file_.error());
    // The counters are cleared before draining; on a write error the rest of the queue is left for
    // finish to clear.
    held_bytes_ = 0;
    held_video_ = 0;
    while (!held_.empty()) {
        Held h = std::move(held_.front());
        held_.pop_front();
        const bool ok = h.video ? write_video(h.data.data(), h.data.size(), h.key, h.timed, h.start)
                                : write_audio(h.data.data(), h.data.size());
        if (!ok)
            return false;
    }
    return true;
}

bool AviMuxCore::hold(bool video, const uint8_t* data, size_t size, bool key, bool timed, REFERENCE_TIME start)
{
    Held h;
    h.video = video;
    h.key = key;
    h.timed = timed;
    h.start = start;
    h.data.assign(data, data + size);
    held_bytes_ += size;
    held_video_ += video ? 1 : 0;
    held_.push_back(std::move(h));
    // Reaching kRateFrames video frames, or passing kMaxHeldBytes with audio alone, opens the file
    // with whatever rate the held times give.
    if (held_video_ >= kRateFrames || held_bytes_ > kMaxHeldBytes)
        return open_file();
    return true;
}

bool AviMuxCore::add_video(const uint8_t* data, size_t size, bool key, bool timed, REFERENCE_TIME start)
{
    // Null data with a non-zero size is refused; an empty frame with null data is accepted.
    if (!started_ || failed_ || (!data && size))
        return false;
    if (fps_ == 0)
        return hold(true, data, size, key, timed, start);
    return write_video(data, size, key, timed, start);
}

bool AviMuxCore::add_audio(const uint8_t* data, size_t size)
{
    if (!started_ || failed_ || !data)
        return false;
    // Audio for a file without an audio stream, and empty chunks, are dropped and count as
    // success.
    if (!with_audio_ || size == 0)
        return true;
    if (fps_ == 0)
        return hold(false, data, size, false, false, 0);
    return write_audio(data, size);
}

bool AviMuxCore::write_video(const uint8_t* data, size_t size, bool key, bool timed, REFERENCE_TIME start)
{
    if (timed) {
        if (!have_base_) {
            base_ = start;
            have_base_ = true;
        }
        const REFERENCE_TIME since = start - base_;
        // Example at 25 fps (frame_time_ 400000) with base 0 and frames_ at 3: a frame at 2000000
        // rounds to slot 5, so empty frames fill slots 3 and 4 first. A time before the base gives
        // frames_ - 1, which the next check turns into frames_.
        int64_t slot = since >= 0 ? (since + frame_time_ / 2) / frame_time_ : frames_ - 1;
        if (slot < frames_) {
            // Early (or the times went back): take the next slot and measure
            // later frames from here.
            slot = frames_;
            base_ = start - frames_ * frame_time_;
        }
        // At 25 fps max_gap is 75; a frame about 250 slots ahead is placed 75 ahead, and base_
        // moves forward by the difference so that later frames keep their spacing.
        const int64_t max_gap = int64_t(kMaxGapSeconds) * fps_;
        if (slot - frames_ > max_gap) {
            base_ += (slot - frames_ - max_gap) * frame_time_;
            slot = frames_ + max_gap;
        }
        for (; frames_ < slot; ++frames_, ++empty_frames_)
            if (!file_.write_video(nullptr, 0, false))
                return fail(file_.error());
    }
    if (!file_.write_video(data, size, key))
        return fail(file_.error());
    ++frames_;
    return true;
}

bool AviMuxCore::write_audio(const uint8_t* data, size_t size)
{
    if (!file_.write_audio(data, size))
        return fail(file_.error());
    audio_bytes_ += static_cast<int64_t>(size);
    return true;
}

bool AviMuxCore::finish()
{
    // A core that never started reports only its failure state, so finish after a failed start
    // still returns false.
    if (!started_)
        return !failed_;
    started_ = false;
    bool ok = !failed_;
    // When no rate was set yet, the held data is written now with the rate its times give, or
    // kDefaultFps.
    if (ok && fps_ == 0)
        ok = open_file();
    held_.clear();
    // The file is closed even after a failure; a close error is recorded only when nothing failed
    // before.
    if (!file_.close() && ok)
        ok = fail(file_.error());
    return ok;
}
