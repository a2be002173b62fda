// On-disk layout of the ZUZ recorder family: header, block table, block
// trailer, I-frame index and frame records, as offsets and magic values, read
// through bounds-checked endian helpers into plain structures.
//
// Byte order: a drive is little-endian when header byte 46 is 1, otherwise
// big-endian. The recorder converts structures in place lazily, so a
// structure whose magic already reads right in little-endian order is taken
// as it stands even on a big-endian drive; the parsers below make that choice
// per structure instead of rewriting the buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/byte_order.h"

namespace zuz {

inline constexpr uint32_t kSector = 512;
inline constexpr uint32_t kUnit = 32;  // frame records are laid out in 32-byte units

inline constexpr uint32_t kMagicHeaderD = 0x48765664;  // "HvVd"
inline constexpr uint32_t kMagicHeaderF = 0x48765666;  // "HvVf"
inline constexpr uint32_t kMagicTrailer = 0x48764268;  // "HvBh"
inline constexpr uint32_t kMagicFrame = 0x48764668;    // "HvFh"

// Header: sector 1 of a drive, the last 512 bytes of an archive.
inline constexpr uint32_t kHeaderSector = 1;
inline constexpr size_t kHdrMagic = 0;
inline constexpr size_t kHdrProduct = 12;
inline constexpr size_t kHdrSubProduct = 16;
inline constexpr size_t kHdrChannels = 20;
inline constexpr size_t kHdrOrderFlag = 46;
inline constexpr size_t kHdrBlocks = 112;
inline constexpr size_t kHdrMiniStart = 116;
inline constexpr size_t kHdrNh = 132;
inline constexpr size_t kHdrNhBytes = 136;
inline constexpr size_t kHdrBs = 140;
inline constexpr size_t kHdrLogStart = 144;
inline constexpr size_t kHdrLogSize = 152;
inline constexpr size_t kHdrVStart = 156;
inline constexpr size_t kHdrTs = 176;
inline constexpr size_t kHdrTe = 180;

// Block-table entry; also the first 16 bytes of every block trailer.
inline constexpr size_t kEntrySize = 16;
inline constexpr uint16_t kFlagAudio = 0x8000;
inline constexpr uint16_t kFlagDriveEvents = 0x000F;
inline constexpr uint16_t kFlagArchiveEvents = 0x00FF;

// Block trailer: the last sector of a block.
inline constexpr size_t kTrlMagic = 16;
inline constexpr size_t kTrlIframes = 20;
inline constexpr size_t kTrlIpages = 22;
inline constexpr size_t kTrlClearFrom = 36;  // bytes 36-67 are cleared on load
inline constexpr size_t kTrlClearLen = 32;
inline constexpr size_t kIframeEntrySize = 8;

// Frame record header (32 bytes).
inline constexpr size_t kFrmSec = 4;
inline constexpr size_t kFrmMs = 8;
inline constexpr size_t kFrmKind = 12;
inline constexpr size_t kFrmWidth8 = 14;
inline constexpr size_t kFrmHeight8 = 15;
inline constexpr size_t kFrmSeq = 16;
inline constexpr size_t kFrmUnits = 20;
inline constexpr size_t kFrmAoff = 22;
inline constexpr size_t kFrmMoff = 24;
inline constexpr size_t kFrmToff = 26;
inline constexpr size_t kFrmInum = 30;
inline constexpr uint16_t kKindIframe = 0x8000;
inline constexpr size_t kPrivateVideoHeader = 64;  // "KTRA" and "M2VD" frames
inline constexpr uint32_t kMaxMeta = 512;
inline constexpr uint32_t kMaxFrameTrailer = 32;

// Bounds-checked reads in the drive's byte order; a field that does not fit
// reads as 0.
using Order = platform::ByteOrder;
using platform::get16;
using platform::get32;
using platform::get64;
using platform::store_le16;
using platform::store_le32;

struct Header {
    uint32_t magic = 0;
    uint32_t product = 0;
    uint32_t sub_product = 0;
    uint16_t channels = 0;
    uint32_t blocks = 0;
    uint64_t mini_start = 0;
    uint32_t nh = 0;
    uint32_t nh_bytes = 0;
    uint32_t bs = 0;
    uint64_t log_start = 0;
    uint32_t log_size = 0;
    uint64_t v_start = 0;
    uint32_t ts = 0;
    uint32_t te = 0;
    Order order = Order::kLittle;
    bool converted = false;  // the magic only matched in big-endian order
};

// Parses the 512-byte header. swap is the drive's byte-order flag (byte 46
// not 1). False when the magic matches in neither permitted order.
bool parse_header(const uint8_t* sector, bool swap, Header& out);
inline bool header_swap(const uint8_t* sector) { return (sector[kHdrOrderFlag] ^ 1) != 0; }

struct Entry {
    uint8_t type = 0;
    uint8_t camera = 0;
    uint16_t flag = 0;
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t round = 0;  // in block lists: the block number

