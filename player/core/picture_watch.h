// What a channel's window shows, for headless use (the command line, tests,
// benchmarks; a GUI hosts its windows itself). The watch hosts the channel's
// video window: as the renderer hands it a picture, on the decoder's
// streaming thread while the decoder waits for the renderer, the watch asks
// the channel's decoder for that picture's recording time. It keeps the
// device seconds of the first and the last recorded picture (blue pictures
// of a channel without recordings have no time), can signal an event on
// every picture, and can keep a copy of the first picture at or after a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/sync.h"
#include "player/core/playback_graph.h"

namespace player {

class PictureWatch {
public:
    PictureWatch() = default;
    ~PictureWatch() { detach(); }
    PictureWatch(const PictureWatch&) = delete;
    PictureWatch& operator=(const PictureWatch&) = delete;

    // Hosts channel's window of graph (borrowed; detach, with the graph
    // stopped, before the graph is released). False when the channel has no
    // window or decoder.
    bool attach(const PlaybackGraph& graph, int channel);
    void detach();

    // Sets event (borrowed; null: none) on every picture shown, blue ones too.
    void notify(platform::Event* event);
    // Copies the decoder's picture (a BMP file) of the first recorded picture
    // at or after time shown from now on, then sets done (borrowed).
    void capture_from(uint32_t time, platform::Event* done);
    // The copy and its recording time; false before one was taken.
    bool captured(std::vector<uint8_t>* bmp, uint32_t* seconds) const;

    // Seconds of the first and last recorded picture; false when none was shown.
    bool first(uint32_t* seconds) const;
    bool last(uint32_t* seconds) const;
    uint64_t recorded_pictures() const { return recorded_.load(); }

private:
    void on_picture();

    IVideoWindow* window_ = nullptr;       // borrowed from the graph
    IDecoderPicture* picture_ = nullptr;   // owned reference
    IDecoderPictureTime* time_ = nullptr;  // owned reference; null when the decoder lacks it
    // Written on the streaming thread, read on any.
    std::atomic<uint64_t> recorded_{0};
    std::atomic<uint32_t> first_{0};
    std::atomic<uint32_t> last_{0};

    mutable std::mutex mutex_;
    platform::Event* notify_ = nullptr;        // guarded by mutex_
    platform::Event* capture_done_ = nullptr;  // guarded by mutex_: null when no capture is asked for
    uint32_t capture_time_ = 0;                // guarded by mutex_
    bool captured_ = false;                    // guarded by mutex_
    uint32_t captured_seconds_ = 0;            // guarded by mutex_
    std::vector<uint8_t> captured_bmp_;        // guarded by mutex_
};

}  // namespace player
