// The play-state machine: STOP, PAUSE, RUN and STEP, forward and backward
// play, single steps, the eight speeds, jumps to the beginning and the end
// and seeks, driven through the graph's media control and the source
// filter's control interface.
//
// Threads: any thread may call; every change of the state, the speed index
// and the direction runs under the state lock, which is re-entrant (play
// forward may stop and call itself). The GUI calls from its window thread;
// the command line from its main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "graph/control_interfaces.h"
#include "lumbra/hv_source_filter.h"
#include "platform/sync.h"
#include "player/core/end_pictures.h"

namespace player {

enum PlayState : uint32_t { kStateStop = 0, kStatePause = 1, kStateRun = 2, kStateStep = 3 };

// Thousandths of normal speed by speed index; index 0 is never selected.
inline constexpr int32_t kSpeedTable[9] = {0, 100, 250, 500, 1000, 2000, 4000, 8000, 16000};
inline constexpr uint32_t kNormalSpeedIndex = 4;

// "0.25x", "-0.50x", "1x", "-16x".
std::string speed_label(uint32_t speed_index, int32_t direction);
// The index of a speed of the table, 0 when it is not one.
uint32_t speed_index_of(int32_t speed);
// How long the end pause waits for the windows' last pictures at a speed:
// the longest interval the filter gives a picture (1.5 s of recording)
// at that speed, and half a second for the decoder. Beyond it a window
// that has not shown its picture is taken for stalled.
uint32_t end_wait_limit_ms(uint32_t speed_index);

class PlayControl {
public:
    // Borrowed, valid until detach(). Both null: no graph, and every command
    // does nothing. audio_type 0: the media has no audio. pacing goes to
    // every SetSpeed (the player sets it whenever it builds a graph).
    void attach(IMediaControl* control, IHVSourceFilter* filter, uint8_t audio_type, uint8_t pacing);
    void detach();
    // The windows the end pause waits for (borrowed until detach; null:
    // none, the pause comes as soon as the filter reports the end).
    void set_end_pictures(EndPictures* pictures);

    // speed_index 1..8 selects a speed (0 keeps it); a non-zero direction
    // request sets the direction (+1 forward, -1 backward).
    void apply_speed(uint32_t speed_index, int32_t direction_request);

    void stop();
    void pause();
    void play_forward();
    void play_backward();
    void step_forward();
    void step_backward();
    void slower();
    void faster();
    // Stops the graph around change (the audio channel switch), then brings
    // the graph back to what the play state says: running in RUN and STEP,
    // paused in PAUSE, stopped in STOP. The play state does not change, and
    // the graph never runs while the state says otherwise.
    void restart_graph(const std::function<void()>& change);

    // Stops, seeks, then plays forward. A failed seek is reported in a
    // message box and returns false; playback starts from wherever the
    // filter stands.
    bool seek_time(uint32_t time);
    // The slider's seek: stops, seeks, then plays in the current direction;
    // a failure is not reported.
    bool seek_slider(uint32_t time);
    // To the earliest time (or window_start of a zoomed slider, when not 0),
    // playing forward.
    void begin(uint32_t window_start = 0);
    // To the latest time (or window_end, when not 0), standing still there.
    void end(uint32_t window_end = 0);
    // At the end of the recording in the direction of play (the filter's
    // GetInfo(kHVInfoAtEnd)), RUN and STEP become PAUSE: the graph pauses
    // and the windows keep the last pictures delivered, as End leaves them.
    // While a window's last picture still waits for its time the pause
    // waits too (each call looks again), up to end_wait_limit_ms; the
    // pause then shows what still waits. True when it paused. EndWatch
    // calls it while a session plays.
    bool pause_at_end();

    uint32_t state() const;
    uint32_t speed_index() const;
    int32_t direction() const;
    // The label of the current speed and direction.
    std::string label() const;

private:
    bool has_control() const { return control_ != nullptr; }
    void set_direction(int32_t direction);
    void step(int32_t direction);
    void toggle(bool forward);
    void turn_round();
    void change_speed(uint32_t index);
    void play_in_direction();
    bool audio_at_normal_speed() const { return audio_type_ != 0 && speed_index_ == kNormalSpeedIndex; }
    bool end_pictures_due();

    mutable platform::CriticalSection lock_;    // the state lock
    IMediaControl* control_ = nullptr;          // guarded by lock_
    IHVSourceFilter* filter_ = nullptr;         // guarded by lock_
    uint8_t audio_type_ = 0;                    // guarded by lock_
    uint8_t pacing_ = 1;                        // guarded by lock_
    uint32_t state_ = kStateStop;               // guarded by lock_
    uint32_t speed_index_ = kNormalSpeedIndex;  // guarded by lock_
    int32_t direction_ = 1;                     // guarded by lock_
    std::string label_ = "1x";                  // guarded by lock_
    EndPictures* end_pictures_ = nullptr;       // guarded by lock_
    bool end_seen_ = false;                     // guarded by lock_: pause_at_end waits for pictures
    uint32_t end_seen_at_ = 0;                  // guarded by lock_: tick of the first such look
};

}  // namespace player
