// IHVSourceFilter: the control interface of the recorder source filter. The
// player creates the filter by class identifier, adds it to its graph and
// drives it only through this interface and the graph's Run, Pause and Stop.
//
// Results are the module's status codes (lumbra/hda_status.h): test bit 31
// with HDA_FAILED. GetInfo and GetMeta return 0 on success, GetOneFrame a
// count. Every operation but OpenDrive needs an open drive; without one they
// return HDA_E_FAIL. Operations run on the caller's thread and take no lock of
// the filter: the player calls them from its window thread, TrackInit from its
// open-disk thread, GetOneFrame and DiskImage from its archive thread.
//
// Buffers belong to the caller; the filter only fills them (records in
// lumbra/hv_records.h). Times are device seconds; positions per mille of the
// range from the earliest to the latest recording.
//
// The order of the operations is the order of the function table and part of
// the contract: append, never reorder.
#pragma once

#include <cstdint>

#include "lumbra/com.h"
#include "lumbra/hda_status.h"
#include "lumbra/hv_records.h"

inline constexpr IID IID_IHVSourceFilter = make_guid("{ACEB3729-5A2D-44C1-905A-12F9511D17FE}");
// The ZUZ-family filter "Halvarin M2 Source Filter".
inline constexpr CLSID CLSID_HVSourceFilter = make_guid("{36A723CF-0C11-0368-2213-4628212160C9}");
// The class the player asks for MZR-family drives; the same module serves it.
inline constexpr CLSID CLSID_MzrSourceFilter = make_guid("{A66A1372-A4FB-489F-8372-34CA3F9AA36E}");

// GetInfo codes.
enum HVInfoCode : uint8_t {
    kHVInfoProduct = 0,
    kHVInfoBegin = 1,
    kHVInfoEnd = 2,
    kHVInfoTime = 3,
    kHVInfoWidth = 8,
    kHVInfoHeight = 9,
    kHVInfoResolution = 10,
    kHVInfoAudio = 16,
    kHVInfoAudioFirst = 17,
    kHVInfoFrameTag = 24,
    // 1 while playback stands at the end of the recording in the direction
    // of play (its end going forward, its start going backward): the reader
    // has nothing more to deliver until a seek or a turn; else 0.
    kHVInfoAtEnd = 32,
    // While single-stepping: once the last step is over, kHVStepOver plus
    // the mask of the channels it delivered a picture to; 0 while a step is
    // under way (from SetSingleStep on).
    kHVInfoStepShown = 33,
    // Reads of the source's sectors that failed since it was opened (the
    // reader logs each with its sectors): whatever was delivered since may
    // lack what they held. Compare two values to judge what came between.
    kHVInfoReadFailures = 34,
};
inline constexpr uint32_t kHVStepOver = 1u << 31;