    // A video block is one whose type has the low three bits 001. The recorder
    // keeps other state in the upper bits, and a block must not drop out of
    // playback because of them, so every test of "video block" uses this rule.
    bool is_video() const { return (type & 7) == 1; }
    bool has_audio() const { return (flag & kFlagAudio) != 0; }
};

inline Order entry_order(bool swap) { return swap ? Order::kBig : Order::kLittle; }
Entry parse_entry(const uint8_t* data, size_t size, Order order);

struct Trailer {
    Entry entry;
    uint32_t magic = 0;
    uint16_t iframes = 0;  // as stored; see iframe_capacity()
    uint8_t ipages = 0;
    Order order = Order::kLittle;
};

// Parses the trailer at data[0..512). The trailer is big-endian only when
// swap is on and its magic does not already read right.
Trailer parse_trailer(const uint8_t* data, size_t size, bool swap);
// The largest I-frame count the pages in front of the trailer can hold in a
// block of bs bytes.
uint32_t iframe_capacity(uint8_t ipages, uint32_t bs);

struct IframeEntry {
    uint16_t sec = 0;   // seconds from the block's start
    uint16_t unit = 0;  // position of the frame record in 32-byte units
};

// Entry k of the I-frame index of a block whose trailer starts at
// block[trailer_off]. The index is a table of 16-bit fields in the
// trailer's byte order, like every other structure of the block.
bool read_iframe(const uint8_t* block, size_t trailer_off, const Trailer& trl, uint32_t k, IframeEntry& out);

struct Frame {
    uint32_t sec = 0;
    uint16_t ms = 0;
    uint16_t kind = 0;
    uint8_t width8 = 0;
    uint8_t height8 = 0;
    uint32_t seq = 0;
    uint16_t units = 0;
    uint16_t aoff = 0;
    uint16_t moff = 0;
    uint16_t toff = 0;
    uint16_t inum = 0;
    Order order = Order::kLittle;

    bool is_iframe() const { return (kind & kKindIframe) != 0; }
    uint32_t length() const { return static_cast<uint32_t>(units) * kUnit; }
    uint32_t payload() const { return length() - kUnit; }
};

enum class FrameCheck : uint8_t {
    kNone,  // no frame magic: the end of the block's records
    kOk,
    kTooLong,  // magic, but the record is empty or runs past the limit
};

// Reads the frame header at data[0..avail). kOk needs the magic and a record
// of at least one unit that ends within avail.
FrameCheck parse_frame(const uint8_t* data, size_t avail, bool swap, Frame& out);

// Where the parts of a checked frame lie, as offsets from the record start.
struct FrameParts {
    uint32_t video_off = 0, video_len = 0;
    bool has_audio = false;
    uint32_t audio_off = 0, audio_len = 0;
    bool audio_fits = false;  // the audio length word fits its part
    uint32_t meta_off = 0, meta_len = 0;
    uint32_t trailer_off = 0, trailer_len = 0;
};

// False when the part offsets lie past the payload or the video length word
// does not fit its part. A part whose end is not after its start is absent.
// private_header: the first 64 video bytes are the recorder's own header.
bool frame_parts(const uint8_t* record, const Frame& f, bool private_header, FrameParts& out);

}  // namespace zuz
