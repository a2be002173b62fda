// The filter's worker thread: it waits for commands, and while the graph
// streams it runs the playback or the archive loop.
#include "drive/lvt_log.h"
#include "filter/lvt_engine.h"

namespace lvt {

namespace {

constexpr uint32_t kUnexpected = 0x8000FFFFu;
constexpr uint32_t kNotImplemented = 0x80004001u;

}  // namespace

uint32_t Engine::worker_main()
{
    auto& log = lvt_log();
    for (;;) {
        const uint32_t cmd = worker_.get_request();
        if (cmd == CMD_INIT) {
            worker_.reply(0);
            break;
        }
        // An exit before the start must still end the thread.
        worker_.reply(cmd == CMD_EXIT ? 0 : kUnexpected);
        if (cmd == CMD_EXIT)
            return 0;
    }
    log.log(kTagFilter, 1, "LVT thread ---- after OnThreadCreate()");
    for (;;) {
        const uint32_t cmd = worker_.get_request();
        switch (cmd) {
        case CMD_PAUSE:
        case CMD_RUN:
            worker_.reply(0);
            run_loop_for(cmd);
            if (last_cmd_ == CMD_EXIT)
                return 0;
            break;
        case CMD_STOP:
            worker_.reply(0);
            break;
        case CMD_EXIT:
            worker_.reply(0);
            return 0;
        default:
            worker_.reply(kNotImplemented);
            break;
        }
    }
}

void Engine::run_loop_for(uint32_t cmd)
{
    auto& log = lvt_log();
    last_cmd_ = cmd;
    CHV_HDA* reader = shared_.reader;
    if (reader) {
        if (reader->hda_info(kInfoAudioFollow) == 1) {
            log.log(kTagFilter, 1, "LVT thread ---- entering PlaybackFromHda()");
            playback_from_hda();
        } else {
            log.log(kTagFilter, 1, "LVT thread ---- entering ArchiveFromHda()");
            archive_from_hda();
        }
    }
    end_audio_thread();
    if (reply_pending_) {
        reply_pending_ = false;
        worker_.reply(0);
    }
}

void Engine::end_audio_thread()
{
    if (!audio_thread_)
        return;
    // AudioDelv ends on ev_stop; a loop that ended on a command other than
    // the graph's stop (a drive close) has not set it yet.
    shared_.ev_stop.set();
    if (shared_.gap_wait.exchange(false))
        shared_.ev_gap.set();
    audio_thread_->join();
    audio_thread_.reset();
    lvt_log().log(kTagFilter, 1, "LVT thread ---- stop A delivery thread");
}

bool Engine::wait_done(platform::Event& done, bool stop)
{
    platform::Waitable* objects[3] = {&worker_.request_event(), &done, &shared_.ev_stop};
    const uint32_t r = platform::wait_for_multiple(objects, stop ? 3 : 2, false, platform::kInfinite);
    return r == platform::kWaitObject0 + 1;
}

bool Engine::wait_unit(platform::Event& done, bool stop, const char* log_format)
{
    while (!wait_done(done, stop)) {
        take_command(log_format);
        // A pause or run while streaming changes nothing here: the pin still
        // holds the unit, and the reader must not move on before it is read.
        if (stopping())
            return false;
    }
    return true;
}

void Engine::take_command(const char* log_format)
{
    // After ev_stop the graph's CMD_STOP is on its way: wait for it.
    last_cmd_ = worker_.get_request();
    if (log_format)
        lvt_log().log(kTagFilter, 9, log_format, last_cmd_);
    // A stop is answered once the loop has ended and AudioDelv is joined, so
    // that no thread of the filter uses the reader after Stop returns.
    if (stopping())
        reply_pending_ = true;
    else
        worker_.reply(0);
}

HDA_STATUS Engine::reader_set(uint32_t code, intptr_t a, uint32_t b)
{
    return reader_ ? reader_->hda_set(code, a, b) : HDA_E_FAIL;
}

// Whatever the reader said of the end before the move no longer holds: a
// worker standing at the end asks it again.
void Engine::track_moved()
{
    shared_.moves.fetch_add(1);
    shared_.ev_moved.set();
}

}  // namespace lvt
