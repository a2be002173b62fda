// The AVI multiplexer's work, free of the graph: compressed video frames with
// their stream times and audio bytes in, one AVI file out (through AviFile).
//
// An AVI file declares one constant frame rate. Our sources do not announce
// it in their media types, so the rate comes from the stream times of the
// first frames (the most common interval among them), and the file's header
// is written once it is known; what arrives before is held. Each frame then
// lands in the slot its time asks for: a pause in the recording is filled
// with empty frames (up to kMaxGapSeconds; longer pauses shrink to that),
// and a frame that comes early is written in the next free slot, so no
// frame is ever dropped.
//
// Not thread-safe: the multiplexer filter serialises its input pins.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "graph/stock/avi_file.h"
#include "lumbra/com.h"

class AviMuxCore {
public:
    struct Video {
        AviFile::VideoCodec codec = AviFile::VideoCodec::Msmpeg4v3;
        int width = 0;
        int height = 0;
        REFERENCE_TIME frame_time = 0;  // from the media type; 0 when unknown
    };

    static constexpr int kRateFrames = 8;     // frames whose times set the rate
    static constexpr int kMaxGapSeconds = 3;  // longest pause kept as empty frames
    static constexpr int kDefaultFps = 25;    // when no time tells otherwise

    AviMuxCore() = default;
    AviMuxCore(const AviMuxCore&) = delete;
    AviMuxCore& operator=(const AviMuxCore&) = delete;

    // Creates (truncates) the file at once, so that an unwritable path fails
    // here and not at the end. audio: null for a file without sound.
    bool start(const std::string& path, const Video& video, const AudioFormat* audio);
    // timed: whether start holds the frame's stream time (100-ns units).
    bool add_video(const uint8_t* data, size_t size, bool key, bool timed, REFERENCE_TIME start);
    bool add_audio(const uint8_t* data, size_t size);
    // Writes what is held, the index, and closes. False when the file could
    // not be completed. Safe to call twice or without start.
    bool finish();

    bool started() const { return started_; }
    const std::string& error() const { return error_; }
    // Known once the header is written (0 before).
    int fps() const { return fps_; }
    int64_t frames() const { return frames_; }  // video frames written, empty ones included
    int64_t empty_frames() const { return empty_frames_; }
    int64_t audio_bytes() const { return audio_bytes_; }

private:
    struct Held {
        bool video = false;
        bool key = false;
        bool timed = false;
        REFERENCE_TIME start = 0;
        std::vector<uint8_t> data;
    };

    bool hold(bool video, const uint8_t* data, size_t size, bool key, bool timed, REFERENCE_TIME start);
    int choose_fps() const;
    bool open_file();
    bool write_video(const uint8_t* data, size_t size, bool key, bool timed, REFERENCE_TIME start);
    bool write_audio(const uint8_t* data, size_t size);
    bool fail(const std::string& what);

    std::string path_;
    Video video_;
    bool with_audio_ = false;
    AudioFormat audio_;
    AviFile file_;
    bool started_ = false;  // start() succeeded and finish() has not run
    bool failed_ = false;
    std::deque<Held> held_;  // until the frame rate is known
    size_t held_bytes_ = 0;
    int held_video_ = 0;
    int fps_ = 0;
    REFERENCE_TIME frame_time_ = 0;
    bool have_base_ = false;
    REFERENCE_TIME base_ = 0;  // stream time of slot 0
    int64_t frames_ = 0;
    int64_t empty_frames_ = 0;
    int64_t audio_bytes_ = 0;
    std::string error_;
};
