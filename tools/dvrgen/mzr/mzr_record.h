// One media record of an MZR block: the 32-byte record header, the PES packet
// (32-byte PES header with the PTS, then the elementary stream) and, after a
// video packet, the trailer.
//
// Record header words (little-endian): 0 record length (32 + payload size),
// 4 recording time, byte 8 channel, byte 9 media type; the three words a
// reader copies into its frame header: 20 = width | height << 16 (audio:
// 8000), 24 = frame number of the channel (audio: unit number), 28 = fps |
// gop << 8 | frame-in-second << 16 (audio: samples per unit).
//
// PES header: 00 00 01, stream 0xE0 (video) or 0xC0 (audio), packet length
// (0 when above 65,535), 0x80, 0x80 (PTS only), header length 23, the 5-byte
// PTS, then stuffing 0xFF, except byte 28 of an audio packet, which holds
// its audio type code (2 for ADPCM, the PCM code otherwise).
//
// Trailer: tag (0x88221177 little-endian, "0ATM" or "LIAR"); unless "LIAR",
// a u32 data length, the flavour byte (3 short, 5 long) and 32 or 144 bytes of
// data: channel, then the frame number and time as u32, then bytes counting up.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/dvrgen/mzr/mzr_recording.h"

namespace dvrgen::mzr {

// PTS of a moment: ticks of 10.8 us since the last midnight or noon, rounded
// up so that the reader's conversion gives back the same second and the
// microseconds plus 0-10 (rounded down instead in the last 10 us of a second,
// which then come back up to 10 us short).
uint64_t pts_for(uint32_t time, uint32_t micros);

// The reader's conversion of a PTS into seconds and microseconds.
void pts_seconds(uint64_t pts, uint32_t* seconds, uint32_t* micros);

size_t trailer_bytes(Trailer t);
uint8_t frame_tag_of(Trailer t);
uint8_t resolution_code(int width, int height);

// Appends the whole record for `m` (m.size = 32 + es.size() must be set) to out.
void append_record(const MediaInfo& m, const Recording& rec, const std::vector<uint8_t>& es, std::vector<uint8_t>* out);

}  // namespace dvrgen::mzr