struct IHVSourceFilter : IUnknown {
    // 1. value = a reader field (HVInfoCode); 0, HDA_E_FAIL, HDA_E_ARG.
    virtual HDA_STATUS GetInfo(uint8_t code, uint32_t* value) = 0;
    // 2. The player's overlay bits, copied into every frame header.
    virtual HDA_STATUS SetOverlay(uint8_t flags) = 0;
    virtual HDA_STATUS ReservedA(uint32_t a, uint32_t b) = 0;
    // 4. Writes the archive range to an archive or disk-image file.
    virtual HDA_STATUS DiskImage(const char* file_name) = 0;
    // 5. Back to playback after an archive run, at the current time.
    virtual HDA_STATUS ResumePlayback() = 0;
    virtual HDA_STATUS ExportLog(const char* path) = 0;
    virtual HDA_STATUS ReservedB(uint32_t a) = 0;
    // 8. Formats the open drive (MZR recorder drives only); a failure status
    // when no drive is open, the reader cannot format, or a write failed.
    virtual HDA_STATUS FormatDrive() = 0;
    virtual HDA_STATUS GetEventCount(uint32_t* count) = 0;
    // 10. EventRecord array of GetEventCount + 1 records.
    virtual HDA_STATUS GetEvents(uint8_t* buffer) = 0;
    virtual HDA_STATUS GetAudioType(uint8_t* type) = 0;
    virtual HDA_STATUS GetReservedValue(uint32_t* value) = 0;
    virtual HDA_STATUS GetMeta(uint8_t* flag) = 0;
    // 14. a = 100, b = 20.
    virtual HDA_STATUS GetLimits(uint32_t* a, uint32_t* b) = 0;
    // 15. Frames the channel passed in the last whole second.
    virtual HDA_STATUS GetFrameRate(uint32_t* fps, uint8_t channel) = 0;
    // 16. The reader's 512-byte status block.
    virtual HDA_STATUS ReadStatusBlock(uint8_t* buffer, uint32_t unused) = 0;
    virtual HDA_STATUS GetImageSize(uint32_t* width, uint32_t* height) = 0;
    // 18. Next unit of the archive channel; 1 when written, 0 at the archive end.
    virtual HDA_STATUS GetOneFrame(uint8_t* buffer) = 0;
    // 19. time = current time; permille of the recorded range.
    virtual HDA_STATUS GetPos(uint32_t* permille, uint32_t unused, uint32_t* time) = 0;
    virtual HDA_STATUS GetSegmentCount(uint32_t* count) = 0;
    // 21. SegmentRecord array of GetSegmentCount records.
    virtual HDA_STATUS GetSegments(uint8_t* buffer) = 0;
    // 22. 0..1000 while TrackInit runs.
    virtual HDA_STATUS GetProgress(uint32_t* progress, uint32_t unused) = 0;
    // 23. Builds the block index; long-running, call it off the window thread.
    virtual HDA_STATUS TrackInit(uint32_t unused_a, uint32_t unused_b) = 0;
    virtual HDA_STATUS ArchiveChannel(uint8_t* buffer, uint8_t channel) = 0;
    virtual HDA_STATUS SetArchiveBegin(uint32_t* time) = 0;
    virtual HDA_STATUS SetArchiveEnd(uint32_t* time) = 0;
    // 27. Bit i: video pin i delivers.
    virtual HDA_STATUS SetActivePins(uint32_t mask) = 0;
    virtual HDA_STATUS SetActiveAudioChannel(uint8_t channel) = 0;
    virtual HDA_STATUS ReservedC(uint32_t a) = 0;
    // 30. speed in thousandths of normal (100..16000), direction +1 or -1.
    virtual HDA_STATUS SetSpeed(int32_t speed, int32_t direction, uint8_t audio_follow) = 0;
    virtual HDA_STATUS SeekPos(uint32_t permille) = 0;
    // 32. Non-zero: the latest time; zero: the earliest.
    virtual HDA_STATUS SeekToEdge(uint32_t to_end) = 0;
    virtual HDA_STATUS SeekTime(uint32_t time) = 0;
    // 34. Non-zero: one new picture per present channel per call.
    virtual HDA_STATUS SetSingleStep(uint8_t on) = 0;
    virtual HDA_STATUS ReservedD(uint32_t a) = 0;
    virtual HDA_STATUS EnablePlayback(uint32_t flag) = 0;
    // 37. channel 0..15 or 16 for all; type_mask of kEvent* bits.
    virtual HDA_STATUS SearchEvents(uint32_t t_begin, uint32_t t_end, uint8_t channel, uint32_t type_mask,
                                    uint32_t* count) = 0;
    // 38. SearchResultRecord array of the count SearchEvents reported.
    virtual HDA_STATUS GetSearchResults(uint8_t* buffer) = 0;
    // 39. Opens the drive or file; fills width, height and audio type.
    virtual HDA_STATUS OpenDrive(lumbra::DriveRecord* record) = 0;

protected:
    ~IHVSourceFilter() = default;
};
