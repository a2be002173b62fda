// CHV_HDA: the abstract drive reader. The source filter owns exactly one
// reader at a time and talks to it only through this class; CHV_ZUZ and
// CHV_MZR implement it for the two recorder families.
//
// Threads: the filter's control calls (player thread), the filter's playback
// or archive thread, and the reader's own worker threads (track_reload) meet
// here. `hda_lock` serialises buffer swaps, seeks and speed changes against
// background loads where a reader says so. The reader owns its work area and
// its worker threads; a concrete reader calls thread_wait() first in its
// destructor, so no task runs while the reader is torn down.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "drive/hda_thread.h"
#include "drive/work_area.h"
#include "platform/handle.h"
#include "platform/sync.h"

// Parameter codes of hda_set.
enum HdaSetCode : uint32_t {
    kSetClearDelivered = 0,
    kSetTimeBegin = 1,
    kSetTimeEnd = 2,
    kSetReserved3 = 3,  // accepted, no effect
    kSetSpeed = 4,      // a = speed (1 normal, 3 and more fast), b = kDirForward or kDirBackward
    kSetAudioFollow = 5,
    kSetOption = 6,
    kSetAudioChannel = 7,
    kSetReserved8 = 8,  // accepted, no effect
    kSetCheckPair = 9,
    kSetGetFps = 10,
    kSetTime = 11,
    kSetArchiveBegin = 12,
    kSetArchiveEnd = 13,
    kSetArchiveChannel = 14,
};

// The directions of hda_set(kSetSpeed, speed, dir), as its u32 argument.
inline constexpr uint32_t kDirForward = 1;
inline constexpr uint32_t kDirBackward = 0xFFFFFFFFu;  // -1

// Media read codes of hda_get. For the reads of a unit (kGetVideo,
// kGetAudio, kGetArchive*), n names the channel; kCurrentChannel is the
// channel of the unit track_next or track_delv moved to.
inline constexpr uint32_t kCurrentChannel = 255;
enum HdaGetCode : uint32_t {
    kGetVideo = 0,
    kGetAudio = 1,
    kGetStreamInfo = 2,
    kGetArchiveVideo = 3,
    kGetArchiveAudio = 4,
    kGetTrailerBlock = 5,
    kGetNothing = 6,
};

// Event search codes of evm_control, called in this order (ZUZ only; the
// MZR reader returns HDA_E_NOTIMPL).
enum HdaEvmCode : uint32_t {
    kEvmRange = 15,    // a = from, b = to (device seconds)
    kEvmFilter = 16,   // a = channel (lumbra::kAllChannels: every one), b = event type bits
    kEvmCount = 17,    // a = u32* out: how many events match
    kEvmResults = 18,  // a = 12-byte hit records for that count; returns how many were written
};

// Field codes of hda_info.
enum HdaInfoCode : uint32_t {
    kInfoProduct = 0,
    kInfoTs,
    kInfoTe,
    kInfoTotalSectors,
    kInfoSizeGb,
    kInfoSegments,
    kInfoEvents,
    kInfoNumber,
    kInfoType,
    kInfoChMask,
    kInfoAudioFollow,
    kInfoDir,
    kInfoSpeed,
    kInfoTrkTime,
    kInfoTrkSize,
    kInfoCh,
    kInfoTrkType,
    kInfoWidth,
    kInfoHeight,
    kInfoRes,
    kInfoAudio,
    kInfoAudioFirst,
    kInfoFrameTag,
    kInfoMeta,
    kInfoArvBegin,
    kInfoArvEnd,
    kInfoAudCh,
};

// What track_next and track_delv return when no unit is due: the recording
// holds no further unit in the direction of play (its end going forward, its
// start going backward), or nothing this speed and direction show. Bit 31 is
// set, so it never reads as ch * 256 + type. Before track_init has succeeded
// they fail with HDA_E_NOVIDEO instead; a caller takes any value with bit 31
// set for "no unit".
inline constexpr uint32_t HDA_END_OF_DATA = 0x80A70400u;

