// The ZUZ recorder's on-disk layout as dvrgen writes it: drive areas, header,
// block table entries, block trailers, I-frame index and frame records.
// Offsets are byte offsets inside the record named by the prefix. Every
// multi-byte field is stored in the recorder's byte order (header byte 46 is 1
// on little-endian recorders, 0 on big-endian ones).
#pragma once

#include <cstdint>

namespace dvrgen::zuz {

inline constexpr uint32_t kSector = 512;

// Magic values as u32 in the recorder's byte order.
inline constexpr uint32_t kMagicDriveD = 0x48765664;  // "HvVd"
inline constexpr uint32_t kMagicDriveF = 0x48765666;  // "HvVf"
inline constexpr uint32_t kMagicBlock = 0x48764268;   // "HvBh"
inline constexpr uint32_t kMagicFrame = 0x48764668;   // "HvFh"

// Drive areas. The header sits in sector 1; the log table runs from sector 17
// for at most 16,383 sectors (the reader walks 4096 groups: sectors 17-19,
// then four sectors per group), so the block table starts after it.
inline constexpr uint64_t kHeaderOffset = 1 * kSector;
inline constexpr uint32_t kLogFirstSector = 17;
inline constexpr uint32_t kLogSectors = 16383;
inline constexpr uint64_t kMiniStart = uint64_t(kLogFirstSector + kLogSectors) * kSector;
inline constexpr uint64_t kVideoAlign = 1u << 20;  // v_start is rounded up to 1 MiB
inline constexpr uint32_t kLogRecord = 16;

// Header (512 bytes).
inline constexpr uint32_t kHdrMagic = 0;
inline constexpr uint32_t kHdrVersion = 4;     // u32, not read by the player
inline constexpr uint32_t kHdrFormatTime = 8;  // u32, not read by the player
inline constexpr uint32_t kHdrProduct = 12;
inline constexpr uint32_t kHdrSubProduct = 16;
inline constexpr uint32_t kHdrChannels = 20;     // u16
inline constexpr uint32_t kHdrVideoSystem = 22;  // u16, not read by the player
inline constexpr uint32_t kHdrFlags = 24;        // u32, not read by the player
inline constexpr uint32_t kHdrModelName = 28;    // 16 ASCII bytes, never converted
inline constexpr uint32_t kHdrByteOrder = 46;    // u8: 1 = little-endian
inline constexpr uint32_t kHdrBlocks = 112;
inline constexpr uint32_t kHdrMiniStart = 116;   // u64
inline constexpr uint32_t kHdrDriveBytes = 124;  // u64, not read by the player
inline constexpr uint32_t kHdrNh = 132;
inline constexpr uint32_t kHdrNhBytes = 136;
inline constexpr uint32_t kHdrBlockSize = 140;
inline constexpr uint32_t kHdrLogStart = 144;  // u64
inline constexpr uint32_t kHdrLogSize = 152;
inline constexpr uint32_t kHdrVStart = 156;      // u64
inline constexpr uint32_t kHdrVEnd = 164;        // u64, not read by the player
inline constexpr uint32_t kHdrBlocksUsed = 172;  // u32, not read by the player
inline constexpr uint32_t kHdrTs = 176;
inline constexpr uint32_t kHdrTe = 180;

// Block-table entry (16 bytes), also the first 16 bytes of a block trailer.
inline constexpr uint32_t kEntrySize = 16;
inline constexpr uint32_t kEntType = 0;    // u8: 1 = video block
inline constexpr uint32_t kEntCamera = 1;  // u8
inline constexpr uint32_t kEntFlag = 2;    // u16
inline constexpr uint32_t kEntStart = 4;
inline constexpr uint32_t kEntEnd = 8;
inline constexpr uint32_t kEntRound = 12;
inline constexpr uint8_t kTypeVideo = 1;
inline constexpr uint16_t kFlagAudio = 0x8000;
inline constexpr uint16_t kFlagEventMask = 0x000F;

// Block trailer (the last sector of a block).
inline constexpr uint32_t kTrlMagic = 16;
inline constexpr uint32_t kTrlIFrames = 20;  // u16
inline constexpr uint32_t kTrlIPages = 22;   // u8
inline constexpr uint32_t kTrlFrames = 24;   // u32, frames in the block (not read by the player)
inline constexpr uint32_t kTrlVersion = 64;
inline constexpr uint32_t kTrlEventVersion = 200;
inline constexpr uint32_t kTrlEventCount = 204;
inline constexpr uint32_t kTrlEventTypes = 208;    // u16[count]
inline constexpr uint32_t kTrlEventOffsets = 304;  // u16[count]
inline constexpr uint32_t kMaxTrailerEvents = 48;
inline constexpr uint32_t kTrailerVersion = 0x00010002;
inline constexpr uint32_t kEventVersion = 0x00010001;

// I-frame index entry (8 bytes), in the sectors right before the trailer.
inline constexpr uint32_t kIdxEntry = 8;
inline constexpr uint32_t kIdxSeconds = 0;  // u16, from the block's start
inline constexpr uint32_t kIdxUnit = 4;     // u16, record position in 32-byte units

// Frame record: 32-byte header, then the payload parts in 32-byte units.
inline constexpr uint32_t kUnit = 32;
inline constexpr uint32_t kFrmMagic = 0;
inline constexpr uint32_t kFrmSec = 4;
inline constexpr uint32_t kFrmMs = 8;        // u16
inline constexpr uint32_t kFrmKind = 12;     // u16, bit 15 = I-frame
inline constexpr uint32_t kFrmWidth8 = 14;   // u8
inline constexpr uint32_t kFrmHeight8 = 15;  // u8
inline constexpr uint32_t kFrmSeq = 16;
inline constexpr uint32_t kFrmUnits = 20;    // u16
inline constexpr uint32_t kFrmAoff = 22;     // u16
inline constexpr uint32_t kFrmMoff = 24;     // u16
inline constexpr uint32_t kFrmToff = 26;     // u16
inline constexpr uint32_t kFrmChannel = 28;  // u16, not read by the player
inline constexpr uint32_t kFrmInum = 30;     // u16
inline constexpr uint16_t kKindIFrame = 0x8000;
inline constexpr uint32_t kPrivateHeader = 64;  // KTRA and M2VD video parts
inline constexpr uint32_t kFrameTrailer = 32;
inline constexpr uint32_t kMaxMeta = 512;

// Product codes of the header.
inline constexpr uint32_t kProductKTRA = 67;
inline constexpr uint32_t kProductOBLE = 65;
inline constexpr uint32_t kProductM2 = 1;  // sub-product 0 = M2VD, 2 = M264
inline constexpr uint32_t kProductT264 = 2;
inline constexpr uint32_t kProductSRBC = 16;

// Archive (".avr") files: blocks from offset 0, then the table, then the
// header in the last 512 bytes.
inline constexpr uint32_t kArchiveMaxBlocks = 1024;

}  // namespace dvrgen::zuz
