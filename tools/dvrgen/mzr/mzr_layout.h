// On-disk layout of MZR-family recorder drives as dvrgen writes them.
//
// This is the writer's own reading of the layout, kept apart from the drive
// reader's header on purpose: fixtures written from an independent reading of
// the format catch mistakes that shared constants would hide. Every multi-byte
// field is little-endian except the PES fields, which are big-endian as in any
// MPEG stream; both go through the helpers below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/byte_order.h"

namespace dvrgen::mzr {

inline constexpr uint32_t kSectorBytes = 512;
inline constexpr uint32_t kBlockSectors = 2048;  // 1 MB block
inline constexpr uint32_t kBlockBytes = kBlockSectors * kSectorBytes;
inline constexpr uint32_t kGibSectors = 1u << 21;

// Device header: one sector at the start of the last segment.
inline constexpr uint32_t kDevMagic = 0x4452'5a4d;  // "MZRD"; any non-zero value opens
inline constexpr int kDevWordMagic = 0;
inline constexpr int kDevWordRecSegment = 5;   // "rec 32M": segment written last
inline constexpr int kDevWordSectorBase = 37;  // image only, words 37-54
inline constexpr int kDevWordSegSize = 38;
inline constexpr int kDevWordSegNum = 39;
inline constexpr int kDevWordSysSize = 40;
inline constexpr int kDevWordStartGib = 41;
inline constexpr int kDevWordStartSegment = 42;  // on a drive: first segment of the format range
inline constexpr int kDevWordStartBlock = 43;
inline constexpr int kDevWordStartMedia = 44;
inline constexpr int kDevWordEndGib = 45;
inline constexpr int kDevWordEndSegment = 46;  // on a drive: last segment of the format range
inline constexpr int kDevWordEndBlock = 47;
inline constexpr int kDevWordEndMedia = 48;
inline constexpr int kDevWordLatestSegment = 49;
inline constexpr int kDevWordOldestSegment = 50;
inline constexpr int kDevWordBeginTime = 51;
inline constexpr int kDevWordEndTime = 52;
inline constexpr int kDevWordLatestBlock = 53;
inline constexpr int kDevWordOldestBlock = 54;

// Segment header: 10 sectors starting 12 sectors before the segment's end.
inline constexpr uint32_t kSegHeaderMagic = 0x55aa'55aa;
inline constexpr uint32_t kSegHeaderSectors = 10;
inline constexpr uint32_t kSegTailSectors = 12;
inline constexpr uint32_t kSegHeaderBytes = kSegHeaderSectors * kSectorBytes;
inline constexpr size_t kSegOffMagic = 0;
inline constexpr size_t kSegOffStartTime = 8;
inline constexpr size_t kSegOffEndTime = 12;
inline constexpr size_t kSegOffEventCount = 20;
inline constexpr size_t kSegOffBlockCount = 22;
inline constexpr size_t kSegOffEvents = 25;  // deliberately unaligned
inline constexpr size_t kEventBytes = 18;
inline constexpr size_t kEventOffTime = 0;
inline constexpr size_t kEventOffChannel = 8;  // our own use of an unused byte
inline constexpr size_t kEventOffType = 12;
inline constexpr uint32_t kMaxEventsPerSegment = 256;  // the reader sizes its list by 256 a segment

// Block index: 40 sectors at block start + 2008 (+ 1996 in a segment's last
// block, so that it ends where the segment header begins).
inline constexpr uint32_t kIndexMagic = 0xaa55'55aa;
inline constexpr uint32_t kIndexSectors = 40;
inline constexpr uint32_t kIndexBytes = kIndexSectors * kSectorBytes;
inline constexpr uint32_t kIndexSector = 2008;
inline constexpr uint32_t kLastIndexSector = kIndexSector - kSegTailSectors;
inline constexpr size_t kIndexOffMagic = 0;
inline constexpr size_t kIndexOffStartTime = 8;
inline constexpr size_t kIndexOffCount = 12;
inline constexpr size_t kIndexOffEntries = 20;
inline constexpr uint32_t kMaxEntriesPerBlock = 512;

// Media entry of a block index.
inline constexpr uint32_t kEntryMagic = 0xaa55'aa55;
inline constexpr size_t kEntryBytes = 30;
inline constexpr size_t kEntryOffMagic = 0;
inline constexpr size_t kEntryOffOffset = 4;
inline constexpr size_t kEntryOffTime = 8;
inline constexpr size_t kEntryOffSize = 12;
inline constexpr size_t kEntryOffMicros = 16;  // our own use of an unused word
inline constexpr size_t kEntryOffChannel = 20;
inline constexpr size_t kEntryOffType = 21;
inline constexpr size_t kEntryOffRes = 22;

inline constexpr uint8_t kTypeIFrame = 0x81;
inline constexpr uint8_t kTypePFrame = 0x82;
inline constexpr uint8_t kTypeAudio = 0x84;
inline constexpr uint8_t kArchiveTypeBit = 0x10;  // 0x91, 0x92, 0x94 read as 0x81, 0x82, 0x84

// A record that does not fit before the block index runs on into the next
// block's first sectors; the reader loads 400 sectors past the block for it.
inline constexpr uint32_t kSpillBytes = 400 * kSectorBytes;
inline constexpr uint32_t kMaxPayload = 204'800;  // payload sizes must stay below this
inline constexpr uint32_t kRecordAlign = 8;

// Media record: 32-byte record header, then a PES packet whose header takes 32
// bytes, then the elementary stream; a video record may carry a trailer.
inline constexpr size_t kRecHeaderBytes = 32;
inline constexpr size_t kRecOffLength = 0;   // our own: 32 + payload size
inline constexpr size_t kRecOffTime = 4;     // our own: recording time
inline constexpr size_t kRecOffChannel = 8;  // our own
inline constexpr size_t kRecOffType = 9;     // our own
inline constexpr size_t kRecOffWord20 = 20;  // copied into the frame header: width | height << 16
inline constexpr size_t kRecOffWord24 = 24;  // copied: frame number of the channel
inline constexpr size_t kRecOffWord28 = 28;  // copied: fps | gop << 8 | frame in second << 16
inline constexpr size_t kPesHeaderBytes = 32;
inline constexpr size_t kPesOffPts = 9;         // record byte 41
inline constexpr size_t kPesOffAudioType = 28;  // record byte 60: PCM audio type code
inline constexpr uint8_t kPesVideoStream = 0xe0;
inline constexpr uint8_t kPesAudioStream = 0xc0;

// Trailers that follow a video record.
inline constexpr uint32_t kTrailerTag88 = 0x8822'1177;
inline constexpr size_t kTrailerOffLength = 4;  // our own: bytes of trailer data
inline constexpr size_t kTrailerOffFlavour = 8;
inline constexpr size_t kTrailerOffData = 9;
inline constexpr uint8_t kFlavourShort = 3;
inline constexpr uint8_t kFlavourLong = 5;
inline constexpr size_t kShortTrailerData = 32;
inline constexpr size_t kLongTrailerData = 144;

// Audio records: payload sizes the reader recognises.
inline constexpr uint32_t kAdpcmRecordSize = 4160;  // audio type 2, 4096 stereo sample pairs
inline constexpr uint32_t kPcmRecordSize = 2080;    // type code at record byte 60
inline constexpr uint32_t kAudioRate = 8000;

// Times below this mark an entry as not valid.
inline constexpr uint32_t kMinValidTime = 978'516'997;

// The PTS clock: seconds = (PTS mod 2^32) * 108 / 10^7, so one tick is
// 10.8 microseconds. PTS values count from the last midnight or noon of the
// recording time, which keeps them below 2^32.
inline constexpr uint64_t kPtsTick100ns = 108;
inline constexpr uint32_t kPtsPeriodSeconds = 43'200;

using platform::load_be32;
using platform::load_le16;
using platform::load_le32;
using platform::store_be16;
using platform::store_be32;
using platform::store_le16;
using platform::store_le32;

}  // namespace dvrgen::mzr
