// PlaybackFromHda: the worker asks the reader for the next due frame and
// hands it to its channel's pin, one unit at a time.
#include <bit>
#include <utility>

#include "drive/lvt_log.h"
#include "filter/lvt_engine.h"
#include "lumbra/hv_source_filter.h"
#include "lumbra/unit_header.h"

namespace lvt {

namespace {

// After this many units in a row that nobody takes (every pin inactive or
// unconnected), the worker waits a little for a command instead of spinning
// on the reader.
constexpr uint32_t kDropsBeforeBackoff = 64;
constexpr uint32_t kBackoffMs = 10;

constexpr const char* kPlaybackCommand = "LVT playback ---- GUI send command = %d ... ";

// The recording seconds from a start or a seek in which the reader learns
// which channels record: every channel records a picture a second at least.
constexpr uint32_t kLearnSeconds = 2;

// A step that finds no picture to show (every channel with units has no
// window) ends after this many units.
constexpr uint32_t kStepUnitLimit = 16 * 64;

}  // namespace

uint32_t Engine::run_prepare()
{
    auto& log = lvt_log();
    CHV_HDA* reader = shared_.reader;
    shared_.run_start.store(shared_.now());
    shared_.audio_ahead.store(0);
    shared_.ch_exist.store(0);
    shared_.ev_video_done.reset();
    shared_.ev_audio_done.reset();
    shared_.ev_stop.reset();
    shared_.end_mark.store(0);
    drops_in_a_row_ = 0;
    step_active_ = false;  // a step cut short by a stop or a seek is over
    held_ = 0;
    run_second_known_ = false;
    reader->hda_set(kSetClearDelivered, 0, 0);
    if (reader->hda_info(kInfoAudioFollow) != 1)
        return HDA_OK;

    uint32_t result = HDA_OK;
    if (connected(kAudioPin)) {
        log.log(kTagFilter, 1, "LVT thread ---- flush AUDIO ... ");
        shared_.audio_flush.store(true);
        audio_.data_ready().set();
        if (!wait_unit(shared_.ev_audio_done, true, nullptr))
            result = 1;
    }
    // The flush hands each pin a stream description, which its window shows
    // as the absent-channel picture: a channel with pictures near the
    // position gets none, and its window keeps what it shows until its own
    // first picture comes.
    const uint32_t near = reader->channels_near_position();
    for (int ch = 0; ch < kVideoPins && result != 1; ++ch) {
        if (!connected(ch) || (near & (1u << ch)))
            continue;
        log.log(kTagFilter, 1, "LVT thread ---- flush ch %d ... ", ch);
        video_[ch]->data_ready().set();
        if (!wait_unit(shared_.ev_video_done, true, nullptr))
            result = 1;
    }
    // The pins' timing restarts before the audio thread wakes the audio pin
    // again: from then on its streaming thread updates that timing itself.
    for (auto& pin : video_)
        pin->reset_timing();
    audio_.reset_timing();
    if (result != 1 && connected(kAudioPin)) {
        audio_thread_ = std::make_unique<platform::Thread>();
        if (!audio_thread_->start([this] { return audio_delv(); }))
            audio_thread_.reset();
    }
    return result;
}

void Engine::playback_from_hda()
{
    if (run_prepare() == 1)
        return;
    while (!stopping()) {
        if (!wait_single_step())
            continue;
        if (held_ != 0 && held_moves_ != shared_.moves.load())
            held_ = 0;  // a seek or a turn since: the reader has let that unit go
        const uint64_t moves = shared_.moves.load();
        const uint32_t code = held_ != 0 ? std::exchange(held_, 0u) : next_unit();
        if (code != 0 && step_active_ && (step_shown_ & (1u << ((code >> 8) & 0xF)))) {
            // The channel showed a picture in this step already: the step
            // is over, and this unit opens the next one.
            held_ = code;
            held_moves_ = moves;
            end_step();
            continue;
        }
        if (code != 0)
            deliver_video(code);
        count_step(code, code != 0);
    }
}

// Single step: between steps the worker waits for the next SetSingleStep
// (whose event may be set already). False when a command came instead.
bool Engine::wait_single_step()
{
    const uint8_t budget = shared_.step_budget.load();
    if (budget == 0 || step_active_)
        return true;
    platform::Waitable* objects[2] = {&worker_.request_event(), &shared_.ev_step};
    if (platform::wait_for_multiple(objects, 2, false, platform::kInfinite) != platform::kWaitObject0 + 1) {
        take_command(kPlaybackCommand);
        return false;
    }
    step_active_ = true;
    shared_.step_shown.store(0);
    step_shown_ = 0;
    step_units_ = 0;
    return true;
}

// A step shows the next picture of every channel with a window: it ends
// where a channel would show a second picture, and the unit that would
// have shown it is kept for the next step. So a channel at 25 fps and one
// at 1 fps both show their picture of the step's moment; a step never
// skips pictures of a channel; and it needs no knowledge of which channels
// record, which the reader only learns as their units come (a step after a
// start or a seek used to show one picture; counting the reader's units
// left channels without one whenever sound units came between).
void Engine::count_step(uint32_t code, bool shown)
{
    if (!step_active_)
        return;
    if (shared_.step_budget.load() == 0) {
        step_active_ = false;  // free running again
        return;
    }
    if (shown)
        step_shown_ |= 1u << ((code >> 8) & 0xF);
    if (++step_units_ >= kStepUnitLimit)
        end_step();
}

void Engine::end_step()
{
    step_active_ = false;
    shared_.step_shown.store(kHVStepOver | step_shown_);
}

// The next frame for a pin, or 0 when the reader's unit was dropped or the
// reader had none.
uint32_t Engine::next_unit()
{
    auto& log = lvt_log();
    CHV_HDA* reader = shared_.reader;
    uint32_t mask = 0;
    const uint64_t moves = shared_.moves.load();
    const uint32_t code = reader->track_delv(&mask);
    if (HDA_FAILED(code)) {
        wait_at_end(code, moves);
        return 0;
    }
    shared_.end_mark.store(0);
    shared_.ch_exist.store(mask);
    const uint32_t channel = (code >> 8) & 0xFF;
    log.log(kTagFilter, 9, "LVT playback ---- channel = %d, type = 0x%x deliver status = %d, met_size = %d", channel,
            code, mask, reader->hda_info(kInfoMeta));
    const uint8_t kind = uint8_t(code);
    if (kind != lumbra::kMediaAudio && channel < uint32_t(kVideoPins) && shared_.active[channel].load() &&
        connected(int(channel))) {
        drops_in_a_row_ = 0;
        return code;
    }
    reader->hda_get(kGetVideo, nullptr, kCurrentChannel);
    log.log(kTagFilter, 9, "LVT playback ---- PIN %d inactive", channel);
    if (++drops_in_a_row_ >= kDropsBeforeBackoff) {
        drops_in_a_row_ = 0;
        if (platform::wait_for(worker_.request_event(), kBackoffMs) == platform::kWaitObject0)
            take_command(kPlaybackCommand);
    } else if (worker_.request_event().is_set()) {
        take_command(kPlaybackCommand);
    }
    return 0;
}

// The reader has nothing more in this direction: the worker asks it no more
// and delivers nothing, so the windows keep their last pictures, until a
// command comes or a seek or a turn gives the reader units again. The
// player sees the end through GetInfo(kHVInfoAtEnd) and pauses.
void Engine::wait_at_end(uint32_t code, uint64_t moves)
{
    if (shared_.end_mark.exchange(moves + 1) != moves + 1)
        lvt_log().log(kTagFilter, 1, "LVT playback ---- end of the recording (0x%x)", code);
    if (step_active_)
        end_step();  // with what it showed before the end
    platform::Waitable* objects[2] = {&worker_.request_event(), &shared_.ev_moved};
    if (platform::wait_for_multiple(objects, 2, false, platform::kInfinite) == platform::kWaitObject0)
        take_command(kPlaybackCommand);
}

void Engine::deliver_video(uint32_t code)
{
    const int channel = int((code >> 8) & 0xFF);
    lvt_log().log(kTagFilter, 9, "LVT playback ---- signal PIN %2d", channel);
    video_[channel]->data_ready().set();
    check_gap();
    if (!wait_unit(shared_.ev_video_done, false, kPlaybackCommand))
        return;
    if (uint8_t(code) == lumbra::kMediaIFrame)
        show_blue_screens();
}

// After an I-frame every channel without recordings at this time gets a
// stream description, which its decoder shows as a blue picture. Not in the
// first seconds after a start or a seek: the reader learns which channels
// record only as their units come (a ZUZ reader channel by channel), and a
// recording channel whose first unit had not come yet showed blue, up to
// 15 times on 16 channels. The pins' flush has shown blue at the start on
// the windows of channels without pictures near the position.
void Engine::show_blue_screens()
{
    const uint32_t second = shared_.reader->hda_info(kInfoTrkTime);
    if (!run_second_known_) {
        run_second_known_ = true;
        run_second_ = second;
    }
    if ((second > run_second_ ? second - run_second_ : run_second_ - second) < kLearnSeconds)
        return;
    const uint32_t present = shared_.ch_exist.load();
    for (int i = 0; i < kVideoPins; ++i) {
        if ((present & (1u << i)) || !connected(i))
            continue;
        lvt_log().log(kTagFilter, 9, "LVT playback ---- bluescreen PIN %2d", i);
        video_[i]->data_ready().set();
        if (!wait_unit(shared_.ev_video_done, false, kPlaybackCommand))
            return;
    }
}

// AudioDelv waits while its audio lies far ahead of the video; wake it when
// the delivered video has come within 1.5 s of the audio.
void Engine::check_gap()
{
    if (!shared_.gap_wait.load())
        return;
    const MediaTime target = MediaTime::unpack(shared_.gap_target.load());
    const MediaTime latest = MediaTime::unpack(shared_.latest_time.load());
    // Milliseconds in which a whole second counts 1024.
    const int64_t gap = (int64_t(target.seconds) - int64_t(latest.seconds)) * 1024 +
                        int64_t(target.remainder / 10'000) - int64_t(latest.remainder / 10'000);
    auto& log = lvt_log();
    log.log(kTagFilter, 1, "LVT playback ---- check av gap = %d ms", int(gap));
    if (gap <= 1500) {
        log.log(kTagFilter, 1, "LVT playback ---- gap close to %d ms", int(gap));
        shared_.gap_wait.store(false);
        shared_.ev_gap.set();
    }
}

}  // namespace lvt
