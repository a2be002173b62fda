// The graph-free heart of the source filter CHV_LVT: it owns the drive
// reader, the worker thread that pulls units from the reader and hands them
// to the pins one at a time (PlaybackFromHda, ArchiveFromHda), the AudioDelv
// thread that feeds the audio pin in step with the video, and the control
// operations of IHVSourceFilter. CHV_LVT puts it into a filter graph; tests
// drive it directly with a fake reader and plain threads as pins.
//
// Threads: control calls come from the player's threads (never two at once
// for the same operation; TrackInit on its own thread). active() and
// inactive() come from the graph commands under the filter's lock. The worker
// and AudioDelv are started and joined here; the pins' streaming threads
// belong to the pins and only call the pin cores.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "drive/hda.h"
#include "filter/command_thread.h"
#include "filter/lvt_shared.h"
#include "filter/pin_core.h"
#include "lumbra/hda_status.h"
#include "lumbra/hv_records.h"

namespace lvt {

// Commands of the worker thread.
enum WorkerCommand : uint32_t { CMD_INIT = 0, CMD_PAUSE = 1, CMD_RUN = 2, CMD_STOP = 3, CMD_EXIT = 4 };

// Creates the reader for a drive type (8 and 9: MZR, 16 and 17: ZUZ), or
// null when this build has no reader for it.
using ReaderFactory = std::function<std::unique_ptr<CHV_HDA>(uint8_t type)>;

class Engine {
public:
    explicit Engine(ReaderFactory factory);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Whether pin i (0-15 video, 16 audio) has a downstream connection: the
    // worker signals only connected pins, so a missing pin never stalls it.
    // Set before the first run; all pins count as connected until then.
    void set_connection_query(std::function<bool(int pin)> connected);

    VideoPinCore& video_pin(int channel) { return *video_[channel]; }
    AudioPinCore& audio_pin() { return audio_; }
    LvtShared& shared() { return shared_; }
    // Pins hold this shared while they use the reader; drive_close holds it
    // exclusively while it replaces the reader.
    std::shared_mutex& reader_mutex() { return reader_mutex_; }
    CHV_HDA* reader() { return reader_.get(); }
    double speed_factor() const { return shared_.speed_factor.load(); }

    HDA_STATUS drive_open(uint8_t number, uint8_t type, const char* name);
    HDA_STATUS drive_close();

    // Start of streaming (graph Pause or Run from Stopped): starts the worker
    // once and sends it CMD_PAUSE. End of streaming: ev_stop and CMD_STOP.
    HDA_STATUS active();
    void inactive();

