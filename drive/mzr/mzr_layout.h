// On-disk layout of the MZR recorder family: a ring of large segments, each
// cut into 1 MB blocks, each block ending in an index of the media records
// stored in it; the last sectors of a segment hold its segment header, and
// the start of the last segment of the drive holds the device header.
//
// Everything here is decoded field by field from byte buffers through the
// checked little-endian loads below; no buffer is ever cast to a struct.
// Every count and offset read from a drive is untrusted and is checked where
// it is read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lumbra/unit_header.h"
#include "platform/byte_order.h"

namespace mzr {

// Units.
inline constexpr uint32_t kSectorBytes = 512;
inline constexpr uint32_t kBlockSectors = 2048;  // 1 MB
inline constexpr uint32_t kBlockBytes = kBlockSectors * kSectorBytes;
inline constexpr uint32_t kGibSectors = 1u << 21;
inline constexpr uint32_t kSpillSectors = 400;                                // a frame may run past its block
inline constexpr uint32_t kSpillBytes = kSpillSectors * kSectorBytes;         // 204,800
inline constexpr uint32_t kBlockReadSectors = kBlockSectors + kSpillSectors;  // 2448

// Block index: the last 40 sectors of a block; in the last block of a
// segment it sits 12 sectors earlier, so that it ends where the segment
// header begins.
inline constexpr uint32_t kIndexSectors = 40;
inline constexpr uint32_t kIndexBytes = kIndexSectors * kSectorBytes;  // 20,480
inline constexpr uint32_t kIndexSectorInBlock = 2008;
inline constexpr uint32_t kLastIndexSectorInBlock = 1996;
inline constexpr uint32_t kIndexMagic = 0xaa5555aau;
inline constexpr size_t kIndexStartTime = 8;
inline constexpr size_t kIndexCount = 12;
inline constexpr size_t kIndexEntries = 20;
inline constexpr uint32_t kIndexSlots = 682;  // what 20,480 bytes hold
inline constexpr uint32_t kMaxEntries = 512;  // what a recorder ever uses

// Media entry of a block index (30 bytes).
inline constexpr size_t kEntryBytes = 30;
inline constexpr uint32_t kEntryMagic = 0xaa55aa55u;
inline constexpr size_t kEntryOffset = 4;
inline constexpr size_t kEntryTime = 8;
inline constexpr size_t kEntrySize = 12;
inline constexpr size_t kEntryChannel = 20;
inline constexpr size_t kEntryType = 21;
inline constexpr size_t kEntryRes = 22;

// Segment header: the last 12 sectors of a segment, of which 10 are read.
inline constexpr uint32_t kSegTailSectors = 12;
inline constexpr uint32_t kSegHeaderSectors = 10;
inline constexpr uint32_t kSegHeaderBytes = kSegHeaderSectors * kSectorBytes;  // 5,120
inline constexpr uint32_t kSegMagic = 0x55aa55aau;
inline constexpr size_t kSegStartTime = 8;
inline constexpr size_t kSegEndTime = 12;
inline constexpr size_t kSegEventCount = 20;
inline constexpr size_t kSegBlockCount = 22;
inline constexpr size_t kSegEvents = 25;
inline constexpr size_t kEventBytes = 18;
inline constexpr size_t kEventTime = 0;
inline constexpr size_t kEventType = 12;
inline constexpr uint32_t kMaxSegEvents = (kSegHeaderBytes - kSegEvents) / kEventBytes;  // 283

// Media record in the block data: a 32-byte record header, then a PES
// packet of `size` bytes whose own header takes its first 32 bytes.
inline constexpr uint32_t kRecordHeader = 32;
inline constexpr uint32_t kRecordPts = 41;  // 5-byte PES time stamp
inline constexpr uint32_t kRecordAudioType = 60;
inline constexpr uint32_t kRecordPayload = 64;                              // elementary stream
inline constexpr uint32_t kMaxMediaSize = 204800;                           // sizes must stay below this
inline constexpr uint32_t kMaxRecordBytes = kRecordHeader + kMaxMediaSize;  // 204,832

// Trailer after a video record (at record byte 32 + size).
inline constexpr uint32_t kTrailerTag = 0x88221177u;
inline constexpr uint32_t kTrailerFlavour = 8;
inline constexpr uint32_t kTrailerData = 9;
inline constexpr uint32_t kTrailerShortBytes = 32;
inline constexpr uint32_t kTrailerLongBytes = 144;

// Media codes of the index, after map_type: those of the unit header.
inline constexpr uint8_t kTypeIFrame = lumbra::kMediaIFrame;
inline constexpr uint8_t kTypePFrame = lumbra::kMediaPFrame;
inline constexpr uint8_t kTypeSkipped = lumbra::kMediaSkippedIFrame;
inline constexpr uint8_t kTypeAudio = lumbra::kMediaAudio;

// Times below this mark an entry as not valid.
inline constexpr uint32_t kMinValidTime = 978516997u;

// Frame header a delivered unit starts with.
inline constexpr uint32_t kFrameHeaderBytes = 64;
inline constexpr uint32_t kFrameTag = 0x311f42c1u;
inline constexpr uint32_t kArchiveHeaderBytes = 32;
// The largest unit hda_get writes: header, the largest payload, the long
// trailer data.
inline constexpr uint32_t kMaxUnitBytes = kFrameHeaderBytes + kMaxMediaSize + kTrailerLongBytes;

// Device header words (one sector of 128 little-endian u32).
inline constexpr uint32_t kDevWords = 128;
enum DevWord : uint32_t {
    kDevMagic = 0,
    kDevRecSegment = 5,
    kDevSectorBase = 37,
    kDevSegSize = 38,
    kDevSegNum = 39,
    kDevSysSize = 40,
    kDevStartGib = 41,
    kDevStartSeg = 42,
    kDevStartBlk = 43,
    kDevStartMedia = 44,
    kDevEndGib = 45,
    kDevEndSeg = 46,
    kDevEndBlk = 47,
    kDevEndMedia = 48,
    kDevLatestSeg = 49,
    kDevOldestSeg = 50,
    kDevStartTime = 51,
    kDevEndTime = 52,
    kDevLatestBlk = 53,
    kDevOldestBlk = 54,
};

// Image file: sector 0 device header, sectors 1-10 the end segment's
// header, raw disk sectors from sector 11 on.
inline constexpr uint32_t kImageSegHeaderSector = 1;
inline constexpr uint32_t kImageDataSector = 11;

// Checked little-endian loads: 0 when the field does not lie wholly inside
// buf[0, len). Offsets come from disk, so the sum is checked without
// overflow.
using platform::fits;
using platform::get16;
using platform::get32;
using platform::get8;
using platform::store_le16;
using platform::store_le32;

struct SegHeader {
    uint32_t magic = 0;
    uint32_t start = 0;
    uint32_t end = 0;
    uint16_t event_count = 0;
    uint16_t block_count = 0;
    bool has_magic() const { return magic == kSegMagic; }
    // In use: the magic matches and blocks were written.
    bool valid() const { return has_magic() && block_count != 0; }
};

struct SegEvent {
    uint32_t time = 0;
    uint32_t type = 0;
};

struct BlockIndex {
    uint32_t magic = 0;
    uint32_t start = 0;
    uint16_t count = 0;
    bool has_magic() const { return magic == kIndexMagic; }
    bool valid() const { return has_magic() && count >= 1 && count <= kMaxEntries; }
};

struct MediaEntry {
    uint32_t magic = 0;
    uint32_t offset = 0;
    uint32_t time = 0;
    uint32_t size = 0;
    uint8_t channel = 0;
    uint8_t type = 0;  // mapped: 0x91, 0x92, 0x94 read as 0x81, 0x82, 0x84
    uint8_t res = 0;
};

SegHeader parse_seg_header(const uint8_t* buf, size_t len);
// Event i of a segment header; false past the header or past its count.
bool parse_seg_event(const uint8_t* buf, size_t len, uint32_t i, SegEvent* out);
BlockIndex parse_block_index(const uint8_t* buf, size_t len);
// Entry i of a block index; false when i lies past the 682 slots or past len.
bool parse_entry(const uint8_t* buf, size_t len, uint32_t i, MediaEntry* out);

// Media types above 0x84 carry audio in archive mode and lose 0x10.
inline uint8_t map_type(uint8_t t) { return t > kTypeAudio ? static_cast<uint8_t>(t - 0x10) : t; }

// The recorder's own rule for an entry worth reading. The size must also be
// at least the 32 bytes of the PES header, since the payload handed out is
// size - 32 bytes.
bool entry_usable(const MediaEntry& e);
// Whether the record (header, payload and `extra` bytes after it) lies
// inside the first data_len bytes of the block data.
bool record_fits(const MediaEntry& e, size_t data_len, size_t extra = 0);

// The recorder's PTS scale: the 33-bit PES time stamp modulo 2^32, times
// 108, read as 100-ns units. It is not the usual 90 kHz clock, but the
// recorders and the images they write rely on it, so it stays.
struct Pts {
    uint32_t sec = 0;
    uint32_t usec = 0;
};
Pts pts_from_pes(const uint8_t* five_bytes);

// Layout derived from the drive size, as the sector layer's system-size
// check computes it: the segment is a power of two of at least 32 MB.
struct Geometry {
    uint32_t seg_size = 0;  // sectors per segment
    uint32_t seg_num = 0;   // segments, the last one holding the device header
    uint32_t sys_size = 0;  // total sectors rounded down to whole GiB
};
Geometry geometry_for(uint32_t total_sectors);

}  // namespace mzr
