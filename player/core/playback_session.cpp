/*
 * Runs the open sequence for a chosen drive or file, and takes it all down again. open releases
 * any earlier session and creates the source filter and its control interface. It opens the drive
 * to learn the audio type, metadata and picture size, builds the playback graph around the source,
 * runs the disk open and reads the event records. Then start attaches the play control and end
 * watch and sets speed, overlay, time range, pins and audio. Each failing step before the event
 * read records its step and goes through fail to release_all; messages may carry the filter's own
 * reason.
 */
#include "player/core/playback_session.h"

#include <cstring>
#include <new>
#include <string>

#include "com/create_instance.h"
#include "lumbra/hv_failure_text.h"
#include "platform/debug_output.h"
#include "platform/message_box.h"
#include "player/core/event_records.h"
#include "player/core/hdd_log.h"
#include "player/core/info_text.h"

namespace player {

namespace {

const char* const kNotInstalled = "Insert source filter failed!\nSoftware is not properly installed.";
// Only for a filter the graph needs that cannot be created: a drive or file
// the reader refuses is no recording, whatever the reason.
const char* const kComponentsMissing =
    "Components required to run the program are missing.\nPlease uninstall and reinstall the Skivra software.";
const char* const kNoVideo = "Cannot detect video on hard drive or file. Try open another one.";

void error_box(const char* text) { platform::message_box(text, "Error", platform::kMbOk | platform::kMbIconError); }

void log_line(const char* text) { hdd_log().log(kTagOpen, 1, "%s", text); }

// strnlen bounds the name by the field's size, so a name that fills the field without a terminator
// still gives a bounded string.
std::string record_name(const lumbra::DriveRecord& rec)
{
    return std::string(rec.name, strnlen(rec.name, sizeof rec.name));
}

}  // namespace

HRESULT PlaybackSession::fail(OpenStep step, HRESULT hr)
{
    // release_all touches neither failed_step_ nor failure_text_, so both survive for the caller.
    failed_step_ = step;
    release_all();
    return hr;
}

HRESULT PlaybackSession::create_source(uint8_t disk_family)
{
    log_line(disk_family == kFamilyMzr ? "detect MZR drive." : "detect ZUZ drive.");
    const HRESULT hr =
        com::co_create_instance(source_filter_class(disk_family), nullptr, IID_IBaseFilter, source_.put_void());
    // A success code with no object counts as a missing installation and returns E_FAIL rather
    // than the success code.
    if (SUCCEEDED(hr) && !source_) {
        platform::debug_output("LumbraDlg OnButtonOpen() FilterError at 584 :  m_pHVSourceFilter == NULL\n");
        hdd_log().log(kTagOpen, 1, "Source filter empty, failed: %x", static_cast<unsigned>(hr));
        error_box(kNotInstalled);
        return E_FAIL;
    }
    if (FAILED(hr)) {
        platform::debug_output("LumbraDlg OnButtonOpen() FilterError at 592: FAILED(hr)\n");
        hdd_log().log(kTagOpen, 1, "Insert source filter failed: %x", static_cast<unsigned>(hr));
        error_box(kNotInstalled);
        return hr;
    }
    control_ = source_.query<IHVSourceFilter>(IID_IHVSourceFilter);
    if (!control_) {
        // A filter of the class without the control interface is as good as none.
        hdd_log().log(kTagOpen, 1, "Insert source filter failed: %x", static_cast<unsigned>(E_NOINTERFACE));
        error_box(kNotInstalled);
        return E_NOINTERFACE;
    }
    log_line("after query HVS interface");
    return S_OK;
}

HRESULT PlaybackSession::open_drive(MediaChoice& choice, OpenStep* step)
{
    *step = OpenStep::kOpenDrive;
    // A reference into the caller's copy, so whatever OpenDrive writes into the record reaches
    // run_open_disk later in open.
    lumbra::DriveRecord& rec = choice.record;
    const HDA_STATUS st = control_->OpenDrive(&rec);
    if (HDA_FAILED(st)) {
        hdd_log().log(kTagOpen, 1, "Skivra ---- touch first image error = %d... \n", static_cast<int>(st));
        error_box(with_reason(kNoVideo, record_name(rec)).c_str());
        return static_cast<HRESULT>(st);
    }
    audio_type_ = rec.audio_type;
    if (audio_type_ != 0) {
        uint32_t channel = 0;
        // channel starts at 0, so when GetInfo leaves it unset, audio channel 0 is made active.
        control_->GetInfo(kHVInfoAudioFirst, &channel);
        control_->SetActiveAudioChannel(static_cast<uint8_t>(channel));
        hdd_log().log(kTagOpen, 1, "after touch first image, audio type = %d, channel = %d", audio_type_,
                      static_cast<int>(channel));
    } else {
        log_line("after touch first image, no audio");
    }
    control_->GetMeta(&meta_);
    hdd_log().log(kTagOpen, 1, "Skivra ---- m_bMeta = %d... \n", meta_);
    control_->GetImageSize(&image_width_, &image_height_);
    hdd_log().log(kTagOpen, 1, "Image size = %d x %d", static_cast<int>(image_width_), static_cast<int>(image_height_));
    // *step becomes kNoVideo, so the caller can tell a drive that opened without a picture size
    // from one that was refused.
    if (image_width_ == 0 || image_height_ == 0) {
        *step = OpenStep::kNoVideo;
        log_line("Skivra ---- size = 0 x 0 ... \n");
        std::string text = with_reason(kNoVideo, record_name(rec));
        // with_reason has just refreshed failure_text_. Only when the filter gave no reason is a
        // fixed one stored and appended, so the box and failure_text() agree.
        if (failure_text_.empty()) {
            failure_text_ = "no picture size: no video was found at the start of the recording";
            text += "\n" + record_name(rec) + ": " + failure_text_;
        }
        error_box(text.c_str());
        return E_FAIL;
    }
    return S_OK;
}

HRESULT PlaybackSession::read_events()
{
    const HRESULT hr = read_event_records(control_.get(), &events_);
    // Any success code from read_event_records, such as S_FALSE, is returned as S_OK.
    return FAILED(hr) ? hr : S_OK;
}

void PlaybackSession::start(const SessionOptions& options)
{
    // The play control borrows the graph's media control and the source's control interface with
    // pacing 1. It waits on the graph's renderers at the end, and the end watch starts only after
    // both are set.
    play_.attach(graph_.control(), control_.get(), audio_type_, 1);
    play_.set_end_pictures(&graph_);
    end_watch_.start(&play_);
    // Every open starts at normal speed going forward, whatever the previous session left.
    play_.apply_speed(kNormalSpeedIndex, 1);
    control_->EnablePlayback(1);
    control_->SetOverlay(options.overlay_flags);
    hdd_log().log(kTagOpen, 1, "Skivra ---- playback overlay flag = %d ... \n", options.overlay_flags);
    // The time range is read once here and stays until release_all zeroes it.
    control_->GetInfo(kHVInfoBegin, &begin_time_);
    control_->GetInfo(kHVInfoEnd, &end_time_);
    set_active_pins(options.active_pins);
    log_line("Skivra ---- after set display mode ... \n");
    // Sound starts at full volume; a graph without IBasicAudio is left as it is.
    set_audio(true);
    log_line("Skivra ---- after set audio mode ... \n");
    if (options.start_playing)
        play_.play_forward();
}

std::string PlaybackSession::with_reason(const char* text, const std::string& name)
{
    // failure_text_ is cleared first, so a reason from an earlier call never survives. The reason
    // is taken only when GetFailureText returns exactly S_OK.
    failure_text_.clear();
    ComRef<IHVFailureText> failure = source_.query<IHVFailureText>(IID_IHVFailureText);
    char why[1024] = {};
    if (failure && failure->GetFailureText(why, sizeof why) == S_OK)
        failure_text_ = why;
    // The system's words first, then what is wrong in plain words.
    return failure_text_.empty() ? text : std::string(text) + "\n" + name + ": " + failure_text_;
}

HRESULT PlaybackSession::open(const MediaChoice& chosen, const SessionOptions& options)
{
    failed_step_ = OpenStep::kNone;
    failure_text_.clear();
    // Either a built graph or a lone source filter means an earlier session, which is taken down
    // before anything new is created.
    if (graph_.built() || source_)
        release_all();
    log_line("after releasing old graph.");
    hdd_log().log(kTagOpen, 1, "after determine, disk type = %d", chosen.disk_family);
    // A copy, because open_drive and run_open_disk work on the record and chosen is const.
    MediaChoice choice = chosen;
    HRESULT hr = create_source(choice.disk_family);
    if (FAILED(hr))
        return fail(OpenStep::kSourceFilter, hr);
    OpenStep step = OpenStep::kNone;
    hr = open_drive(choice, &step);
    if (FAILED(hr))
        return fail(step, hr);
    // audio_type_, set by open_drive, decides whether the graph gets a sound renderer.
    hr = graph_.build(source_.get(), audio_type_ != 0, options.graph);
    hdd_log().log(kTagOpen, 1, "Skivra ---- after adding filters, connecting PINs, m_pGraph = %x... \n",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(graph_.graph())));
    if (FAILED(hr)) {
        hdd_log().log(kTagOpen, 1, "Skivra ---- build playback graph error = %d... \n", static_cast<int>(hr));
        error_box(kComponentsMissing);
        return fail(OpenStep::kGraph, hr);
    }
    const HDA_STATUS st = run_open_disk(control_.get(), choice.record, options.progress);
    if (HDA_FAILED(st)) {
        error_box(with_reason("Cannot detect video on drive or file. Try open another one.", record_name(choice.record))
                      .c_str());
        return fail(OpenStep::kOpenDisk, static_cast<HRESULT>(st));
    }
    // A damaged source that still plays says what it lacks; the
    // information text keeps showing it.
    damage_note_.clear();
    // Asked again once the disk open has succeeded; unlike with_reason, this leaves failure_text_
    // untouched.
    if (ComRef<IHVFailureText> failure = source_.query<IHVFailureText>(IID_IHVFailureText)) {
        char why[1024] = {};
        if (failure->GetFailureText(why, sizeof why) == S_OK)
            damage_note_ = why;
    }
    hr = read_events();
    // start never ran, so the play control is not attached and the end watch is not started; the
    // graph and source stay until the next open or release_all.
    if (FAILED(hr)) {
        // As the player does: the graph stays built, nothing runs.
        failed_step_ = OpenStep::kEvents;
        return hr;
    }
    start(options);
    return S_OK;
}

