// The container of a lossless export: Matroska or MP4 written by
// libavformat, with one MPEG-4 video track per channel carrying the
// recorded bytes unchanged, optionally a subtitle track per video track
// (Matroska: SubRip text) and one audio track.
//
// The file is written through the system's whole-or-nothing writer: under
// "NAME.part" until finish() renames it, every write checked; a failure or
// discard() leaves nothing under the final name. Times are microseconds of
// the export's own clock (0 at its first unit) and must grow within a
// track.
//
// One thread uses a muxer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace player {

enum class Container { kMkv, kMp4 };

// By the name's extension (any case): ".mkv" or ".mp4"; false for others.
bool container_of(const std::string& path, Container* out);

struct VideoTrackLayout {
    uint32_t channel = 0;
    uint16_t width = 0, height = 0;
    std::vector<uint8_t> extradata;  // the video-object-layer header
};

enum class AudioCoding { kPcm16, kAlaw, kMulaw };

struct AudioTrackLayout {
    AudioCoding coding = AudioCoding::kPcm16;
    int channels = 1;
    int sample_rate = 8000;
    uint32_t channel = 0;  // the camera channel it was recorded with
};

class LosslessMuxer {
public:
    LosslessMuxer();
    ~LosslessMuxer();
    LosslessMuxer(const LosslessMuxer&) = delete;
    LosslessMuxer& operator=(const LosslessMuxer&) = delete;

    // Whether the container can carry this audio (MP4 carries neither PCM
    // nor G.711).
    static bool carries_audio(Container c);

    // Creates the file and writes its header. 0 or an errno; error() says
    // what failed in words.
    int open(const std::string& path, Container c, const std::vector<VideoTrackLayout>& video, bool subtitles,
             const AudioTrackLayout* audio);
    int write_video(size_t track, const uint8_t* data, size_t size, int64_t pts_us, bool key);
    // Subtitle of video track `track`: shown from pts_us for duration_us.
    int write_subtitle(size_t track, const std::string& text, int64_t pts_us, int64_t duration_us);
    int write_audio(const uint8_t* data, size_t size, int64_t pts_us, int64_t duration_us);
    // Writes the trailer, closes and renames. 0 or an errno.
    int finish();
    void discard();

    const std::string& error() const { return error_; }
    uint64_t bytes_written() const;

private:
    struct State;
    int write_packet(int stream, const uint8_t* data, size_t size, int64_t pts_us, int64_t duration_us, bool key);
    int fail(int error, const std::string& what);

    std::unique_ptr<State> s_;
    std::string error_;
};

}  // namespace player
