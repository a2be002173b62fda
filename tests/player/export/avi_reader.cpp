/*
 * Checks and parses an AVI held wholly in memory, with strict layout rules. The file must be a
 * RIFF AVI whose size field matches the file, with an hdrl list holding avih and then only strl
 * lists, and a movi list whose chunks stay inside it. An idx1 must start at the movi list's end,
 * on a multiple of 4, and end the file. That index needs exactly one entry per chunk, each
 * matching its chunk's id, size and position. The first failed rule sets problem, clears ok and
 * returns the fields read so far.
 */
#include "player/export/avi_reader.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace avi_test {

namespace {

// Little-endian reads that give 0 past the end of the buffer, so a truncated file cannot read out
// of range.
uint32_t u32(const std::vector<uint8_t>& b, uint64_t at)
{
    return at + 4 <= b.size()
               ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24
               : 0;
}
uint16_t u16(const std::vector<uint8_t>& b, uint64_t at)
{
    return at + 2 <= b.size() ? uint16_t(b[at] | b[at + 1] << 8) : 0;
}
// Gives an empty string past the end, which matches no fourcc, so a truncated header fails its
// check.
std::string cc(const std::vector<uint8_t>& b, uint64_t at)
{
    return at + 4 <= b.size() ? std::string(reinterpret_cast<const char*>(&b[at]), 4) : "";
}

bool fail(AviRead& r, const std::string& why)
{
    r.problem = why;
    r.ok = false;
    return false;
}

void read_strl(const std::vector<uint8_t>& b, uint64_t at, uint64_t end, AviRead& r)
{
    // Holds the type of the last strh, so a strf is read as an audio format only when it follows
    // an auds header.
    std::string type;
    while (at + 8 <= end) {
        const std::string id = cc(b, at);
        const uint32_t size = u32(b, at + 4);
        const uint64_t body = at + 8;
        if (id == "strh") {
            type = cc(b, body);
            if (type == "vids") {
                // In the stream header, offset 24 is the rate and 32 the length. Any type other
                // than vids is taken as audio.
                r.video_rate = u32(b, body + 24);
                r.video_length = u32(b, body + 32);
            } else {
                r.audio_length = u32(b, body + 32);
            }
        } else if (id == "strf" && type == "auds") {
            // Reads the WAVEFORMATEX fields in order: tag, channels, sample rate, bytes per
            // second, block align and bits per sample.
            r.audio_tag = u16(b, body);
            r.audio_channels = u16(b, body + 2);
            r.audio_rate = u32(b, body + 4);
            r.audio_bytes_per_second = u32(b, body + 8);
            r.audio_align = u16(b, body + 12);
            r.audio_bits = u16(b, body + 14);
        }
        // RIFF chunks are padded to an even size, so a 333-byte chunk is followed by the next one
        // 334 bytes on.
        at = body + size + (size & 1);
    }
}

bool read_hdrl(const std::vector<uint8_t>& b, uint64_t at, uint64_t end, AviRead& r)
{
    // avih must be exactly 56 bytes long. Its fields are read at fixed offsets from the chunk
    // header: microseconds per frame at 8, total frames at 24, streams at 32, and width and height
    // at 40 and 44.
    if (cc(b, at) != "avih" || u32(b, at + 4) != 56)
        return fail(r, "no avih");
    r.us_per_frame = u32(b, at + 8);
    r.total_frames = u32(b, at + 24);
    r.streams = u32(b, at + 32);
    r.width = u32(b, at + 40);
    r.height = u32(b, at + 44);
    at += 8 + 56;
    // Every remaining entry in hdrl must be a LIST of type strl, so any other chunk there fails
    // the file.
    while (at + 12 <= end) {
        if (cc(b, at) != "LIST" || cc(b, at + 8) != "strl")
            return fail(r, "no strl");
        const uint32_t size = u32(b, at + 4);
        read_strl(b, at + 12, at + 8 + size, r);
        at += 8 + size;
    }
    return true;
}

}  // namespace

