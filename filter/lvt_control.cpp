// The control operations of IHVSourceFilter. Most forward to the reader;
// without an open drive they fail with HDA_E_FAIL instead of touching it.
#include <bit>
#include <cstring>

#include "drive/lvt_log.h"
#include "filter/lvt_engine.h"
#include "lumbra/hv_source_filter.h"

namespace lvt {

namespace {

// GetInfo's codes and the reader fields they read.
bool info_field(uint8_t code, uint32_t* field)
{
    // Only the codes below map to a reader field; any other code makes GetInfo answer HDA_E_ARG,
    // after its three special codes have been tried.
    switch (code) {
    case 0:
        *field = kInfoProduct;
        return true;
    case 1:
        *field = kInfoTs;
        return true;
    case 2:
        *field = kInfoTe;
        return true;
    case 3:
        *field = kInfoTrkTime;
        return true;
    case 8:
        *field = kInfoWidth;
        return true;
    case 9:
        *field = kInfoHeight;
        return true;
    case 10:
        *field = kInfoRes;
        return true;
    case 16:
        *field = kInfoAudio;
        return true;
    case 17:
        *field = kInfoAudioFirst;
        return true;
    case 24:
        *field = kInfoFrameTag;
        return true;
    default:
        return false;
    }
}

}  // namespace

HDA_STATUS Engine::GetInfo(uint8_t code, uint32_t* value)
{
    uint32_t field = 0;
    if (!value || !reader_)
        return HDA_E_FAIL;
    // The three special codes are answered from the shared state or the reader's own counter, not
    // from a hda_info field. Like every other code, they still need an open reader.
    if (code == kHVInfoAtEnd) {
        *value = shared_.at_end() ? 1 : 0;
        return 0;
    }
    if (code == kHVInfoReadFailures) {
        *value = reader_->read_failures();
        return 0;
    }
    if (code == kHVInfoStepShown) {
        *value = shared_.step_shown.load();
        return 0;
    }
    if (!info_field(code, &field))
        return HDA_E_ARG;
    *value = reader_->hda_info(field);
    return 0;
}

HDA_STATUS Engine::SetOverlay(uint8_t flags) { return reader_set(kSetOption, flags, 0); }

HDA_STATUS Engine::DiskImage(const char* file_name)
{
    if (!reader_ || !file_name)
        return HDA_E_FAIL;
    return reader_->disk_image(file_name, 0);
}

HDA_STATUS Engine::ResumePlayback()
{
    if (!reader_)
        return HDA_E_FAIL;
    // Resuming takes the reader's first audio channel for the audio pin, sets the reader to the
    // time it stands at now, so that playback goes on from there, and then turns audio following
    // back on. Only the last call's status is returned.
    audio_.set_channel(uint8_t(reader_->hda_info(kInfoAudioFirst)));
    reader_->hda_set(kSetTime, intptr_t(reader_->hda_info(kInfoTrkTime)), 0);
    track_moved();
    return reader_->hda_set(kSetAudioFollow, 1, 0);
}

HDA_STATUS Engine::ExportLog(const char* path)
{
    if (!reader_ || !path)
        return HDA_E_FAIL;
    return reader_->log_export(path);
}

// The open reader formats its drive, or says it cannot (a ZUZ drive, an
// image file): the caller reports a format only when one was done.
HDA_STATUS Engine::FormatDrive()
{
    if (!reader_)
        return HDA_E_FAIL;
    return reader_->format();
}

HDA_STATUS Engine::GetEventCount(uint32_t* count)
{
    if (!count || !reader_)
        return HDA_E_FAIL;
    *count = reader_->hda_info(kInfoEvents);
    return HDA_OK;
}

HDA_STATUS Engine::GetEvents(uint8_t* buffer)
{
    if (!buffer || !reader_)
        return HDA_E_FAIL;
    return reader_->export_event(buffer);
}

HDA_STATUS Engine::GetAudioType(uint8_t* type)
{
    if (!type)
        return HDA_E_FAIL;
    *type = reader_ ? uint8_t(reader_->hda_info(kInfoAudio)) : 0;
    return HDA_OK;
}

HDA_STATUS Engine::GetReservedValue(uint32_t* value)
{
    if (!value)
        return HDA_E_FAIL;
    *value = 0;
    return HDA_OK;
}

HDA_STATUS Engine::GetMeta(uint8_t*) { return 0; }

HDA_STATUS Engine::GetLimits(uint32_t* a, uint32_t* b)
{
    // Fixed numbers, answered even without an open drive.
    if (!a || !b)
        return HDA_E_FAIL;
    *a = 100;
    *b = 20;
    return HDA_OK;
}

HDA_STATUS Engine::GetFrameRate(uint32_t* fps, uint8_t channel)
{
    if (!fps)
        return HDA_E_FAIL;
    // The fps pointer travels as an integer through the set call, for the reader to write through.
    return reader_set(kSetGetFps, reinterpret_cast<intptr_t>(fps), channel);
}

HDA_STATUS Engine::ReadStatusBlock(uint8_t* buffer)
{
    if (!buffer || !reader_)
        return HDA_E_FAIL;
    // The status of hda_get is not looked at: with a buffer and a reader, this always answers
    // HDA_OK.
    reader_->hda_get(kGetTrailerBlock, buffer, kCurrentChannel);
    return HDA_OK;
}

HDA_STATUS Engine::GetImageSize(uint32_t* width, uint32_t* height)
{
    if (!width || !height || !reader_)
        return HDA_E_FAIL;
    *width = reader_->hda_info(kInfoWidth);
    *height = reader_->hda_info(kInfoHeight);
    return HDA_OK;
}

// Positions are per mille of [ts, te], in 64-bit arithmetic so that ranges of
// months do not overflow; a time outside the range is clamped to it, and an
// empty range reports 0.
HDA_STATUS Engine::GetPos(uint32_t* permille, uint32_t* time)
{
    if (!time || !reader_)
        return HDA_E_FAIL;
    const uint32_t begin = reader_->hda_info(kInfoTs);
    const uint32_t end = reader_->hda_info(kInfoTe);
    const uint32_t now = reader_->hda_info(kInfoTrkTime);
    uint32_t pos = 0;
    // Example: begin 1000, end 3000, now 1500 gives 500 * 1000 / 2000 = 250. A time at or before
    // begin gives 0, a time at or after end gives 1000, and end <= begin leaves 0.
    if (end > begin && now > begin)
        pos = now >= end ? 1000 : uint32_t(uint64_t(now - begin) * 1000 / (end - begin));
    *time = now;
    // Only time is required; permille may be null.
    if (permille)
        *permille = pos;
    lvt_log().log(kTagFilter, 9, "LVT GetPos() ---- begin = %d, end = %d, time = %d, pos = %d", begin, end, now, pos);
    return HDA_OK;
}

HDA_STATUS Engine::GetSegmentCount(uint32_t* count)
{
    if (!count || !reader_)
        return HDA_E_FAIL;
    *count = reader_->hda_info(kInfoSegments);
    return HDA_OK;
}

HDA_STATUS Engine::GetSegments(uint8_t* buffer)
{
    if (!buffer || !reader_)
        return HDA_E_FAIL;
    return reader_->export_segment(buffer);
}

HDA_STATUS Engine::GetProgress(uint32_t* progress)
{
    // Answers HDA_OK even when progress or the reader is missing, and then writes nothing.
    if (progress && reader_)
        *progress = reader_->hda_info(kInfoTrkSize);
    return HDA_OK;
}

HDA_STATUS Engine::TrackInit() { return reader_ ? reader_->track_init() : HDA_E_FAIL; }

HDA_STATUS Engine::ArchiveChannel(uint8_t* buffer, uint8_t channel)
{
    if (!reader_)
        return HDA_E_FAIL;
    if (channel >= kVideoPins)
        return HDA_E_ARG;
    // Audio following is turned off before the channel is set, and that call's status is ignored.
    // The pin formats are updated from the reader even when the set fails, and any success code is
    // reported as HDA_OK.
    reader_->hda_set(kSetAudioFollow, 0, 0);
    const HDA_STATUS status = reader_->hda_set(kSetArchiveChannel, reinterpret_cast<intptr_t>(buffer), channel);
    video_[channel]->set_format(uint16_t(reader_->hda_info(kInfoWidth)), uint16_t(reader_->hda_info(kInfoHeight)),
                                uint8_t(reader_->hda_info(kInfoRes)));
    audio_.set_audio_type(uint8_t(reader_->hda_info(kInfoAudio)));
    audio_.set_channel(channel);
    return HDA_FAILED(status) ? status : HDA_OK;
}

HDA_STATUS Engine::SetArchiveBegin(uint32_t* time)
{
    return reader_set(kSetArchiveBegin, reinterpret_cast<intptr_t>(time), 0);
}

HDA_STATUS Engine::SetArchiveEnd(uint32_t* time)
{
    return reader_set(kSetArchiveEnd, reinterpret_cast<intptr_t>(time), 0);
}

HDA_STATUS Engine::SetActivePins(uint32_t mask)
{
    // Bit i of mask is video pin i. Bits 16 and up are ignored. next_unit drops the units of
    // inactive channels.
    for (int i = 0; i < kVideoPins; ++i) {
        const uint8_t on = (mask >> i) & 1;
        shared_.active[i].store(on);
        lvt_log().log(kTagFilter, 1, "PIN %2d ---- active = %d", i, on);
    }
    return HDA_OK;
}

HDA_STATUS Engine::SetActiveAudioChannel(uint8_t channel)
{
    // The channel is stored and given to the audio pin even without a reader, and reader_set's
    // status is ignored.
    shared_.audio_channel.store(channel);
    audio_.set_channel(channel);
    reader_set(kSetAudioChannel, channel, 0);
    lvt_log().log(kTagFilter, 1, "LVT  SetActiveAudioChannel() ---- active audio = %d", channel);
    return HDA_OK;
}

// Slow motion (below 1000) is made by stretching the samples' times while the
// reader plays at speed 0; fast motion by the reader.
HDA_STATUS Engine::SetSpeed(int32_t speed, int32_t direction, uint8_t audio_follow)
{
    if (!reader_)
        return HDA_E_FAIL;
    // Example: 500 gives speed_factor 2.0 and reader speed 0 (slow motion by stretched times).
    // 2000 gives 0.5 and reader speed 2. 1500 gives reader speed 1 by integer division. Speed 0
    // leaves the factor unchanged.
    if (speed != 0) {
        shared_.speed_factor.store(1000.0 / speed);
        speed /= 1000;
    }
    HDA_STATUS status = reader_->hda_set(kSetSpeed, speed, uint32_t(direction));
    if (HDA_FAILED(status))
        return status;
    track_moved();
    status = reader_->hda_set(kSetAudioFollow, audio_follow, 0);
    return HDA_FAILED(status) ? status : HDA_OK;
}

HDA_STATUS Engine::SeekPos(uint32_t permille)
{
    if (!reader_)
        return HDA_E_FAIL;
    // Computed in 64 bits with permille clamped to 1000. Example: begin 1000, end 3000, 250 gives
    // target 1500. With an empty range, the target is begin.
    const int64_t begin = reader_->hda_info(kInfoTs);
    const int64_t end = reader_->hda_info(kInfoTe);
    const int64_t pos = permille > 1000 ? 1000 : permille;
    const int64_t target = end > begin ? begin + (end - begin) * pos / 1000 : begin;
    const HDA_STATUS status = reader_->hda_set(kSetTime, intptr_t(target), 0);
    track_moved();
    return status;
}

HDA_STATUS Engine::SeekToEdge(uint32_t to_end)
{
    if (!reader_)
        return HDA_E_FAIL;
    // The set's status is not looked at; the result is always HDA_OK with a reader.
    reader_->hda_set(to_end ? kSetTimeEnd : kSetTimeBegin, 0, 0);
    track_moved();
    return HDA_OK;
}

HDA_STATUS Engine::SeekTime(uint32_t time)
{
    const HDA_STATUS status = reader_set(kSetTime, intptr_t(time), 0);
    // track_moved runs only when there is a reader to have moved.
    if (reader_)
        track_moved();
    return status;
}

HDA_STATUS Engine::SetSingleStep(uint8_t on)
{
    lvt_log().log(kTagFilter, 1, "LVT single ---- set single step = %d\n", on);
    // Budget 0 ends single step: count_step then lets the worker run freely. ev_step is set in
    // both cases, so a worker waiting in wait_single_step wakes either way.
    if (on == 0) {
        shared_.step_budget.store(0);
    } else {
        // One step shows one new picture on every present channel.
        const int present = std::popcount(shared_.ch_exist.load() & 0xFFFFu);
        // Example: ch_exist low bits 0b1011 gives 3 present, so the budget is 4. At most 1 + 16 =
        // 17, which fits the uint8_t.
        shared_.step_shown.store(0);
        shared_.step_budget.store(uint8_t(1 + present));
    }
    shared_.ev_step.set();
    return HDA_OK;
}

HDA_STATUS Engine::SearchEvents(uint32_t t_begin, uint32_t t_end, uint8_t channel, uint32_t type_mask, uint32_t* count)
{
    // Arguments are checked before the reader, so bad arguments give HDA_E_ARG even without a
    // drive. A zero time counts as invalid.
    if (t_begin == 0 || t_end == 0 || t_begin >= t_end || channel > lumbra::kAllChannels || !count)
        return HDA_E_ARG;
    if (!reader_)
        return HDA_E_FAIL;
    // Range, then filter, then count: only the count call's status is returned.
    reader_->evm_control(kEvmRange, t_begin, t_end);
    reader_->evm_control(kEvmFilter, channel, type_mask);
    return reader_->evm_control(kEvmCount, reinterpret_cast<uintptr_t>(count), 0);
}

HDA_STATUS Engine::GetSearchResults(uint8_t* buffer)
{
    if (!buffer || !reader_)
        return HDA_E_FAIL;
    return reader_->evm_control(kEvmResults, reinterpret_cast<uintptr_t>(buffer), 0);
}

HDA_STATUS Engine::OpenDrive(lumbra::DriveRecord* record)
{
    if (!record)
        return HDA_E_FAIL;
    // The buffer is one byte longer and zero-filled, so the name ends with a terminator even when
    // the record's name fills all kDriveNameSize bytes.
    char name[lumbra::kDriveNameSize + 1] = {};
    std::memcpy(name, record->name, lumbra::kDriveNameSize);
    const HDA_STATUS status = drive_open(record->drive_number, record->drive_type, name);
    // The record is filled only on HDA_OK. HDA_S_OPEN, for a drive already open, leaves it
    // untouched.
    if (status == HDA_OK) {
        record->width = uint16_t(reader_->hda_info(kInfoWidth));
        record->height = uint16_t(reader_->hda_info(kInfoHeight));
        record->audio_type = uint8_t(reader_->hda_info(kInfoAudio));
    }
    lvt_log().log(kTagFilter, 1, "LVT test ---- after drive_open\n");
    return status;
}

}  // namespace lvt
