/*
 * Sits between the window and the playback session. command() passes each command through gate_,
 * which refuses it, queues it or lets it run, and then dispatches layout, play and menu commands.
 * An open runs session_.open on open_worker_ and comes back through queued calls, so every signal
 * is emitted on the controller's thread; finish_open then replays the commands the gate held
 * meanwhile. Sampler results also arrive queued, and on_sample turns them into picker, slider,
 * info and transport signals. release_media and forget_media undo what finish_open set up.
 */
#include "player/gui/player_controller.h"

#include <cstring>

#include "platform/drive_map.h"
#include "platform/log.h"
#include "player/core/hdd_log.h"
#include "player/core/info_text.h"
#include "player/discovery/drive_pick.h"
#include "player/gui/open_target.h"
#include "player/model/commands.h"
#include "player/model/model_text.h"
#include "player/model/overlay.h"

namespace player::gui {

namespace {

using namespace player::model;

// What the readers of a choice read: the file, or the device or image the
// drive map names for its drive number.
std::string source_of(const MediaChoice& choice)
{
    // The name may fill its array with no terminator, so strnlen bounds the copy.
    std::string path(choice.record.name, strnlen(choice.record.name, sizeof choice.record.name));
    if (choice.record.drive_number != lumbra::kFileDriveNumber)
        platform::drive_path(choice.record.drive_number, &path);
    return path;
}

// Each failed open step gets a phrase that follows "Cannot open NAME: " in the message.
const char* reason_of(OpenStep step)
{
    switch (step) {
    case OpenStep::kSourceFilter:
        return "the source filter cannot be created (is the filter module built?)";
    case OpenStep::kOpenDrive:
        return "it holds no recording the readers know";
    case OpenStep::kNoVideo:
        return "no video was found on it";
    case OpenStep::kGraph:
        return "the playback graph cannot be built (is the MPEG-4 decoder built?)";
    case OpenStep::kOpenDisk:
        return "indexing the recording failed";
    case OpenStep::kEvents:
        return "its event list cannot be read";
    default:
        return "the open failed";
    }
}

// Play commands are exactly the range kCmdBegin..kCmdEnd, so this relies on the order of the
// command numbers.
bool is_play_command(uint32_t c) { return (c >= kCmdBegin && c <= kCmdEnd); }

}  // namespace

PlayerController::PlayerController(QObject* parent)
    : QObject(parent)
{
    settings_ = read_settings();
}

PlayerController::~PlayerController()
{
    // An open or an export still under way ends first: the session is its
    // worker's. The clock walks read on readers of their own.
    retire_clock_walk();
    for (auto& walk : retired_walks_)
        walk->stop();
    // The export is cancelled before the join, so the join waits only for the worker to stop, not
    // for a whole export.
    export_progress_.cancel();
    export_job_.join();
    // The worker is joined only if it was ever started.
    if (open_worker_.started())
        open_worker_.join();
    sampler_.stop();
    // The session is released last, after every thread that uses it has ended.
    session_.release_all();
}

uint32_t PlayerController::play_state() const { return session_.play().state(); }

int32_t PlayerController::direction() const { return session_.play().direction(); }

QString PlayerController::speed_label() const { return QString::fromStdString(session_.play().label()); }

IVideoWindow* PlayerController::window(int channel) const
{
    // Null while nothing is open, so callers can test the pointer alone.
    return is_open() ? session_.graph().window(channel) : nullptr;
}

IRenderedPictures* PlayerController::pictures(int channel) const
{
    return is_open() ? session_.graph().pictures(channel) : nullptr;
}

AudioMenuState PlayerController::audio_menu_state() const
{
    AudioMenuState s;
    // Any family other than Mzr is reported as Zuz.
    s.disk_family = choice_.disk_family == kFamilyMzr ? kFamilyMzr : kFamilyZuz;
    s.sound_on = settings_.audio != 0;
    if (is_open()) {
        // The reported type and media_has_audio are filled only while open; otherwise they keep
        // their defaults.
        session_.source()->GetAudioType(&s.reported_type);
        s.media_has_audio = session_.audio_type() != 0;
    }
    s.audio_channel = audio_channel_;
    return s;
}

bool PlayerController::command(uint32_t c)
{
    // Queued commands return false with no signal; refused ones also tell the window why through
    // refused.
    switch (gate_.admit(c)) {
    case Admission::kRefused:
        emit refused(busy_text());
        return false;
    case Admission::kQueued:
        return false;
    case Admission::kRun:
        break;
    }
    // Close, Exit, Close Media and the View commands work even when nothing is open.
    if (c == kCmdClose || c == kCmdExit) {
        emit quit_requested();
        return true;
    }
    if (c == kCmdCloseMedia) {
        release_media();
        return true;
    }
    if (c >= kCmdView1 && c <= kCmdView16) {
        // Choosing the mode already shown does nothing and stores nothing, e.g. kCmdView1 + 1
        // while in mode 1.
        if (panel_.mode() == static_cast<int>(c - kCmdView1))
            return true;
        return set_display_mode(static_cast<int>(c - kCmdView1), true);
    }
    // Every other command needs open media, and returns false without it.
    if (!is_open())
        return false;
    if (is_play_command(c)) {
        run_play_command(c);
        return true;
    }
    return run_menu_command(c);
}

void PlayerController::run_play_command(uint32_t c)
{
    PlayControl& play = session_.play();
    switch (c) {
    case kCmdPlay:
        play.play_forward();
        break;
    case kCmdPlayBackward:
        play.play_backward();
        break;
    case kCmdStepForward:
        play.step_forward();
        break;
    case kCmdStepBackward:
        play.step_backward();
        break;
    case kCmdSlower:
        play.slower();
        break;
    case kCmdFaster:
        play.faster();
        break;
    case kCmdBegin:
        // Begin and End go to the zoomed window's edges; without a zoom they pass 0.
        play.begin(timeline_.zoomed() ? timeline_.window_start() : 0);
        break;
    case kCmdEnd:
        play.end(timeline_.zoomed() ? timeline_.window_end() : 0);
        // End also moves the slider straight to its maximum.
        emit slider_moved(kSliderMax);
        break;
    default:
        break;
    }
    // note_transport emits a signal only when state, direction or label have changed.
    note_transport();
}

bool PlayerController::run_menu_command(uint32_t c)
{
    // A command with a non-zero overlay bit toggles that overlay, and the whole flag set is sent
    // to the source.
    if (overlay_bit(c) != 0) {
        overlay_flags_ = toggle_overlay(overlay_flags_, c);
        session_.source()->SetOverlay(overlay_flags_);
        return true;
    }
    if (c == kCmdAudioOnOff) {
        // Audio On/Off switches sound on if it is now off and off if it is on; the choice is
        // stored.
        switch_audio(settings_.audio == 0);
        return true;
    }
    // audio_channel_of gives -1 for commands that are not audio channel choices.
    if (const int a = audio_channel_of(c); a >= 0) {
        choose_audio_channel(a);
        return true;
    }
    return false;
}

void PlayerController::switch_audio(bool on)
{
    // The session, the settings in memory and the stored settings change together.
    session_.set_audio(on);
    settings_.audio = on ? 1 : 0;
    write_settings(settings_);
}

void PlayerController::choose_audio_channel(int channel)
{
    // The graph stops around the switch and comes back as the play state
    // says: a paused player stays paused.
    session_.play().restart_graph([this, channel] {
        // Choosing a channel also turns sound on.
        switch_audio(true);
        hdd_log().log(kTagOpen, 1, "Skivra ---- set active audio = %d", channel);
        session_.source()->SetActiveAudioChannel(static_cast<uint8_t>(channel));
    });
    audio_channel_ = channel;
}

bool PlayerController::open_path(const std::string& path)
{
    // An argument that parses as a drive goes to open_drive; anything else is treated as a path.
    if (uint32_t number = 0; discovery::parse_drive_arg(path, &number))
        return open_drive(static_cast<int>(number));
    // Here anything but kRun counts as a refusal, unlike command(), which keeps queued commands
    // silent.
    if (gate_.admit(kCmdOpenFile) != Admission::kRun) {
        emit refused(busy_text());
        return false;
    }
    MediaChoice choice;
    std::string why;
    // A file (a drive image too): the format command refuses it.
    selected_drive_ = 0;
    if (!choose_path(path, &choice, &why)) {
        // The message reads "Cannot open PATH: REASON", with the reason already stripped of the
        // path.
        emit open_finished(
            false, QStringLiteral("Cannot open %1: %2").arg(QString::fromStdString(path), QString::fromStdString(why)));
        return false;
    }
    return open_choice(choice, QString::fromStdString(path));
}

bool PlayerController::open_choice(const MediaChoice& choice, const QString& name)
{
    // Earlier media is released first, and the settings are read again so the panel starts in the
    // last stored display mode.
    release_media();
    settings_ = read_settings();
    panel_.reset(display_mode_from_stored(settings_.display_mode));
    choice_ = choice;
    name_ = name;
    evidence_.opened(source_of(choice_), choice_.record.drive_type);
    SessionOptions options;
    options.start_playing = false;
    options.overlay_flags = overlay_flags_;
    options.active_pins = panel_.mask();
    options.graph.description_path = platform::log_directory() + "/BuildVideoWindow.grf";
    graph_options_ = options.graph;
    // The progress callback runs on the worker, so it hops to the controller's thread before
    // emitting.
    options.progress = [this](uint32_t shown) {
        QMetaObject::invokeMethod(
            this, [this, shown] { emit open_progress(static_cast<int>(shown)); }, Qt::QueuedConnection);
    };
    // The gate enters the open state before the thread starts. Every path out leaves it again: the
    // start failure below, or finish_open.
    gate_.begin_open();
    emit open_started(name);
    // The worker only opens the session and posts the result back; everything the window sees
    // happens in finish_open.
    const bool started = open_worker_.start([this, options] {
        const HRESULT hr = session_.open(choice_, options);
        QMetaObject::invokeMethod(
            this, [this, hr] { finish_open(hr); }, Qt::QueuedConnection);
        return 0u;
    });
    if (!started) {
        gate_.end_open();
        emit open_finished(false, QStringLiteral("Cannot open %1: no thread could be started").arg(name));
        return false;
    }
    return true;
}

void PlayerController::finish_open(HRESULT hr)
{
    // The worker posts this call as its last step, so the join returns promptly.
    open_worker_.join();
    // Commands the gate held during the open are run at the end, after either outcome.
    const std::vector<uint32_t> queued = gate_.end_open();
    if (FAILED(hr)) {
        // After a failed open nothing touches the filter again: the session
        // released it, and the window only says why.
        const QString why = QStringLiteral("Cannot open %1: %2").arg(name_, reason_of(session_.failed_step()));
        session_.release_all();
        emit model_text_changed(QString());
        emit open_finished(false, why);
    } else {
        // The timeline, bars and event list are filled before the signals that make the window
        // read them.
        timeline_.set_range(session_.begin_time(), session_.end_time());
        bars_.attach(&session_.events());
        events_.show_events(session_.events());
        uint32_t value = 0;
        session_.source()->GetInfo(kHVInfoAudioFirst, &value);
        // No audio gives channel -1; otherwise the source's first audio channel is used.
        audio_channel_ = session_.audio_type() != 0 ? static_cast<int>(value) : -1;
        std::string text = choice_.model_text;
        // For a drive, the model text is built from the product info and size; a file keeps the
        // detection's text.
        if (choice_.record.drive_number != lumbra::kFileDriveNumber) {
            session_.source()->GetInfo(kHVInfoProduct, &value);
            text = drive_model_text(choice_.disk_family, value, choice_.record.size_gb);
        }
        emit model_text_changed(QString::fromStdString(text));
        switch_audio(true);
        emit panel_changed();
        window_moved();
        emit event_list_changed();
        start_sampler();
        session_.play().play_forward();
        note_transport();
        // In/Out marks are cleared and a fresh clock walk starts for the new media.
        clear_marks();
        start_clock_walk();
        emit open_finished(true, QString());
    }
    // Each held command goes through the gate again, now outside the open state.
    for (uint32_t c : queued)
        command(c);
}

void PlayerController::release_media()
{
    sampler_.stop();
    retire_clock_walk();
    ++walk_number_;
    clock_marks_.clear();
    clock_marks_done_ = false;
    emit clock_marks_changed();
    clear_marks();
    // When nothing was open, the clock marks and In/Out marks are still cleared, but
    // media_released is not emitted.
    if (!session_.is_open())
        return;
    emit media_released();
    forget_media();
}

// After media_released: everything that showed the media lets go of it, and
// the session releases it (if it has not already).
void PlayerController::forget_media()
{
    // The bars and the list let go of the session's events before it frees them.
    bars_.detach();
    events_.clear();
    emit event_list_changed();
    session_.release_all();
    evidence_.closed();
    timeline_.clear();
    // The sample time is forgotten, so the next media starts without the old position.
    current_time_ = 0;
    last_info_.clear();
    emit info_changed(QString());
    emit model_text_changed(QString());
    emit window_changed();
    // The buttons then follow the closed session's play state.
    note_transport();
}

bool PlayerController::set_display_mode(int mode, bool store)
{
    // Layout changes are refused while the gate is busy, e.g. during an open.
    if (gate_.busy()) {
        emit refused(busy_text());
        return false;
    }
    if (mode < 0 || mode >= kDisplayModes)
        return false;
    // Fails only when the mode cannot be chosen and is not already current. Choosing the current
    // mode still re-applies it.
    if (!panel_.choose_mode(mode) && panel_.mode() != mode)
        return false;
    apply_display_mode(store);
    return true;
}

void PlayerController::apply_display_mode(bool store)
{
    hdd_log().log(kTagOpen, 1, "Skivra ---- after Registry display mode %d... \n", panel_.mode());
    if (store) {
        settings_.display_mode = static_cast<uint32_t>(panel_.mode());
        write_settings(settings_);
    }
    // Pins are pushed only while open; otherwise panel_.mask() is used as active_pins at the next
    // open.
    if (is_open())
        session_.set_active_pins(panel_.mask());
    hdd_log().log(kTagOpen, 1, "Skivra ---- after EnableWindow ... \n");
    emit panel_changed();
}

void PlayerController::press_box(int box)
{
    panel_.select_box(box);
    // The sampler follows the selected box's channel, so the info text describes that box.
    sampler_.set_active_channel(panel_.active_channel());
    emit highlight_changed();
}

bool PlayerController::double_click_box(int box)
{
    if (!is_open() || !panel_.toggle_zoom(box))
        return false;
    // A zoom is a glance, not a choice of layout: it is not stored.
    apply_display_mode(false);
    sampler_.set_active_channel(panel_.active_channel());
    return true;
}

bool PlayerController::set_channel(int box, int channel)
{
    if (!is_open() || !panel_.set_channel(box, channel))
        return false;
    // A channel change is stored like a layout choice, then the box becomes the selected one.
    apply_display_mode(true);
    press_box(box);
    return true;
}

bool PlayerController::go_to(uint32_t time)
{
    // Go needs both the gate's kRun and open media.
    if (gate_.admit(kCmdGo) != Admission::kRun || !is_open())
        return false;
    hdd_log().log(kTagControl, 1, "time zone is %d", 0);
    session_.play().seek_time(time);
    // Setting picker_follows_ lets refresh_view move the picker along with playback again after
    // the jump.
    picker_follows_ = true;
    note_transport();
    return true;
}

bool PlayerController::set_speed(uint32_t speed_index, int32_t direction)
{
    if (!is_open())
        return false;
    PlayControl& play = session_.play();
    play.apply_speed(speed_index, direction);
    // A speed change also starts play if it is not already running, e.g. a paused player with
    // direction -1 plays backward.
    if (play.state() != kStateRun) {
        if (direction < 0)
            play.play_backward();
        else
            play.play_forward();
    }
    note_transport();
    return true;
}

void PlayerController::start_sampler()
{
    sampler_.set_active_channel(panel_.active_channel());
    // The sampler calls back from its own thread; the sample is copied into the queued call.
    sampler_.start(session_.source(), [this](const RefreshSample& sample) {
        QMetaObject::invokeMethod(
            this, [this, sample] { on_sample(sample); }, Qt::QueuedConnection);
    });
}

void PlayerController::on_sample(const RefreshSample& sample)
{
    // Samples queued before a release may arrive after it; they are dropped while closed.
    if (!is_open())
        return;
    const uint32_t state = session_.play().state();
    // A time before kFirstRecordingTime leaves the last good time in place.
    if (sample.have_time && sample.time >= model::kFirstRecordingTime)
        current_time_ = sample.time;
    // Stepping counts as playing here, just as running does.
    const RefreshView v = refresh_view(sample, state == kStateRun || state == kStateStep, picker_follows_, &timeline_);
    if (v.set_picker)
        emit picker_moved(v.picker_time);
    if (v.window_moved)
        window_moved();
    if (v.move_slider)
        emit slider_moved(v.slider_position);
    const QString info =
        QString::fromStdString(info_text(sample.fps, session_.audio_type(), sample.resolution, session_.image_width(),
                                         session_.image_height(), panel_.active_channel(), session_.damage_note()));
    // info_changed fires only when the text differs from the last one sent.
    if (info != last_info_) {
        last_info_ = info;
        emit info_changed(info);
    }
    // The core may change the play state by itself (the end of a
    // recording pauses it): the buttons follow.
    note_transport();
    emit refreshed();
}

void PlayerController::note_transport()
{
    const uint32_t state = session_.play().state();
    const int32_t dir = session_.play().direction();
    const QString label = QString::fromStdString(session_.play().label());
    // Compared with the last values sent, so repeated calls from each sample emit nothing when
    // nothing has changed.
    if (state == shown_state_ && dir == shown_direction_ && label == shown_label_)
        return;
    shown_state_ = state;
    shown_direction_ = dir;
    shown_label_ = label;
    emit transport_changed();
}

}  // namespace player::gui
