// IHVSourceFilter on CHV_LVT: each operation is the engine's, and those that
// change what a pin announces tell the pin too.
#include "filter/hv_lvt.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>

// Each forwarder hands its arguments to the engine's method of the same name and returns its
// status unchanged; none of them takes a lock of the filter.
HDA_STATUS CHV_LVT::GetInfo(uint8_t code, uint32_t* value) { return engine_.GetInfo(code, value); }
HDA_STATUS CHV_LVT::SetOverlay(uint8_t flags) { return engine_.SetOverlay(flags); }
HDA_STATUS CHV_LVT::DiskImage(const char* file_name) { return engine_.DiskImage(file_name); }
HDA_STATUS CHV_LVT::ResumePlayback() { return engine_.ResumePlayback(); }
HDA_STATUS CHV_LVT::ExportLog(const char* path) { return engine_.ExportLog(path); }
HDA_STATUS CHV_LVT::FormatDrive() { return engine_.FormatDrive(); }
HDA_STATUS CHV_LVT::GetEventCount(uint32_t* count) { return engine_.GetEventCount(count); }
HDA_STATUS CHV_LVT::GetEvents(uint8_t* buffer) { return engine_.GetEvents(buffer); }
HDA_STATUS CHV_LVT::GetAudioType(uint8_t* type) { return engine_.GetAudioType(type); }
HDA_STATUS CHV_LVT::GetReservedValue(uint32_t* value) { return engine_.GetReservedValue(value); }
HDA_STATUS CHV_LVT::GetMeta(uint8_t* flag) { return engine_.GetMeta(flag); }
HDA_STATUS CHV_LVT::GetLimits(uint32_t* a, uint32_t* b) { return engine_.GetLimits(a, b); }
HDA_STATUS CHV_LVT::GetFrameRate(uint32_t* fps, uint8_t channel) { return engine_.GetFrameRate(fps, channel); }
// The size argument is dropped: the engine receives only the buffer.
HDA_STATUS CHV_LVT::ReadStatusBlock(uint8_t* buffer, uint32_t) { return engine_.ReadStatusBlock(buffer); }
HDA_STATUS CHV_LVT::GetImageSize(uint32_t* width, uint32_t* height) { return engine_.GetImageSize(width, height); }
// Hands out one unit per call into buffer: 1 when a unit was written, 0 when the range or the walk
// ends, HDA_E_FAIL for a null buffer or no reader.
HDA_STATUS CHV_LVT::GetOneFrame(uint8_t* buffer) { return engine_.GetOneFrame(buffer); }
// The second argument is ignored; only the position and time outputs reach the engine.
HDA_STATUS CHV_LVT::GetPos(uint32_t* permille, uint32_t, uint32_t* time) { return engine_.GetPos(permille, time); }
HDA_STATUS CHV_LVT::GetSegmentCount(uint32_t* count) { return engine_.GetSegmentCount(count); }
HDA_STATUS CHV_LVT::GetSegments(uint8_t* buffer) { return engine_.GetSegments(buffer); }
// The second argument is ignored.
HDA_STATUS CHV_LVT::GetProgress(uint32_t* progress, uint32_t) { return engine_.GetProgress(progress); }
// Both arguments are ignored; the engine's TrackInit takes none.
HDA_STATUS CHV_LVT::TrackInit(uint32_t, uint32_t) { return engine_.TrackInit(); }
HDA_STATUS CHV_LVT::ArchiveChannel(uint8_t* buffer, uint8_t channel) { return engine_.ArchiveChannel(buffer, channel); }
HDA_STATUS CHV_LVT::SetArchiveBegin(uint32_t* time) { return engine_.SetArchiveBegin(time); }
HDA_STATUS CHV_LVT::SetArchiveEnd(uint32_t* time) { return engine_.SetArchiveEnd(time); }
HDA_STATUS CHV_LVT::SetActivePins(uint32_t mask) { return engine_.SetActivePins(mask); }
HDA_STATUS CHV_LVT::SetActiveAudioChannel(uint8_t channel) { return engine_.SetActiveAudioChannel(channel); }
HDA_STATUS CHV_LVT::SetSpeed(int32_t speed, int32_t direction, uint8_t audio_follow)
{
    return engine_.SetSpeed(speed, direction, audio_follow);
}
HDA_STATUS CHV_LVT::SeekPos(uint32_t permille) { return engine_.SeekPos(permille); }
HDA_STATUS CHV_LVT::SeekToEdge(uint32_t to_end) { return engine_.SeekToEdge(to_end); }
HDA_STATUS CHV_LVT::SeekTime(uint32_t time) { return engine_.SeekTime(time); }
HDA_STATUS CHV_LVT::SetSingleStep(uint8_t on) { return engine_.SetSingleStep(on); }
HDA_STATUS CHV_LVT::SearchEvents(uint32_t t_begin, uint32_t t_end, uint8_t channel, uint32_t type_mask, uint32_t* count)
{
    return engine_.SearchEvents(t_begin, t_end, channel, type_mask, count);
}
HDA_STATUS CHV_LVT::GetSearchResults(uint8_t* buffer) { return engine_.GetSearchResults(buffer); }
HDA_STATUS CHV_LVT::OpenDrive(lumbra::DriveRecord* record) { return engine_.OpenDrive(record); }

HRESULT CHV_LVT::GetFailureText(char* text, uint32_t size)
{
    // A null buffer or zero size is refused before size - 1 is computed below, where a zero size
    // would wrap.
    if (!text || size == 0)
        return E_POINTER;
    std::string why;
    {
        // The reader is looked up and its failure text copied under the shared reader lock, so
        // nothing of the reader is touched once the lock is released.
        std::shared_lock<std::shared_mutex> lock(engine_.reader_mutex());
        if (const CHV_HDA* reader = engine_.reader())
            why = reader->failure();
    }
    // Truncated to leave room for the terminator: size 8 and a 20-character text copy 7 characters
    // and a NUL.
    const size_t n = std::min<size_t>(why.size(), size - 1);
    std::memcpy(text, why.data(), n);
    text[n] = '\0';
    // S_FALSE with an empty string when there is no reader or it reports no failure.
    return why.empty() ? S_FALSE : S_OK;
}