void PlaybackSession::release_all()
{
    // First, so that nothing pauses the graph while it is taken down.
    end_watch_.stop();
    // The values learnt by the open return to their defaults before the graph check, so they are
    // cleared even when only a source filter existed.
    audio_type_ = 0;
    meta_ = 0;
    image_width_ = image_height_ = 0;
    damage_note_.clear();
    begin_time_ = end_time_ = 0;
    if (!graph_.built()) {
        control_.reset();
        source_.reset();
        return;
    }
    // Play is stopped while the graph still exists, and the play control is detached before the
    // graph, control interface and source filter it borrows are released.
    events_.clear();
    log_line("Skivra ---- ReleaseAll() fires the STOP ... \n");
    play_.stop();
    play_.detach();
    graph_.release();
    control_.reset();
    log_line("HV interface release ... \n");
    source_.reset();
    log_line("HV filter release ... \n");
}

void PlaybackSession::set_audio(bool on)
{
    if (!graph_.built())
        return;
    ComRef<IBasicAudio> audio;
    if (SUCCEEDED(graph_.graph()->QueryInterface(IID_IBasicAudio, audio.put_void())))
        audio->put_Volume(on ? 0 : -10000);
}

HDA_STATUS PlaybackSession::set_active_pins(uint32_t mask)
{
    // Only the low 16 bits pass on, one bit per channel; without a control interface the call
    // returns HDA_E_FAIL.
    return control_ ? control_->SetActivePins(mask & 0xFFFF) : HDA_E_FAIL;
}

bool PlaybackSession::current_time(uint32_t* time) const
{
    if (!control_ || !time)
        return false;
    uint32_t permille = 0;
    // GetPos also reports a per-mille position, which is discarded; only the time output is kept.
    return !HDA_FAILED(control_->GetPos(&permille, 0, time));
}

std::string PlaybackSession::information(int active_channel) const
{
    uint32_t fps = 0;
    // These starting values reach info_text when no source is open or when the calls leave them
    // unchanged.
    uint32_t resolution = 0xFF;
    if (control_) {
        const bool chosen = active_channel >= 0 && active_channel < kChannels;
        // -1 or any out-of-range channel reads channel 0's frame rate.
        control_->GetFrameRate(&fps, static_cast<uint8_t>(chosen ? active_channel : 0));
        control_->GetInfo(kHVInfoResolution, &resolution);
    }
    return info_text(fps, audio_type_, resolution, image_width_, image_height_, active_channel, damage_note_);
}

}  // namespace player