// feed_audio's result, an int32 in the status word: kAudioNone, or the lead
// in milliseconds of a unit held for hda_get(kGetAudio) (0 up to
// kAudioMaxLead - 1), or, with nothing held, kAudioMaxLead or more: how far
// ahead the audio lies.
inline constexpr int32_t kAudioNone = -1;
inline constexpr int32_t kAudioMaxLead = 2500;

// Drive types.
inline constexpr uint8_t kTypeMzrDrive = 8;
inline constexpr uint8_t kTypeMzrImage = 9;
inline constexpr uint8_t kTypeZuzDrive = 16;
inline constexpr uint8_t kTypeZuzArchive = 17;
inline constexpr uint8_t kTypeUnopened = 0xFF;

class CHV_HDA : public CHV_THREAD {
public:
    static constexpr uint32_t kInitialWorkArea = 0x20000;

    // source: where the work area comes from (drive/work_area.h), for the
    // reader's whole life; nullptr: calloc.
    explicit CHV_HDA(WorkAreaSource* source = nullptr);
    ~CHV_HDA() override;

    // Slots 4 to 24, in this order (slots 0 to 3 are CHV_THREAD's tasks).
    virtual HDA_STATUS drive_open(uint8_t number, uint8_t type, const char* name) = 0;
    virtual HDA_STATUS thread_close();
    // Erases the drive so that its recorder lays it out afresh. Only a
    // reader that can do so overrides it (MZR); the others write nothing and
    // return HDA_E_NOTIMPL, never HDA_OK.
    virtual HDA_STATUS format();
    virtual HDA_STATUS track_init() = 0;
    // a carries a pointer for codes 10, 12, 13 and 14, hence pointer width.
    virtual HDA_STATUS hda_set(uint32_t code, intptr_t a, uint32_t b) = 0;
    // The playback thread (the filter's worker, GetOneFrame's walk, the
    // command line): moves to the next unit of the track in the direction of
    // play, shown at this speed or not, and returns ch * 256 + trk_type (bit
    // 31 clear); hda_get reads it. HDA_END_OF_DATA when no unit follows.
    virtual uint32_t track_next() = 0;
    // Returns a byte count or a status.
    virtual uint32_t hda_get(uint32_t code, uint8_t* buffer, uint32_t n) = 0;
    // The playback thread: as track_next, but moves on to the next unit that
    // this speed and direction show, and writes the mask of the channels
    // recorded at this time to *ch_exist (when not null). Going forward every
    // unit up to te is returned once and none older than the position (the
    // seek's time or the last unit returned); going backward likewise down to
    // ts and none newer. Then HDA_END_OF_DATA, on every call, until hda_set
    // seeks (1, 2, 11) or turns the direction (4).
    virtual uint32_t track_delv(uint32_t* ch_exist) = 0;
    // The filter's AudioDelv thread, while playing forward at normal speed:
    // gathers the audio of the audio channel (`channel` names it in logs)
    // that lies a little ahead of trk_time. Returns, as an int32:
    // - kAudioNone: nothing to hand out now (no audio here, the audio runs far
    //   ahead, or the end of the recording); ask again after a short pause;
    // - 0 to kAudioMaxLead - 1: a unit is held for hda_get(kGetAudio), lying
    //   that many milliseconds ahead of trk_time; it is handed out once;
    // - kAudioMaxLead or more: nothing is held, the audio lies that many
    //   milliseconds ahead; ask again once the video has come within 1.5 s.
    virtual HDA_STATUS feed_audio(uint8_t channel) = 0;
    virtual uint32_t archive_va();
    virtual HDA_STATUS reserved_a();
    virtual HDA_STATUS evm_control(uint32_t code, uintptr_t a, uintptr_t b);
    virtual HDA_STATUS reserved_b(uint32_t, uint32_t);
    virtual HDA_STATUS export_segment(uint8_t* records);
    virtual HDA_STATUS export_event(uint8_t* records);
    virtual HDA_STATUS log_export(const char* path);
    virtual HDA_STATUS reserved_c(uint32_t);
    virtual HDA_STATUS disk_image(const char* path, uint32_t part);
    // (slot 22 is the destructor)
    virtual HDA_STATUS initial() = 0;
    virtual HDA_STATUS thread_wait();
    // Not one of the slots above. The channels whose video the recording
    // holds, as a mask: hda_info(kInfoChMask) for a reader that learns them
    // while indexing; one whose layout keeps them only in its block indexes
    // reads those here, when asked (it may take a while on a large drive).
    virtual uint32_t recorded_channels() { return hda_info(kInfoChMask); }
    // The channels with pictures within a second or so of the position, as
    // a mask: at a start or a seek their windows wait for their own pictures
    // and only the others show the absent-channel picture at once. A reader
    // that cannot tell answers with every channel it holds.
    virtual uint32_t channels_near_position() { return recorded_channels(); }

