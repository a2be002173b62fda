// The graph-free part of the filter's output pins: what a pin does with one
// unit when the worker signals it. The pin's streaming thread (CHV_PIN)
// waits for data_ready, gets a sample buffer, calls fill() and delivers what
// it returns; without a buffer it calls skip(), so that the worker is never
// left waiting for a unit nobody takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "filter/audio_decoder.h"
#include "filter/lvt_shared.h"
#include "filter/pin_timing.h"

namespace lvt {

// What fill() made of the unit.
struct FillResult {
    bool deliver = false;  // false: the unit was taken but there is nothing to send
    uint32_t length = 0;   // bytes of the sample
    bool timed = false;    // false in single-step mode: render at once
    int64_t start = 0;
    int64_t stop = 0;
};

class VideoPinCore {
public:
    // The sample size the video pins ask of the allocator.
    static constexpr size_t kSampleSize = 204'800;

    VideoPinCore(LvtShared& shared, int channel);

    void set_format(uint16_t width, uint16_t height, uint8_t res);
    uint16_t width() const { return width_; }
    uint16_t height() const { return height_; }
    uint8_t res() const { return res_; }
    int channel() const { return channel_; }

    // Start of play on the streaming thread; and the worker's reset before a run.
    void start_play();
    void reset_timing();

    // Streaming thread, after data_ready: reads the unit into buffer (size
    // bytes), times it and signals ev_video_done.
    FillResult fill(uint8_t* buffer, size_t size);
    // Streaming thread, after data_ready, when there is no buffer to read into.
    void skip();

    platform::Event& data_ready() { return data_ready_; }
    const PinTiming& timing() const { return timing_; }

private:
    LvtShared& shared_;
    const int channel_;
    platform::Event data_ready_{false, false};
    // Set by drive_open / ArchiveChannel while the pin is not streaming.
    std::atomic<uint16_t> width_{0}, height_{0};
    std::atomic<uint8_t> res_{0};
    PinTiming timing_;  // streaming thread; reset by the worker before it signals
};

class AudioPinCore {
public:
    static constexpr size_t kSampleSize = AudioDecoder::kOutputSize;
    static constexpr size_t kUnitCapacity = 10'240;

    explicit AudioPinCore(LvtShared& shared);

    void set_audio_type(uint8_t type) { audio_type_.store(type); }
    uint8_t audio_type() const { return audio_type_.load(); }
    void set_channel(uint8_t channel) { channel_.store(channel); }
    uint8_t channel() const { return channel_.load(); }

    void start_play();
    void reset_timing();

    // Streaming thread, after data_ready: reads the audio unit (or, after a
    // flush, the stream description), times it, signals ev_audio_done and
    // decodes into buffer.
    FillResult fill(uint8_t* buffer, size_t size);
    void skip();

    // The decode step, also used by GetOneFrame (the archive thread).
    int32_t decode(const uint8_t* unit, size_t length, uint8_t* out, size_t out_size);

    platform::Event& data_ready() { return data_ready_; }
    const PinTiming& timing() const { return timing_; }

private:
    uint32_t read_unit();

    LvtShared& shared_;
    platform::Event data_ready_{false, false};
    std::atomic<uint8_t> audio_type_{0};
    std::atomic<uint8_t> channel_{0};
    std::unique_ptr<uint8_t[]> unit_;  // streaming thread
    AudioDecoder decoder_;             // streaming thread, or GetOneFrame while stopped
    PinTiming timing_;                 // streaming thread
};

}  // namespace lvt
