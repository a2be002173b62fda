// Produces one channel's frames in time order: times from the schedule and
// the frame rate, the encoded picture, the sound recorded with the frame and
// the meta part. The ZUZ block writer turns them into frame records.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tools/dvrgen/audio_track.h"
#include "tools/dvrgen/picture.h"
#include "tools/dvrgen/video_encoder.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

namespace dvrgen {

struct FrameData {
    int channel = 0;
    uint32_t sec = 0;
    uint16_t ms = 0;
    bool intra = false;
    bool segment_start = false;  // first frame after a gap in the schedule
    uint32_t seq = 0;
    std::vector<uint8_t> video;  // MPEG-4 bytes as stored
    std::vector<uint8_t> audio;  // the audio part's bytes, empty when none
    std::vector<uint8_t> meta;   // the meta part's bytes, empty when none
};

class FrameSource {
public:
    // Returns GEN_OK, GEN_E_ARG or GEN_E_CODEC.
    int open(const ZuzRecording& rec, const ChannelPlan& plan);

    bool done() const { return seg_ >= plan_.schedule.size(); }
    // Time of the next frame in milliseconds since 1970 (device time).
    uint64_t next_ms() const { return frame_ms(frame_); }
    // Produces the next frame and advances. Returns GEN_OK or GEN_E_CODEC.
    int next(FrameData* out);

private:
    uint64_t frame_ms(uint32_t k) const;
    void advance();
    int encode_video(uint64_t t_ms, bool intra, std::vector<uint8_t>* out);
    void make_meta(uint32_t sec, std::vector<uint8_t>* out) const;

    ChannelPlan plan_;
    int width_ = 0, height_ = 0, fps_ = 0, gop_ = 0, quantiser_ = 0;
    bool strip_vol_ = false;
    bool reuse_ = false;
    size_t seg_ = 0;        // current segment
    size_t step_ = 0;       // clock steps taken
    uint64_t back_ms_ = 0;  // how far they set the clock back
    uint32_t frame_ = 0;    // frame number inside the segment
    uint32_t seq_ = 0;
    uint64_t pts_base_ms_ = 0;
    bool have_audio_ = false;
    Picture picture_;
    VideoEncoder encoder_;
    AudioTrack audio_;
    std::vector<std::vector<uint8_t>> gop_cache_;  // reuse mode: this segment's GOP
};

}  // namespace dvrgen