    // One field as u32; unknown codes give HDA_E_ARG.
    uint32_t hda_info(uint32_t code) const;

    // Resizes the work area to count * unit bytes, keeping its content and
    // zeroing what is added. On failure the area is released and HDA_E_NOMEM
    // returned.
    HDA_STATUS tlb_grow(uint32_t count, uint32_t unit);

    // The fast-play rule both families share: at speed 3 and above a channel
    // shows one I-frame in speed / 4 (every one below speed 8) and hands the
    // others on as passed over. *skip is the channel's countdown. Returns true
    // when this I-frame is shown.
    static bool fast_play_shows(uint8_t* skip, uint8_t speed)
    {
        if (*skip <= 1) {
            *skip = static_cast<uint8_t>(speed / 4);
            return true;
        }
        --*skip;
        return false;
    }

    // Where in the source the record of the video unit that the last video
    // read (hda_get kGetVideo or kGetArchiveVideo) copied out begins, as a
    // byte offset; kUnknownOffset before any or when it is not known. The
    // thread that read the unit asks right after, for exports that name the
    // sector each frame came from.
    static constexpr uint64_t kUnknownOffset = UINT64_MAX;
    uint64_t unit_source_offset() const
    {
        platform::ScopedLock lock(hda_lock);
        return unit_offset;
    }

    uint8_t* work_area() { return tlb.get(); }
    size_t work_area_size() const { return tlb_size; }

    // Why the last drive_open, track_init, disk_image or log_export failed,
    // in plain words ("the file ends 1 byte before the end its archive
    // header announces", "cannot write a.mzr: No space left on device"); a
    // file written names itself, the drive or file opened is named by the
    // caller, who knows what it asked for. Empty after a success, or a note
    // on what an open that succeeded lacks (an image shorter than its
    // header says, so that no picture was found). The thread that made the
    // call reads it once the call has returned.
    const std::string& failure() const { return failure_; }

    // What the open and the index of a damaged source left out of a
    // recording that still plays: the bytes a source cut short lacks (against
    // what its own header or layout announces) and the blocks of the table
    // that could not be listed, with why in plain words. Set by drive_open
    // and track_init, fixed until the next open, like the fields below.
    struct SourceDamage {
        uint64_t missing_bytes = 0;  // > 0: the source is truncated
        uint32_t skipped_blocks = 0;
        std::string note;  // "" when whole
    };
    const SourceDamage& damage() const { return damage_; }

    // Reads of sectors the source holds that failed since drive_open (the
    // sector layer logs each with its sectors). Whatever was built from such
    // a read is incomplete: a block that played as an empty one, an export
    // with frames missing. Any thread may ask.
    uint32_t read_failures() const { return read_failures_.load(std::memory_order_relaxed); }

protected:
    // Records why an operation fails (failure()) and returns status.
    HDA_STATUS fail_with(HDA_STATUS status, std::string why);