    // IHVSourceFilter operations (lvt_control.cpp, get_one_frame.cpp).
    HDA_STATUS GetInfo(uint8_t code, uint32_t* value);
    HDA_STATUS SetOverlay(uint8_t flags);
    HDA_STATUS DiskImage(const char* file_name);
    HDA_STATUS ResumePlayback();
    HDA_STATUS ExportLog(const char* path);
    HDA_STATUS FormatDrive();
    HDA_STATUS GetEventCount(uint32_t* count);
    HDA_STATUS GetEvents(uint8_t* buffer);
    HDA_STATUS GetAudioType(uint8_t* type);
    HDA_STATUS GetReservedValue(uint32_t* value);
    HDA_STATUS GetMeta(uint8_t* flag);
    HDA_STATUS GetLimits(uint32_t* a, uint32_t* b);
    HDA_STATUS GetFrameRate(uint32_t* fps, uint8_t channel);
    HDA_STATUS ReadStatusBlock(uint8_t* buffer);
    HDA_STATUS GetImageSize(uint32_t* width, uint32_t* height);
    HDA_STATUS GetOneFrame(uint8_t* buffer);
    HDA_STATUS GetPos(uint32_t* permille, uint32_t* time);
    HDA_STATUS GetSegmentCount(uint32_t* count);
    HDA_STATUS GetSegments(uint8_t* buffer);
    HDA_STATUS GetProgress(uint32_t* progress);
    HDA_STATUS TrackInit();
    HDA_STATUS ArchiveChannel(uint8_t* buffer, uint8_t channel);
    HDA_STATUS SetArchiveBegin(uint32_t* time);
    HDA_STATUS SetArchiveEnd(uint32_t* time);
    HDA_STATUS SetActivePins(uint32_t mask);
    HDA_STATUS SetActiveAudioChannel(uint8_t channel);
    HDA_STATUS SetSpeed(int32_t speed, int32_t direction, uint8_t audio_follow);
    HDA_STATUS SeekPos(uint32_t permille);
    HDA_STATUS SeekToEdge(uint32_t to_end);
    HDA_STATUS SeekTime(uint32_t time);
    HDA_STATUS SetSingleStep(uint8_t on);
    HDA_STATUS SearchEvents(uint32_t t_begin, uint32_t t_end, uint8_t channel, uint32_t type_mask, uint32_t* count);
    HDA_STATUS GetSearchResults(uint8_t* buffer);
    HDA_STATUS OpenDrive(lumbra::DriveRecord* record);

private:
    // Worker thread (lvt_worker.cpp).
    uint32_t worker_main();
    void run_loop_for(uint32_t cmd);
    bool connected(int pin) const;
    // Waits for done, a command or (with stop) ev_stop. Returns true when done
    // was signalled; otherwise a command was taken, answered and kept in
    // last_cmd_.
    bool wait_done(platform::Event& done, bool stop);
    // As wait_done, but answers pause and run commands and goes on waiting:
    // true once done, false when streaming stops.
    bool wait_unit(platform::Event& done, bool stop, const char* log_format);
    void take_command(const char* log_format);
    bool stopping() const { return last_cmd_ == CMD_STOP || last_cmd_ == CMD_EXIT; }

    // Playback and archive loops (lvt_playback.cpp, lvt_archive.cpp).
    uint32_t run_prepare();
    void playback_from_hda();
    bool wait_single_step();
    void count_step(uint32_t code, bool shown);
    void end_step();
    uint32_t next_unit();
    void wait_at_end(uint32_t code, uint64_t moves);
    void deliver_video(uint32_t code);
    void show_blue_screens();
    void check_gap();
    void archive_from_hda();
    bool archive_audio();

    // AudioDelv (audio_delv.cpp).
    uint32_t audio_delv();
    bool audio_delv_step(CHV_HDA* reader);
    void end_audio_thread();

    HDA_STATUS reader_set(uint32_t code, intptr_t a, uint32_t b);
    // After a control call moved the reader (seek, speed, direction).
    void track_moved();

    ReaderFactory factory_;
    std::function<bool(int)> connected_;  // set before streaming starts

    LvtShared shared_;
    std::unique_ptr<VideoPinCore> video_[kVideoPins];
    AudioPinCore audio_;

    std::shared_mutex reader_mutex_;
    std::unique_ptr<CHV_HDA> reader_;  // replaced by the control thread with reader_mutex_ held
    std::string open_name_;            // control thread: the drive or file open now
    bool open_ok_ = false;             // control thread: its drive_open succeeded

    CommandThread worker_;
    uint32_t last_cmd_ = CMD_INIT;                    // worker thread only
    bool reply_pending_ = false;                      // worker thread only: a stop waits for its answer
    std::unique_ptr<platform::Thread> audio_thread_;  // worker thread only
    uint32_t drops_in_a_row_ = 0;                     // worker thread only
    // The single step under way; worker thread only.
    bool step_active_ = false;
    uint32_t step_shown_ = 0;        // channels that showed a picture in it
    uint32_t step_units_ = 0;        // units the reader gave in it
    bool run_second_known_ = false;  // worker thread only: run_second_ is set
    uint32_t run_second_ = 0;        // worker thread only: the second of the run's first I-frame
    uint64_t held_moves_ = 0;        // worker thread only: shared_.moves when held_ was taken
    uint32_t held_ = 0;              // the unit that opens the next step (the reader's current one); 0: none

    // The media code GetOneFrame keeps between calls (archive thread).
    uint8_t kept_code_ = 0;
};

}  // namespace lvt