// With empty_ones false, zero-size chunks such as the empty frames that fill a pause are not
// counted.
size_t AviRead::count(const std::string& id, bool empty_ones) const
{
    size_t n = 0;
    for (const Chunk& c : chunks)
        n += c.id == id && (empty_ones || c.size > 0);
    return n;
}

AviRead read_avi(const std::string& path)
{
    AviRead r;
    std::ifstream in(path, std::ios::binary);
    // A missing file reads as an empty buffer and then fails as not RIFF AVI.
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    r.file_size = b.size();
    if (cc(b, 0) != "RIFF" || cc(b, 8) != "AVI ") {
        fail(r, "not RIFF AVI");
        return r;
    }
    // The RIFF size covers everything after the first 8 bytes.
    if (u32(b, 4) != b.size() - 8) {
        fail(r, "RIFF size " + std::to_string(u32(b, 4)) + " for a file of " + std::to_string(b.size()));
        return r;
    }
    if (cc(b, 12) != "LIST" || cc(b, 20) != "hdrl") {
        fail(r, "no hdrl");
        return r;
    }
    // The hdrl size counts from its type fourcc at offset 20, and its body starts at 24.
    const uint64_t hdrl_end = 20 + u32(b, 16);
    if (!read_hdrl(b, 24, hdrl_end, r))
        return r;
    uint64_t at = hdrl_end;
    if (cc(b, at) != "LIST" || cc(b, at + 8) != "movi") {
        fail(r, "no movi list");
        return r;
    }
    // idx1 offsets are relative to the movi fourcc, which is why each entry is checked with
    // movi_type + offset + 8.
    const uint64_t movi_type = at + 8;
    const uint64_t movi_end = movi_type + u32(b, at + 4);
    at += 12;
    while (at + 8 <= movi_end) {
        Chunk c;
        c.id = cc(b, at);
        c.size = u32(b, at + 4);
        c.data_at = at + 8;
        // A chunk whose size runs past the movi list fails the file rather than being clipped.
        if (c.data_at + c.size > movi_end) {
            fail(r, "chunk past the movi list");
            return r;
        }
        c.data.assign(b.begin() + c.data_at, b.begin() + c.data_at + c.size);
        r.chunks.push_back(std::move(c));
        at += 8 + r.chunks.back().size + (r.chunks.back().size & 1);
    }
    // Up to 3 bytes of padding may end the list; the index starts at a
    // multiple of 4.
    at = movi_end;
    if (at % 4 != 0 || cc(b, at) != "idx1") {
        fail(r, "idx1 not at the movi list's end on a multiple of 4");
        return r;
    }
    r.idx1_at = at;
    const uint32_t idx_size = u32(b, at + 4);
    // Nothing may follow the index.
    if (at + 8 + idx_size != b.size()) {
        fail(r, "idx1 does not end the file");
        return r;
    }
    // Each 16-byte entry holds the id, flags, offset and size. A trailing partial entry is
    // ignored.
    for (uint64_t e = at + 8; e + 16 <= at + 8 + idx_size; e += 16)
        r.index.push_back({cc(b, e), u32(b, e + 4), u32(b, e + 8), u32(b, e + 12)});
    if (r.index.size() != r.chunks.size()) {
        fail(r, std::to_string(r.index.size()) + " index entries for " + std::to_string(r.chunks.size()) + " chunks");
        return r;
    }
    for (size_t i = 0; i < r.index.size(); ++i) {
        const IndexEntry& e = r.index[i];
        const Chunk& c = r.chunks[i];
        if (e.id != c.id || e.size != c.size || movi_type + e.offset + 8 != c.data_at) {
            fail(r, "index entry " + std::to_string(i) + " does not match its chunk");
            return r;
        }
    }
    r.ok = true;
    return r;
}

}  // namespace avi_test
