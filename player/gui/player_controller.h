// What the window drives: the player core's session (the source filter, the
// playback graph, the play-state machine) and the window's UI-free state
// (video panel, timeline, settings, overlay and audio choices, the command
// gate). Commands come in as calls; what changed goes out as signals, which
// the widgets show. No widget here.
//
// The open runs on a worker thread of its own (the indexing pass can take
// minutes on a large drive); while it runs the gate refuses what would use
// the media and queues Close and Exit until it ends. The refresh's readings
// are taken on the sampler's thread and applied here on the window thread.
//
// The slider's zoom and pages, the event list, the search and the snapshot
// are in player_controller_tools.cpp; In, Out, the export and the clock
// marks in player_controller_export.cpp. An export runs on a worker of its
// own (player::ExportJob) and holds the media through the gate as an open
// does; the window follows it by export_progress and export_finished.
//
// Window thread only, except where a signal says otherwise.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sync.h"
#include "player/core/media_choice.h"
#include "player/core/playback_session.h"
#include "player/discovery/drive_list.h"
#include "player/discovery/format_flow.h"
#include "player/export/archive_route.h"
#include "player/export/export_job.h"
#include "player/export/session_archive_host.h"
#include "player/gui/clock_walk.h"
#include "player/model/clock_marks.h"
#include "player/model/audio_menu.h"
#include "player/model/command_gate.h"
#include "player/model/event_bars.h"
#include "player/model/event_list.h"
#include "player/model/event_search.h"
#include "player/model/refresh_sampler.h"
#include "player/model/settings.h"
#include "player/model/slider_request.h"
#include "player/model/timeline.h"
#include "player/model/video_panel.h"
#include "player/evidence/session_evidence.h"

namespace player::gui {

class PlayerController : public QObject {
    Q_OBJECT
public:
    explicit PlayerController(QObject* parent = nullptr);
    ~PlayerController() override;

    // A command of the window (player/model/commands.h) through the gate:
    // true when it ran.
    bool command(uint32_t command);
    // Opens a path (drive image, ".avr", ".mzr") or a drive number; the
    // open goes on in the background and ends with open_finished. False
    // (with open_finished(false, why)) when it cannot start.
    // "drive:N" in place of a path opens drive N.
    bool open_path(const std::string& path);
    bool open_drive(int number);
    // The Load Drive list, probed afresh (each time the main menu is about
    // to pop up), and record j of it opened (entry 20000 + j).
    void rebuild_drives();
    const discovery::DriveList& drives() const { return drives_; }
    bool open_record(int j);
    // The format command on the drive opened last (the two questions, then
    // the media is closed and the drive formatted); see format_flow.h.
    discovery::FormatOutcome format_drive();
    // -1 nothing opened yet, 0 a file, 1..16 a drive (Load Drive entry + 1).
    int selected_drive() const { return selected_drive_; }
    // The picker's "go": stop, seek, play forward.
    bool go_to(uint32_t time);
    // The slider: seek to the time of a position (0..1000) and play on in
    // the current direction. request: a model::SliderRequest (line steps
    // do not seek).
    bool seek_position(int position, int request = model::kSliderThumbPosition);
    // The slider's zoom buttons (+1 in, -1 out) around the playback time,
    // and its page buttons (+1 forward, -1 back), which seek to the new
    // window's start (its end when playing backward) and play on.
    bool zoom_slider(int step);
    bool page_slider(int step);
    // The slider channel's width in pixels: what the event bars are sliced
    // by (0: no bars, and a click in the channel seeks nowhere).
    void set_channel_width(int width);
    // A row of the event list: stop, seek to its time, play forward.
    bool seek_event(uint32_t time);
    // The event search: false (after the "not available" box) on MZR
    // drives, where the dialog must not open.
    bool search_available();
    // Runs the search and lists its hits, or says why there are none.
    bool search(const model::SearchCriteria& criteria);
    // A snapshot of the active channel: take() pauses and copies its
    // picture (false, and nothing paused, when there is none to take);
    // save() writes it (false and *error naming the file and the reason);
    // finish() plays forward again, whether or not anything was saved.
    struct Snapshot {
        std::vector<uint8_t> bmp;
        uint32_t time = 0;  // the picture's recording time
        int channel = -1;
        std::string default_name;  // "2010-05-01 12-30-00 CH 3"
    };
    bool take_snapshot(Snapshot* shot);
    bool save_snapshot(const Snapshot& shot, const std::string& path, std::string* error);
    void finish_snapshot();
    // Makes channel the active one, in a box of the layout (box 0 takes it
    // when no box shows it).
    bool show_channel(int channel);
    // The recording time of the picture channel's decoder shows; false
    // before it showed one.
    bool picture_time(int channel, uint32_t* seconds) const;
    void press_box(int box);
    bool double_click_box(int box);
    bool set_channel(int box, int channel);
    // A layout; store: remember it for the next open.
    bool set_display_mode(int mode, bool store);
    // A speed index 1..8 and direction (the command line), playing on.
    bool set_speed(uint32_t speed_index, int32_t direction);
    void set_picker_follows(bool follows) { picker_follows_ = follows; }

    // The gate first: while the worker opens, the session is its alone.
    bool is_open() const { return !gate_.busy() && session_.is_open(); }
    bool opening() const { return gate_.opening(); }
    // An open or an export holds the media.
    bool busy() const { return gate_.busy(); }
    bool exporting() const { return gate_.exporting(); }

