// PlayerController's slider zoom and pages, the event list's seek, the event
// search and the snapshot.
#include "player/gui/player_controller.h"

#include "platform/message_box.h"
#include "player/core/com_ref.h"
#include "player/core/hdd_log.h"
#include "player/core/snapshot.h"
#include "player/model/commands.h"
#include "player/model/snapshot_choice.h"
#include "player/snapshot/snapshot_writer.h"

namespace player::gui {

namespace {

using namespace player::model;

// Logs one integer under the control tag, using a printf-style format.
void log_control(const char* format, int value) { hdd_log().log(kTagControl, 1, format, value); }

}  // namespace

void PlayerController::window_moved()
{
    // The bars are sliced again for the timeline's current window and the channel's pixel width; a
    // width of 0 gives no bars.
    bars_.calculate(timeline_.window_start(), timeline_.window_end(), channel_width_);
    if (bars_.attached())
        log_control("CalculateAlarm() ---- m_nColorNum=%d \n", bars_.count());
    emit window_changed();
}

void PlayerController::set_channel_width(int width)
{
    // A negative width is treated as 0.
    channel_width_ = width < 0 ? 0 : width;
    window_moved();
}

bool PlayerController::seek_position(int position, int request)
{
    // Line steps are filtered out before the gate, so they are never admitted as seeks.
    if (!slider_request_seeks(request) || gate_.admit(kCmdSliderSeek) != Admission::kRun || !is_open())
        return false;
    // A click in the channel of a skin without a slider section has no
    // position to go to.
    if (position < kSliderMin || (channel_width_ < 1 && (request == kSliderPageLeft || request == kSliderPageRight)))
        return false;
    // time_at turns the slider position into a time within the timeline's window, and seek_slider
    // plays on in the current direction.
    session_.play().seek_slider(timeline_.time_at(position));
    note_transport();
    return true;
}

bool PlayerController::zoom_slider(int step)
{
    if (gate_.admit(step > 0 ? kCmdScaleIn : kCmdScaleOut) != Admission::kRun || !is_open())
        return false;
    uint32_t now = 0;
    // The zoom centres on the session's time. If that cannot be read, or is below
    // kFirstRecordingTime, the last refresh reading is used instead.
    if (!session_.current_time(&now) || now < model::kFirstRecordingTime)
        now = current_time_;
    timeline_.zoom(now, step);
    log_control("zoomin() ---- entering ...m_nZoomLevel=%d \n", timeline_.zoom_level());
    hdd_log().log(kTagControl, 1, "zoomin() ---- m_nPos=%d ,hdsp=%d\n", timeline_.position(),
                  static_cast<int>(timeline_.window_end() - timeline_.window_start()));
    emit slider_moved(timeline_.position());
    window_moved();
    hdd_log().log(kTagControl, 1, "zoom in ---- after setColorArray() ... \n");
    return true;
}

bool PlayerController::page_slider(int step)
{
    if (gate_.admit(step > 0 ? kCmdScaleForward : kCmdScaleBackward) != Admission::kRun || !is_open())
        return false;
    PlayControl& play = session_.play();
    // Playback stops before paging, and the seek below is made on the source directly.
    play.stop();
    timeline_.page(step);
    emit slider_moved(timeline_.position());
    window_moved();
    // Playing backward, the new window is played from its end.
    const bool backward = play.direction() <= 0;
    session_.source()->SeekTime(backward ? timeline_.window_end() : timeline_.window_start());
    if (backward)
        play.play_backward();
    else
        play.play_forward();
    note_transport();
    return true;
}

bool PlayerController::seek_event(uint32_t time)
{
    if (gate_.admit(kCmdEventSeek) != Admission::kRun || !is_open())
        return false;
    // A failed seek says so in a box and plays on from where the filter stands.
    session_.play().seek_time(time);
    // Choosing an event makes the picker follow playback again, even if the window had turned that
    // off.
    picker_follows_ = true;
    note_transport();
    return true;
}

bool PlayerController::search_available()
{
    if (gate_.admit(kCmdSearch) != Admission::kRun || !is_open())
        return false;
    // MZR drives have their box shown here, so the caller must not open the search dialog.
    if (choice_.disk_family == kFamilyMzr) {
        platform::message_box(kSearchNotForMzr, kSearchCaption, platform::kMbOk);
        return false;
    }
    return true;
}

bool PlayerController::search(const SearchCriteria& criteria)
{
    // The gate and the MZR check run again, so an MZR drive gets the box here as well.
    if (!search_available())
        return false;
    SearchResult r = run_event_search(session_.source(), criteria);
    switch (r.outcome) {
    case SearchOutcome::kFound:
        events_.show_results(std::move(r.records));
        emit event_list_changed();
        return true;
    case SearchOutcome::kNoEvents:
        platform::message_box(kNoEventsFound, kSearchCaption, platform::kMbOk);
        return false;
    case SearchOutcome::kTooMany:
    // kNoMemory gets the same text as kTooMany, built from the count that the search reported.
    case SearchOutcome::kNoMemory: {
        const std::string text = "The search reports " + std::to_string(r.reported) +
                                 " events, more than the event list can hold (" + std::to_string(kMaxListedEvents) +
                                 "). Search a shorter time or one camera.";
        platform::message_box(text, kSearchCaption, platform::kMbOk);
        return false;
    }
    }
    // Reached only by an outcome not listed above.
    return false;
}

bool PlayerController::show_channel(int channel)
{
    if (!is_open() || channel < 0 || channel >= kPanelChannels)
        return false;
    // Only the boxes of the current layout are searched; the first box that already shows the
    // channel is pressed.
    for (int box = 0; box < boxes_in_mode(panel_.mode()); ++box) {
        if (panel_.channel(box) == channel) {
            press_box(box);
            return true;
        }
    }
    return set_channel(0, channel);
}

bool PlayerController::picture_time(int channel, uint32_t* seconds) const
{
    // No decoder when nothing is open or the channel has none; a null seconds pointer is refused
    // too.
    IBaseFilter* decoder = is_open() ? session_.graph().decoder(channel) : nullptr;
    if (!decoder || !seconds)
        return false;
    ComRef<IDecoderPictureTime> time;
    if (FAILED(decoder->QueryInterface(IID_IDecoderPictureTime, time.put_void())))
        return false;
    // A time of 0 counts as no picture shown yet.
    return time->GetPictureTime(seconds) == S_OK && *seconds != 0;
}

bool PlayerController::take_snapshot(Snapshot* shot)
{
    const int channel = panel_.active_channel();
    // Only the case of an open session with no active box gets a message; every other refusal is
    // silent.
    if (!shot || gate_.admit(kCmdSnapshot) != Admission::kRun || !snapshot_allowed(is_open(), channel)) {
        if (is_open() && channel < 0)
            emit refused(QStringLiteral("Snapshot: click the video box of the channel to save first."));
        return false;
    }
    // The picture is copied while playback is paused; if the copy fails, finish_snapshot plays
    // forward again.
    session_.play().pause();
    note_transport();
    hdd_log().log(kTagControl, 1, "Skivra ---- before saving image ");
    uint32_t seconds = 0;
    if (FAILED(copy_decoder_picture(session_.graph().decoder(channel), &shot->bmp, &seconds))) {
        emit refused(QStringLiteral("Channel %1 has shown no picture yet: nothing to save.").arg(channel + 1));
        finish_snapshot();
        return false;
    }
    // The picture's own time where the decoder knows it: the refresh's
    // reading may be a tenth of a second off, or a channel's last picture
    // may be older than the playback time.
    shot->time = seconds != 0 ? seconds : current_time_;
    shot->channel = channel;
    shot->default_name = snapshot_default_name(shot->time, channel);
    return true;
}

bool PlayerController::save_snapshot(const Snapshot& shot, const std::string& path, std::string* error)
{
    hdd_log().log(kTagControl, 1, "Skivra ---- save file dialog");
    const SnapshotText text =
        snapshot_text(overlay_flags_, shot.time, shot.channel, static_cast<int>(session_.image_width()));
    if (!player::save_snapshot(shot.bmp, text, path, error))
        return false;
    // Its manifest goes beside it, last.
    uint32_t product = 0;
    session_.source()->GetInfo(kHVInfoProduct, &product);
    const uint32_t channel = static_cast<uint32_t>(shot.channel);
    std::string manifest, why;
    // The manifest is written after the picture, naming the one channel with the shot's time as
    // both start and end. If it fails, the picture stays saved and the error says so.
    if (!evidence_.write_manifest(path, product, {channel}, shot.time, shot.time, &manifest, &why)) {
        if (error)
            *error = "The snapshot is saved as " + path + ", but its manifest is not: " + why;
        return false;
    }
    return true;
}

void PlayerController::finish_snapshot()
{
    // Nothing is resumed if the media was closed in the meantime.
    if (!is_open())
        return;
    session_.play().play_forward();
    note_transport();
}

}  // namespace player::gui
