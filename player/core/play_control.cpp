#include "player/core/play_control.h"

#include <cstdio>

#include "platform/message_box.h"
#include "player/core/hdd_log.h"

namespace player {

namespace {

void log_line(const char* text) { hdd_log().log(kTagControl, 1, "%s", text); }

}  // namespace

std::string speed_label(uint32_t speed_index, int32_t direction)
{
    const int32_t v = speed_index < 9 ? kSpeedTable[speed_index] : 0;
    char text[16];
    if (v != 0 && v / 1000 < 1)
        std::snprintf(text, sizeof text, "%.02fx", v / 1000.0 * direction);
    else
        std::snprintf(text, sizeof text, "%dx", v / 1000 * direction);
    return text;
}

uint32_t speed_index_of(int32_t speed)
{
    for (uint32_t i = 1; i < 9; ++i)
        if (kSpeedTable[i] == speed)
            return i;
    return 0;
}

uint32_t end_wait_limit_ms(uint32_t speed_index)
{
    constexpr uint32_t kLongestIntervalMs = 1500;
    constexpr uint32_t kDecodeMs = 500;
    const int32_t speed = speed_index >= 1 && speed_index < 9 ? kSpeedTable[speed_index] : 1000;
    return kLongestIntervalMs * 1000 / static_cast<uint32_t>(speed < 1000 ? speed : 1000) + kDecodeMs;
}

void PlayControl::attach(IMediaControl* control, IHVSourceFilter* filter, uint8_t audio_type, uint8_t pacing)
{
    platform::ScopedLock lock(lock_);
    control_ = control;
    filter_ = filter;
    audio_type_ = audio_type;
    pacing_ = pacing;
    state_ = kStateStop;
}

void PlayControl::detach()
{
    platform::ScopedLock lock(lock_);
    control_ = nullptr;
    filter_ = nullptr;
    end_pictures_ = nullptr;
    state_ = kStateStop;
}

void PlayControl::set_end_pictures(EndPictures* pictures)
{
    platform::ScopedLock lock(lock_);
    end_pictures_ = pictures;
}

void PlayControl::apply_speed(uint32_t speed_index, int32_t direction_request)
{
    platform::ScopedLock lock(lock_);
    if (!filter_)
        return;
    if (speed_index >= 1 && speed_index <= 8)
        speed_index_ = speed_index;
    if (direction_request != 0)
        direction_ = direction_request > 0 ? 1 : -1;
    label_ = speed_label(speed_index_, direction_);
    filter_->SetSpeed(kSpeedTable[speed_index_], direction_, pacing_);
}

// Turning round must reach the filter, or the button would say forward while
// the recording keeps running backward: the new direction is applied at once.
void PlayControl::set_direction(int32_t direction)
{
    if (direction_ != direction)
        apply_speed(0, direction);
}

void PlayControl::stop()
{
    platform::ScopedLock lock(lock_);
    if (!has_control())
        return;
    switch (state_) {
    case kStatePause:
        log_line("PAUSE --> STOP ... \n");
        control_->Stop();
        break;
    case kStateRun: {
        const HRESULT hr = control_->Stop();
        hdd_log().log(kTagControl, 1, "RUN --> STOP  %x... \n", static_cast<unsigned>(hr));
        break;
    }
    case kStateStep:
        if (filter_)
            filter_->SetSingleStep(0);
        log_line("STEP --> STOP ... \n");
        control_->Stop();
        break;
    default:
        break;
    }
    state_ = kStateStop;
}

void PlayControl::pause()
{
    platform::ScopedLock lock(lock_);
    if (!has_control())
        return;
    if (state_ == kStateStop || state_ == kStateRun) {
        log_line(state_ == kStateStop ? "STOP --> PAUSE ... \n" : "RUN --> PAUSE ... \n");
        control_->Pause();
        state_ = kStatePause;
    }
}

bool PlayControl::pause_at_end()
{
    platform::ScopedLock lock(lock_);
    if (!has_control() || !filter_ || (state_ != kStateRun && state_ != kStateStep)) {
        end_seen_ = false;
        return false;
    }
    // Under the state lock no command moves the filter meanwhile, and the
    // filter clears its end mark within the seek or speed call that moves
    // it: a mark seen here is not one a command has already left behind.
    uint32_t at_end = 0;
    if (HDA_FAILED(filter_->GetInfo(kHVInfoAtEnd, &at_end)) || at_end != 1) {
        end_seen_ = false;
        return false;
    }
    if (!end_pictures_due())
        return false;
    if (state_ == kStateStep) {
        filter_->SetSingleStep(0);
        log_line("STEP --> PAUSE at the end of the recording ... \n");
    } else {
        log_line("RUN --> PAUSE at the end of the recording ... \n");
    }
    control_->Pause();
    // What is still on its way (or waited beyond the limit) is shown now.
    if (end_pictures_)
        end_pictures_->show_waiting_pictures();
    state_ = kStatePause;
    return true;
}

// The windows' last pictures are shown at their time, as in the rest of the
// playback, unless that takes longer than a picture can wait at this speed.
bool PlayControl::end_pictures_due()
{
    if (!end_pictures_ || !end_pictures_->pictures_waiting()) {
        end_seen_ = false;
        return true;
    }
    const uint32_t now = platform::tick_count();
    if (!end_seen_) {
        end_seen_ = true;
        end_seen_at_ = now;
    }
    if (now - end_seen_at_ < end_wait_limit_ms(speed_index_))
        return false;
    end_seen_ = false;
    return true;
}

void PlayControl::play_forward()
{
    platform::ScopedLock lock(lock_);
    if (!has_control())
        return;
    if (direction_ > 0) {
        toggle(true);
        return;
    }
    set_direction(1);
    if (audio_at_normal_speed()) {
        // Sound plays only forward at 1x: restart so that it runs again.
        stop();
        play_forward();
        return;
    }
    turn_round();
}

void PlayControl::play_backward()
{
    platform::ScopedLock lock(lock_);
    if (!has_control())
        return;
    if (direction_ <= 0) {
        toggle(false);
        return;
    }
    set_direction(-1);
    turn_round();
}

// The play button of the current direction: pause while running, run
// otherwise. Leaving STEP forward at 1x restarts the graph when there is
// sound, so that it runs again.
void PlayControl::toggle(bool forward)
{
    switch (state_) {
    case kStateRun:
        log_line("RUN --> PAUSE ... \n");
        control_->Pause();
        state_ = kStatePause;
        break;
    case kStatePause:
        log_line("PAUSE --> RUN ... \n");
        control_->Run();
        state_ = kStateRun;
        break;
    case kStateStep:
        filter_->SetSingleStep(0);
        log_line("STEP --> RUN ... \n");
        if (forward && audio_at_normal_speed()) {
            control_->Stop();
            control_->Run();
        }
        state_ = kStateRun;
        break;
    default: {
        log_line("STOP --> RUN ... \n");
        const HRESULT hr = control_->Run();
        hdd_log().log(kTagControl, 1, "RUN result 0x%x... \n", static_cast<unsigned>(hr));
        state_ = kStateRun;
        break;
    }
    }
}

// After the direction changed: running in the new direction, whatever the
// state was.
void PlayControl::turn_round()
{
    if (state_ == kStateStop || state_ == kStatePause)
        control_->Run();
    else if (state_ == kStateStep)
        filter_->SetSingleStep(0);
    state_ = kStateRun;
}

void PlayControl::step_forward() { step(1); }

void PlayControl::step_backward() { step(-1); }

void PlayControl::step(int32_t direction)
{
    platform::ScopedLock lock(lock_);
    if (!has_control())
        return;
    set_direction(direction);
    switch (state_) {
    case kStatePause:
        log_line("PAUSE --> STEP ... \n");
        control_->Run();
        break;
    case kStateRun:
        log_line("RUN --> STEP ... \n");
        break;
    case kStateStop:
        log_line("STOP --> STEP ... \n");
        control_->Run();
        break;
    default:
        break;
    }
    // The filter then releases one picture per present channel.
    filter_->SetSingleStep(1);
    state_ = kStateStep;
}

void PlayControl::slower()
{
    platform::ScopedLock lock(lock_);
    if (!filter_)
        return;
    change_speed(speed_index_ < 2 ? kNormalSpeedIndex : speed_index_ - 1);
}

void PlayControl::faster()
{
    platform::ScopedLock lock(lock_);
    if (!filter_)
        return;
    change_speed(speed_index_ > 7 ? kNormalSpeedIndex : speed_index_ + 1);
}

void PlayControl::restart_graph(const std::function<void()>& change)
{
    platform::ScopedLock lock(lock_);
    if (!has_control()) {
        if (change)
            change();
        return;
    }
    control_->Stop();
    if (change)
        change();
    if (state_ == kStateRun || state_ == kStateStep)
        control_->Run();
    else if (state_ == kStatePause)
        control_->Pause();
}

void PlayControl::change_speed(uint32_t index)
{
    if (audio_type_ != 0 && index == kNormalSpeedIndex && direction_ > 0 && state_ != kStateStep) {
        // Back at 1x forward: restart so that the sound runs again.
        stop();
        apply_speed(index, 0);
        play_forward();
        return;
    }
    apply_speed(index, 0);
}

void PlayControl::play_in_direction()
{
    if (direction_ > 0)
        play_forward();
    else
        play_backward();
}

bool PlayControl::seek_time(uint32_t time)
{
    platform::ScopedLock lock(lock_);
    if (!has_control())
        return false;
    stop();
    const bool ok = !HDA_FAILED(filter_->SeekTime(time));
    if (!ok)
        platform::message_box("Search time cannot be found on the hard drive", "ERROR", platform::kMbOk);
    play_forward();
    return ok;
}

bool PlayControl::seek_slider(uint32_t time)
{
    platform::ScopedLock lock(lock_);
    if (!has_control())
        return false;
    log_line("MZR ---- slider pulled ... \n");
    stop();
    const bool ok = !HDA_FAILED(filter_->SeekTime(time));
    play_in_direction();
    return ok;
}

void PlayControl::begin(uint32_t window_start)
{
    platform::ScopedLock lock(lock_);
    if (!has_control())
        return;
    log_line("On Button Begin ");
    log_line("Skivra ---- OnButtonBegin() fires the STOP ... \n");
    stop();
    apply_speed(0, 1);
    if (window_start != 0)
        filter_->SeekTime(window_start);
    else
        filter_->SeekToEdge(0);
    play_forward();
}

void PlayControl::end(uint32_t window_end)
{
    platform::ScopedLock lock(lock_);
    if (!has_control())
        return;
    log_line("On Button End ");
    log_line("Skivra ---- OnButtonEnd() fires the STOP ... \n");
    stop();
    uint32_t target = window_end;
    if (target == 0)
        filter_->GetInfo(kHVInfoEnd, &target);
    filter_->SeekTime(target);
    // The first command starts playback, the second pauses it: the picture
    // stands still at the end.
    play_in_direction();
    play_in_direction();
}

uint32_t PlayControl::state() const
{
    platform::ScopedLock lock(lock_);
    return state_;
}

uint32_t PlayControl::speed_index() const
{
    platform::ScopedLock lock(lock_);
    return speed_index_;
}

int32_t PlayControl::direction() const
{
    platform::ScopedLock lock(lock_);
    return direction_;
}

std::string PlayControl::label() const
{
    platform::ScopedLock lock(lock_);
    return label_;
}

}  // namespace player