    // In and Out: the archive's start and end at the playback time (the
    // filter's SetArchiveBegin and SetArchiveEnd); their texts, empty
    // before they are set.
    bool mark_in();
    bool mark_out();
    const ArchiveMarks& marks() const { return marks_; }
    QString mark_text(bool out) const;
    // The archive command's first steps: the channel (the active box's)
    // and the range are checked (a reversed range gets its message box),
    // playback stops for the save dialog. False (playing on) when the
    // export cannot start; *channel: the channel to export.
    bool prepare_export(int* channel);
    // The save dialog was cancelled: play on.
    void export_declined();
    // Starts the export of channel from In to Out into path, as the save
    // dialog chose; mark_from/mark_to (both non-zero) set In and Out first,
    // on the worker, at those device seconds (a headless run). False (and
    // export_finished with why) when it cannot start.
    bool start_export(model::ExportKind kind, const ArchiveOptions& options, const std::string& path, int channel,
                      uint32_t mark_from = 0, uint32_t mark_to = 0);
    void cancel_export() { export_progress_.cancel(); }
    // The types of the save dialog for what is open.
    std::vector<model::ExportFileType> export_types() const;
    // The clock report's marks (empty until the background walk is done).
    const model::ClockMarks& clock_marks() const { return clock_marks_; }
    bool clock_walk_running() const { return clock_walk_ && clock_walk_->running(); }
    const model::VideoPanel& panel() const { return panel_; }
    const model::Timeline& timeline() const { return timeline_; }
    const model::EventBars& event_bars() const { return bars_; }
    const model::EventList& event_list() const { return events_; }
    uint32_t play_state() const;
    int32_t direction() const;
    QString speed_label() const;
    uint8_t overlay_flags() const { return overlay_flags_; }
    model::AudioMenuState audio_menu_state() const;
    bool picker_follows() const { return picker_follows_; }
    uint8_t disk_family() const { return choice_.disk_family; }
    IVideoWindow* window(int channel) const;
    IRenderedPictures* pictures(int channel) const;
    PlaybackSession& session() { return session_; }
    // The name of what is open (or opening).
    QString media_name() const { return name_; }

signals:
    void open_started(const QString& name);
    void open_progress(int shown);  // 0..1000
    void open_finished(bool ok, const QString& why);
    void media_released();     // before the graph goes: let go of its windows
    void panel_changed();      // layout or channels: host the windows again
    void highlight_changed();  // the active channel
    void transport_changed();  // play state, direction or speed
    void picker_moved(uint32_t time);
    void slider_moved(int position);
    void window_changed();      // the timeline's window (range labels, buttons, bars)
    void event_list_changed();  // the event list shows other rows (or none)
    void info_changed(const QString& text);
    void model_text_changed(const QString& text);
    void refused(const QString& why);
    void quit_requested();
    void refreshed();       // a refresh reading was applied
    void marks_changed();   // In or Out (or both cleared)
    void export_started();  // the media is the export's: let go of its windows
    void export_progress(int permille, const QString& text);
    // ok: the files are whole (text: what was written); otherwise text says
    // why (a failure has its message box too, an incomplete export a warning
    // box and the files kept; a cancel has none).
    void export_finished(bool ok, bool cancelled, const QString& text);
    void clock_marks_changed();

private:
    bool open_choice(const MediaChoice& choice, const QString& name);
    void finish_open(HRESULT hr);
    void release_media();
    void forget_media();
    void apply_display_mode(bool store);
    void start_sampler();
    void on_sample(const model::RefreshSample& sample);
    void run_play_command(uint32_t command);
    bool run_menu_command(uint32_t command);
    void choose_audio_channel(int channel);
    void switch_audio(bool on);
    void note_transport();
    void window_moved();
    void clear_marks();
    void poll_export();
    void finish_export();
    void start_clock_walk();
    void retire_clock_walk();
    QString busy_text() const;

    // Touched only by the open worker while the gate is opening; mutable
    // because the core's accessors are not const.
    mutable PlaybackSession session_;
    platform::Thread open_worker_;
    model::RefreshSampler sampler_;
    model::CommandGate gate_;
    model::VideoPanel panel_;
    model::Timeline timeline_;
    model::EventBars bars_;  // borrows the session's events while open
    model::EventList events_;
    int channel_width_ = 0;
    uint32_t current_time_ = 0;  // the last refresh's reading
    model::Settings settings_;
    discovery::DriveList drives_;
    int selected_drive_ = -1;
    discovery::ListedDrive selected_;  // the drive opened last, as its probe saw it then
    MediaChoice choice_;
    // The reads since the open, for the manifests of what the window saves.
    evidence::SessionEvidence evidence_;
    QString name_;
    GraphOptions graph_options_;  // what the playback graph is built with
    ArchiveMarks marks_;          // In and Out (1: not set)
    // The export: its host and job live while it runs; the timer reads its
    // progress on the window thread.
    model::ExportProgress export_progress_;
    std::unique_ptr<SessionArchiveHost> export_host_;
    ExportJob export_job_;
    QTimer export_poll_;
    // The clock report's walk and what it found. A walk that is no longer
    // wanted is cancelled and set aside, not waited for: its reader may be
    // indexing a large drive, which nothing can cut short. Those set aside
    // are joined once they have ended, and all of them when the controller
    // goes.
    std::unique_ptr<ClockWalk> clock_walk_;
    std::vector<std::unique_ptr<ClockWalk>> retired_walks_;
    model::ClockMarks clock_marks_;
    bool clock_marks_done_ = false;
    uint32_t walk_number_ = 0;  // the walk started last; release_media counts one more
    uint8_t overlay_flags_ = 0;
    int audio_channel_ = -1;
    bool picker_follows_ = true;
    QString last_info_;
    uint32_t shown_state_ = 0;
    int32_t shown_direction_ = 1;
    QString shown_label_ = QStringLiteral("1x");
};

}  // namespace player::gui
