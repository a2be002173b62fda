// An AVI file written with libavformat's AVI muxer: one video stream of
// compressed frames copied as they come (MPEG-4 Part 2 or the re-encoded
// MPEG-4 V3), and optionally one audio stream (8 kHz PCM, A-law or mu-law).
// Files other players open. One thread writes; not thread-safe.
#pragma once

#include <cstdint>
#include <string>

#include "graph/stock/sound_device.h"

struct AVFormatContext;

class AviFile {
public:
    enum class VideoCodec { Mpeg4, Msmpeg4v3 };
    struct VideoFormat {
        VideoCodec codec = VideoCodec::Mpeg4;
        int width = 0;
        int height = 0;
        int fps = 25;
    };

    AviFile() = default;
    ~AviFile();
    AviFile(const AviFile&) = delete;
    AviFile& operator=(const AviFile&) = delete;

    // Creates the file; with_audio adds the audio stream. False (with
    // error() telling why) when the file cannot be created.
    bool open(const std::string& path, const VideoFormat& video, bool with_audio, const AudioFormat& audio);
    // One compressed frame; frames are numbered in order at the declared rate.
    bool write_video(const uint8_t* data, size_t size, bool key);
    bool write_audio(const uint8_t* data, size_t size);
    // Writes the index and closes; false when the file could not be finished.
    bool close();
    bool is_open() const { return ctx_ != nullptr; }

    int64_t video_frames() const { return video_frames_; }
    const std::string& error() const { return error_; }

private:
    bool fail(const char* what, int code);

    AVFormatContext* ctx_ = nullptr;
    int video_index_ = -1;
    int audio_index_ = -1;
    int64_t video_frames_ = 0;
    int64_t audio_samples_ = 0;
    int audio_bytes_per_sample_ = 2;
    bool header_written_ = false;
    std::string error_;
};
