// CHV_LVT: the recorder source filter. Sixteen video pins "Video00" to
// "Video15" (channel i on pin i), then "Audio PIN"; all seventeen exist
// whatever the drive holds. The filter owns the engine (reader, worker,
// AudioDelv) and answers IHVSourceFilter.
//
// Threads: graph commands under the state lock on the application thread;
// IHVSourceFilter on the player's threads without a lock of the filter.
#pragma once

#include <memory>

#include "filter/audio_pin.h"
#include "filter/lvt_engine.h"
#include "filter/video_pin.h"
#include "graph/source.h"
#include "lumbra/hv_failure_text.h"
#include "lumbra/hv_source_filter.h"

class CHV_LVT : public graph::CSource, public IHVSourceFilter, public IHVFailureText {
public:
    // Class-factory creation functions: the ZUZ-family class and the
    // MZR-family class, both served by this filter.
    static com::CUnknown* create_zuz(IUnknown* outer, HRESULT* hr);
    static com::CUnknown* create_mzr(IUnknown* outer, HRESULT* hr);

    CHV_LVT(HRESULT* hr, REFCLSID clsid, lvt::ReaderFactory factory);
    ~CHV_LVT() override;

    LUMBRA_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;

    // IHVFailureText: the reader's failure().
    HRESULT GetFailureText(char* text, uint32_t size) override;

    HDA_STATUS GetInfo(uint8_t code, uint32_t* value) override;
    HDA_STATUS SetOverlay(uint8_t flags) override;
    HDA_STATUS ReservedA(uint32_t, uint32_t) override { return HDA_OK; }
    HDA_STATUS DiskImage(const char* file_name) override;
    HDA_STATUS ResumePlayback() override;
    HDA_STATUS ExportLog(const char* path) override;
    HDA_STATUS ReservedB(uint32_t) override { return HDA_OK; }
    HDA_STATUS FormatDrive() override;
    HDA_STATUS GetEventCount(uint32_t* count) override;
    HDA_STATUS GetEvents(uint8_t* buffer) override;
    HDA_STATUS GetAudioType(uint8_t* type) override;
    HDA_STATUS GetReservedValue(uint32_t* value) override;
    HDA_STATUS GetMeta(uint8_t* flag) override;
    HDA_STATUS GetLimits(uint32_t* a, uint32_t* b) override;
    HDA_STATUS GetFrameRate(uint32_t* fps, uint8_t channel) override;
    HDA_STATUS ReadStatusBlock(uint8_t* buffer, uint32_t) override;
    HDA_STATUS GetImageSize(uint32_t* width, uint32_t* height) override;
    HDA_STATUS GetOneFrame(uint8_t* buffer) override;
    HDA_STATUS GetPos(uint32_t* permille, uint32_t, uint32_t* time) override;
    HDA_STATUS GetSegmentCount(uint32_t* count) override;
    HDA_STATUS GetSegments(uint8_t* buffer) override;
    HDA_STATUS GetProgress(uint32_t* progress, uint32_t) override;
    HDA_STATUS TrackInit(uint32_t, uint32_t) override;
    HDA_STATUS ArchiveChannel(uint8_t* buffer, uint8_t channel) override;
    HDA_STATUS SetArchiveBegin(uint32_t* time) override;
    HDA_STATUS SetArchiveEnd(uint32_t* time) override;
    HDA_STATUS SetActivePins(uint32_t mask) override;
    HDA_STATUS SetActiveAudioChannel(uint8_t channel) override;
    HDA_STATUS ReservedC(uint32_t) override { return HDA_OK; }
    HDA_STATUS SetSpeed(int32_t speed, int32_t direction, uint8_t audio_follow) override;
    HDA_STATUS SeekPos(uint32_t permille) override;
    HDA_STATUS SeekToEdge(uint32_t to_end) override;
    HDA_STATUS SeekTime(uint32_t time) override;
    HDA_STATUS SetSingleStep(uint8_t on) override;
    HDA_STATUS ReservedD(uint32_t) override { return HDA_OK; }
    HDA_STATUS EnablePlayback(uint32_t) override { return HDA_OK; }
    HDA_STATUS SearchEvents(uint32_t t_begin, uint32_t t_end, uint8_t channel, uint32_t type_mask,
                            uint32_t* count) override;
    HDA_STATUS GetSearchResults(uint8_t* buffer) override;
    HDA_STATUS OpenDrive(lumbra::DriveRecord* record) override;

    lvt::Engine& engine() { return engine_; }

private:
    lvt::Engine engine_;
    std::unique_ptr<CHVVideoPin> video_pins_[lvt::kVideoPins];
    std::unique_ptr<CHVAudioPin> audio_pin_;
};
