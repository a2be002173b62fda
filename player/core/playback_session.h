// What the player has open: the source filter and its control interface,
// the playback graph, the play-state machine and what the open learnt of the
// media (picture size, audio type, time range, events). open() is the whole
// sequence from a chosen drive or file to moving pictures; release_all()
// takes everything down again (and is the first step of every open).
//
// Failures are shown through platform::message_box with the player's texts
// (caption "Error"), as the GUI shows them; the command line prints them.
//
// Application thread only, except what PlayControl and the source filter's
// own contract allow from other threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lumbra/hv_records.h"
#include "lumbra/hv_source_filter.h"
#include "player/core/com_ref.h"
#include "player/core/end_watch.h"
#include "player/core/media_choice.h"
#include "player/core/open_disk.h"
#include "player/core/play_control.h"
#include "player/core/playback_graph.h"

namespace player {

// The step of the open that failed.
enum class OpenStep { kNone, kSourceFilter, kOpenDrive, kNoVideo, kGraph, kOpenDisk, kEvents };

struct SessionOptions {
    GraphOptions graph;
    ProgressCallback progress;      // open-disk progress; may be empty
    uint8_t overlay_flags = 0;      // SetOverlay bits (title, time, meta)
    uint32_t active_pins = 0xFFFF;  // channels whose windows show (the 16-window layout: all)
    bool start_playing = true;      // end the open in RUN, as the player does
};

class PlaybackSession {
public:
    PlaybackSession() = default;
    ~PlaybackSession() { release_all(); }
    PlaybackSession(const PlaybackSession&) = delete;
    PlaybackSession& operator=(const PlaybackSession&) = delete;

    // The open sequence. S_OK, or the failing step's result (failed_step()
    // says which); after a failure nothing stays open, except after a failed
    // event read, where the graph stays built but does not run.
    HRESULT open(const MediaChoice& choice, const SessionOptions& options);
    // Stops and releases the graph, the control interface and the filter.
    void release_all();

    bool is_open() const { return static_cast<bool>(control_); }
    OpenStep failed_step() const { return failed_step_; }
    // Why the source filter refused the drive or file at the failed step,
    // in plain words (the caller names what it opened); "" when it gave no
    // reason.
    const std::string& failure_text() const { return failure_text_; }
    // What the open source lacks (truncated, blocks left out); "" when whole.
    const std::string& damage_note() const { return damage_note_; }

    PlayControl& play() { return play_; }
    PlaybackGraph& graph() { return graph_; }
    IHVSourceFilter* source() const { return control_.get(); }

    uint8_t audio_type() const { return audio_type_; }
    uint8_t meta() const { return meta_; }
    uint32_t image_width() const { return image_width_; }
    uint32_t image_height() const { return image_height_; }
    uint32_t begin_time() const { return begin_time_; }
    uint32_t end_time() const { return end_time_; }
    // Records 1..count of the filter's event array.
    const std::vector<lumbra::EventRecord>& events() const { return events_; }

    // Sound on (full volume) or off (silent) through the graph's volume.
    void set_audio(bool on);
    // The channels that deliver (bit i: channel i).
    HDA_STATUS set_active_pins(uint32_t mask);
    // GetPos: the current time in device seconds; false when it failed.
    bool current_time(uint32_t* time) const;
    // The refresh's information text for the active channel (-1: none, the
    // frame rate is then channel 0's).
    std::string information(int active_channel) const;

private:
    HRESULT fail(OpenStep step, HRESULT hr);
    HRESULT create_source(uint8_t disk_family);
    HRESULT open_drive(MediaChoice& choice, OpenStep* step);
    HRESULT read_events();
    void start(const SessionOptions& options);

    ComRef<IBaseFilter> source_;
    ComRef<IHVSourceFilter> control_;
    PlaybackGraph graph_;
    PlayControl play_;
    EndWatch end_watch_;  // pauses play_ at the end of the recording
    // The text of an error box after the filter's reason, kept in
    // failure_text_.
    std::string with_reason(const char* text, const std::string& name);

    OpenStep failed_step_ = OpenStep::kNone;
    std::string failure_text_;
    std::string damage_note_;  // what the open source lacks; "" when whole
    uint8_t audio_type_ = 0;
    uint8_t meta_ = 0;
    uint32_t image_width_ = 0;
    uint32_t image_height_ = 0;
    uint32_t begin_time_ = 0;
    uint32_t end_time_ = 0;
    std::vector<lumbra::EventRecord> events_;
};

}  // namespace player
