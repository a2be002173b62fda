// The records the player and the source filter exchange through
// IHVSourceFilter. The player owns every buffer; the filter only fills them.
// Byte offsets are part of the contract between the two deliverables, hence
// the static_asserts: a change here breaks a player built against an older
// header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumbra {

// Drive types of DriveRecord::drive_type.
inline constexpr uint8_t kDriveTypeMzrDrive = 8;
inline constexpr uint8_t kDriveTypeMzrImage = 9;
inline constexpr uint8_t kDriveTypeMzrArchive = 10;  // only the MZR-family filter opens it
inline constexpr uint8_t kDriveTypeZuzDrive = 16;
inline constexpr uint8_t kDriveTypeZuzArchive = 17;

// A file is opened under this drive number.
inline constexpr uint8_t kFileDriveNumber = 16;

inline constexpr size_t kDriveNameSize = 260;

// The drive or file the player asks OpenDrive to open. OpenDrive fills
// width, height and audio_type when it succeeds.
struct DriveRecord {
    uint32_t size_gb;      // filled by the player; the filter does not read it
    uint8_t drive_number;  // in: 0..16, 16 for a file
    uint8_t drive_type;    // in: one of kDriveType*
    uint16_t width;        // out: picture width in pixels
    uint16_t height;       // out: picture height in pixels
    uint8_t audio_type;    // out: the drive's audio format code, 0 = no audio
    uint8_t reserved;
    char name[kDriveNameSize];  // in: zero-terminated file or device name
};
static_assert(offsetof(DriveRecord, size_gb) == 0);
static_assert(offsetof(DriveRecord, drive_number) == 4);
static_assert(offsetof(DriveRecord, drive_type) == 5);
static_assert(offsetof(DriveRecord, width) == 6);
static_assert(offsetof(DriveRecord, height) == 8);
static_assert(offsetof(DriveRecord, audio_type) == 10);
static_assert(offsetof(DriveRecord, name) == 12);
static_assert(sizeof(DriveRecord) == 272);

// GetEvents: record 0 holds the number of records that follow in its first
// u32; records 1..count are event blocks. The caller sizes the array from
// GetEventCount, with one record more for the count.
struct EventRecord {
    uint32_t time;  // block start, device seconds
    uint32_t kind;  // block flag; bits 0-3: alarm, event, motion, video loss
    uint8_t unused[2];
    uint8_t channel;  // 0-based
    uint8_t unused2;
};
static_assert(sizeof(EventRecord) == 12);
static_assert(offsetof(EventRecord, channel) == 10);

// GetSearchResults: count records (the count SearchEvents reported).
struct SearchResultRecord {
    uint32_t time;  // device seconds
    uint32_t type;  // 1 alarm, 2 event, 4 motion, 8 video loss
    uint8_t unused[2];
    uint8_t channel;  // 0-based
    uint8_t unused2;
};
static_assert(sizeof(SearchResultRecord) == 12);
static_assert(offsetof(SearchResultRecord, channel) == 10);

// GetSegments: GetSegmentCount records, zeroed first by the filter.
struct SegmentRecord {
    uint32_t start;  // segment start, device seconds
    uint32_t unused;
    uint32_t channel;  // 255 = the whole drive
    uint8_t unused2[16];
};
static_assert(sizeof(SegmentRecord) == 28);
static_assert(offsetof(SegmentRecord, channel) == 8);

// Event-type bits of SearchEvents' type mask.
inline constexpr uint32_t kEventAlarm = 1;
inline constexpr uint32_t kEventEvent = 2;
inline constexpr uint32_t kEventMotion = 4;
inline constexpr uint32_t kEventVideoLoss = 8;

// The channel number that stands for every channel in SearchEvents.
inline constexpr uint8_t kAllChannels = 16;

// The most event or search-result records a caller sizes a buffer for
// (48 MiB of records). Counts come from the drive; no recorder lists more
// (a ZUZ block table of its largest size names 2M blocks), so a larger
// count is a damaged drive, refused before anything is allocated from it.
inline constexpr uint32_t kMaxEventRecords = 1u << 22;

}  // namespace lumbra