    // The field-only hda_set codes every reader shares (3, 5, 6, 8, 9, and
    // 12 and 13 with a value). Returns true when code was one of them and
    // stores its result in *status. Call it with hda_lock held.
    bool hda_set_fields(uint32_t code, intptr_t a, uint32_t b, HDA_STATUS* status);

    // The time of hda_set(kSetTime, a): false when a is not a u32 (negative,
    // or 2^32 and more, which would wrap round to an earlier time).
    static bool seconds_arg(intptr_t a, uint32_t* t)
    {
        if (a < 0 || static_cast<uint64_t>(a) > UINT32_MAX)
            return false;
        *t = static_cast<uint32_t>(a);
        return true;
    }

    // Guards the fields below that say so, and the track state of the
    // concrete reader (its header says which). Re-entrant; mutable because
    // hda_info reads the fields it guards under it.
    mutable platform::CriticalSection hda_lock;
    // The work area: laid out (and moved) only by drive_open, track_init and
    // initial, before playback starts; its content is guarded by hda_lock,
    // except where the reader's header says otherwise. It comes from the
    // reader's source or else from calloc, whose large areas are the
    // system's zero pages until the reader writes them: a reader that fills
    // only some of its 4 MB never pays for the rest.
    struct WorkAreaRelease {
        WorkAreaSource* source = nullptr;  // nullptr: calloc's
        size_t bytes = 0;
        void operator()(uint8_t* area) const;
    };
    std::unique_ptr<uint8_t[], WorkAreaRelease> tlb;
    size_t tlb_size = 0;
    platform::Event hda_ev{false, false};  // synchronises itself
    uint8_t use_driver;                    // set by the constructor

    // Set by drive_open and track_init, fixed until the next open: other
    // threads read them only once track_init has returned.
    std::unique_ptr<platform::Handle> drive_handle;
    uint32_t product = 0;  // four ASCII bytes, first character in the low byte
    uint32_t sector_base = 0;
    uint32_t ts = 0, te = 0;
    uint32_t total_sectors = 0;
    uint32_t size_gb = 0;
    uint32_t segments = 0;
    uint32_t events = 0;
    uint8_t number = 0;
    uint8_t type = kTypeUnopened;
    uint8_t res = 0;
    uint32_t ch_mask = 0;

    // Guarded by hda_lock: set by drive_open, and changed afterwards by the
    // control calls (hda_set), the playback thread (track_next, the media
    // reads) or the archive calls.
    uint16_t width = 0, height = 0;  // MZR: the archive touch reads them again
    uint16_t audio = 0;              // MZR: likewise
    uint8_t frame_tag = 0;           // MZR: likewise
    uint8_t audio_first = 0;         // hda_set 7
    uint16_t meta = 0;               // track_next, the media reads
    uint8_t option = 0;              // hda_set 6
    // The position (trk_time.sec) and trk_size, which is the indexing
    // progress while track_init runs, are polled through hda_info by other
    // threads without hda_lock, which track_init holds for its whole scan;
    // they are atomic so that those reads are sound.
    struct TrackTime {
        std::atomic<uint32_t> sec{0};
        uint32_t ms = 0;
    } trk_time;
    std::atomic<uint32_t> trk_size{0};
    // Guarded by hda_lock, as trk_time.ms is.
    uint32_t arv_begin = 0, arv_end = 0;    // hda_set 12 and 13, disk_image
    uint8_t speed = 1;                      // hda_set 4
    int8_t dir = 1;                         // hda_set 4, the archive calls
    uint8_t audio_follow = 1;               // hda_set 5
    uint8_t ch = 0;                         // track_next, the archive calls
    uint8_t trk_type = 0;                   // track_next
    uint8_t aud_ch = 0;                     // the archive calls
    uint64_t unit_offset = kUnknownOffset;  // the video reads

    // Set and cleared by the operations failure() names, on their caller's
    // thread.
    std::string failure_;
    SourceDamage damage_;  // as the fields set by drive_open and track_init
    std::atomic<uint32_t> read_failures_{0};
};
