/*
 * Builds ZUZ drive images and archive files in memory, in either byte order, through put16, put32
 * and put64. write_block lays a block's frames out in 32-byte units from the block's start, writes
 * I-frame index pages just before the trailer, and writes the trailer into the last 512 bytes.
 * write_entry writes the 16-byte table entry. image() places the header at byte 512, the table at
 * mini_start() and the blocks at v_start(). archive() puts the blocks first, then the table, then
 * the header. make_block supplies the frames.
 */
#include "drive/zuz/zuz_fixture.h"

#include <cstdlib>
#include <cstring>

namespace zuzfx {

void put16(bool big, uint8_t* p, uint16_t v)
{
    // With big set, the high byte goes first.
    p[big ? 1 : 0] = static_cast<uint8_t>(v);
    p[big ? 0 : 1] = static_cast<uint8_t>(v >> 8);
}

void put32(bool big, uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[big ? 3 - i : i] = static_cast<uint8_t>(v >> (8 * i));
}

void put64(bool big, uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[big ? 7 - i : i] = static_cast<uint8_t>(v >> (8 * i));
}

uint8_t video_mark(uint8_t camera, uint32_t sec, uint16_t ms)
{
    // The result wraps at 256. For example, camera 1, second 1000, ms 250 gives 31 + 7000 + 25 =
    // 7056, stored as 144.
    return static_cast<uint8_t>(camera * 31 + sec * 7 + ms / 10);
}

// Counts 32-byte units for a 4-byte length plus the data. For example, 40 bytes take (4 + 40 + 31)
// / 32 = 2 units, and 0 bytes take none, so an absent stream uses no room.
static uint32_t units_for(uint32_t bytes) { return bytes ? (4 + bytes + 31) / 32 : 0; }

// These product and sub-product values get 64 bytes of 0x5A ahead of each frame's video, and those
// bytes are counted in the stored video length.
static bool private_header(const Drive& d) { return d.product == 67 || (d.product == 1 && d.sub_product == 0); }

// The 16-byte entry holds type, camera, flag at 2, start at 4, end at 8 and round at 12.
void write_entry(bool big, const Block& b, uint32_t round, uint8_t* out)
{
    out[0] = b.type;
    out[1] = b.camera;
    put16(big, out + 2, b.flag);
    put32(big, out + 4, b.start);
    put32(big, out + 8, b.end);
    put32(big, out + 12, round);
}

// Each frame is one 32-byte header unit, then its video, audio and metadata units, then one
// closing unit. The stream offsets in the header count units from the end of that header unit.
void write_block(const Drive& d, const Block& b, uint8_t* out)
{
    std::memset(out, 0, d.bs);
    const bool big = d.big;
    const uint32_t extra = private_header(d) ? 64 : 0;
    std::vector<std::pair<uint16_t, uint16_t>> index;  // seconds from start, unit
    uint32_t pos = 0;
    uint16_t inum = 0;
    for (const Frame& f : b.frames) {
        const uint32_t vunits = (4 + f.video_len + extra + 31) / 32;
        const uint32_t aunits = units_for(f.audio_len);
        const uint32_t munits = units_for(f.meta_len);
        const uint32_t aoff = vunits, moff = aoff + aunits, toff = moff + munits;
        // For a default frame, video takes (4 + 40 + 31) / 32 = 2 units, and there is no audio or
        // metadata. So toff is 2, and the frame takes 1 + 2 + 1 = 4 units, or 128 bytes.
        const uint32_t units = 1 + toff + 1;
        // Frames must stay out of the last 1536 bytes: the 512-byte trailer plus 1024 bytes kept
        // for index pages. With bs 8192 that leaves 6656 bytes, which is 52 default frames.
        if (pos + units * 32 > d.bs - 512 - 1024)
            std::abort();  // fixture blocks must leave room for the index
        uint8_t* r = out + pos;
        put32(big, r, 0x48764668);
        put32(big, r + 4, f.sec);
        put16(big, r + 8, f.ms);
        put16(big, r + 12, f.iframe ? 0x8000 : 0);
        r[14] = f.width8;
        r[15] = f.height8;
        // The frame's own position in units from the block's start.
        put32(big, r + 16, pos / 32);
        put16(big, r + 20, static_cast<uint16_t>(units));
        put16(big, r + 22, static_cast<uint16_t>(aoff));
        put16(big, r + 24, static_cast<uint16_t>(moff));
        put16(big, r + 26, static_cast<uint16_t>(toff));
        put16(big, r + 30, f.iframe ? inum : 0);
        uint8_t* pay = r + 32;
        put32(big, pay, f.video_len + extra);
        std::memset(pay + 4, 0x5A, extra);
        std::memset(pay + 4 + extra, 0xAB, f.video_len);
        if (f.video_len)
            pay[4 + extra] = video_mark(b.camera, f.sec, f.ms);
        if (f.audio_len) {
            put32(big, pay + aoff * 32, f.audio_len);
            std::memset(pay + aoff * 32 + 4, 0xA0 + b.camera, f.audio_len);
        }
        if (f.meta_len) {
            put32(big, pay + moff * 32, f.meta_len);
            std::memset(pay + moff * 32 + 4, 0x3E, f.meta_len);
        }
        // The closing unit is filled with 0x7E and starts with the camera number.
        std::memset(pay + toff * 32, 0x7E, 32);
        pay[toff * 32] = b.camera;
        if (f.iframe) {
            // Both values are cut to 16 bits: the seconds since the block's start and the frame's
            // unit number.
            index.emplace_back(static_cast<uint16_t>(f.sec - b.start), static_cast<uint16_t>(pos / 32));
            ++inum;
        }
        pos += units * 32;
    }
    uint8_t* trl = out + d.bs - 512;
    // A trailer_round of 0 means the trailer repeats the table's round.
    write_entry(big, b, b.trailer_round ? b.trailer_round : b.round, trl);
    put32(big, trl + 16, 0x48764268);
    put16(big, trl + 20, static_cast<uint16_t>(index.size()));
    // Each index entry takes 8 bytes: the seconds at +0 and the unit at +4. Entries fill whole
    // 512-byte pages placed directly before the trailer, so 5 entries (40 bytes) take one page.
    const uint32_t ipages = static_cast<uint32_t>((index.size() * 8 + 511) / 512);
    trl[22] = static_cast<uint8_t>(ipages);
    uint8_t* idx = trl - ipages * 512;
    for (size_t k = 0; k < index.size(); ++k) {
        put16(big, idx + 8 * k, index[k].first);
        put16(big, idx + 8 * k + 4, index[k].second);
    }
}

// The table's sectors follow mini_start(), and the video area begins at the next 4096-byte
// boundary. With the defaults, 64 entries take 2 sectors, and 32768 + 1024 rounds up to 36864.
uint64_t Drive::v_start() const
{
    const uint64_t nh = (entries * 16 + 511) / 512;
    return (mini_start() + nh * 512 + 4095) / 4096 * 4096;
}

std::vector<uint8_t> Drive::image() const
{
    std::vector<uint8_t> img(v_start() + blocks.size() * static_cast<uint64_t>(bs));
    uint8_t* h = img.data() + 512;
    put32(big, h, 0x48765664);
    put32(big, h + 12, product);
    put32(big, h + 16, sub_product);
    put16(big, h + 20, channels);
    // Byte 46 holds 1 for little-endian and 0 for big-endian.
    h[46] = big ? 0 : 1;
    put32(big, h + 112, entries);
    put64(big, h + 116, mini_start());
    put32(big, h + 132, (entries * 16 + 511) / 512);
    put32(big, h + 136, entries * 16);
    put32(big, h + 140, bs);
    put64(big, h + 144, 17 * 512);
    put64(big, h + 156, v_start());
    // Blocks beyond the table's entry count get no entry and no content. A free block (type 0)
    // gets its entry but its bytes stay zero.
    for (size_t k = 0; k < blocks.size() && k < entries; ++k) {
        write_entry(big, blocks[k], blocks[k].round, img.data() + mini_start() + 16 * k);
        if (blocks[k].type != 0)
            write_block(*this, blocks[k], img.data() + v_start() + k * bs);
    }
    return img;
}

// The layout is the blocks, then their table at n * bs, then the header. There is no 4096-byte
// alignment, and ts and te are stored at 176 and 180.
std::vector<uint8_t> Drive::archive(uint32_t ts, uint32_t te) const
{
    const uint64_t n = blocks.size();
    std::vector<uint8_t> file(n * bs + n * 16 + 512);
    for (size_t k = 0; k < n; ++k) {
        write_block(*this, blocks[k], file.data() + k * bs);
        write_entry(big, blocks[k], blocks[k].round, file.data() + n * bs + 16 * k);
    }
    uint8_t* h = file.data() + n * bs + n * 16;
    put32(big, h, 0x48765664);
    put32(big, h + 12, product);
    put32(big, h + 16, sub_product);
    put16(big, h + 20, channels);
    h[46] = big ? 0 : 1;
    put32(big, h + 112, static_cast<uint32_t>(n));
    put64(big, h + 116, n * bs);
    put32(big, h + 132, static_cast<uint32_t>((n * 16 + 511) / 512));
    put32(big, h + 136, static_cast<uint32_t>(n * 16));
    put32(big, h + 140, bs);
    put32(big, h + 176, ts);
    put32(big, h + 180, te);
    return file;
}

Block make_block(uint8_t camera, uint32_t start, uint32_t seconds, uint32_t step_ms, int gop, uint32_t round,
                 uint32_t audio_len)
{
    Block b;
    b.camera = camera;
    b.round = round;
    b.start = start;
    // Flag bit 0x8000 marks that the block has audio.
    b.flag = audio_len ? 0x8000 : 0;
    int n = 0;
    for (uint32_t t = 0; t < seconds * 1000; t += step_ms, ++n) {
        Frame f;
        f.sec = start + t / 1000;
        f.ms = static_cast<uint16_t>(t % 1000);
        // The first frame is always an I-frame.
        f.iframe = n % gop == 0;
        f.audio_len = audio_len;
        b.frames.push_back(f);
    }
    // end is the second of the last frame. For example, 10 seconds at a 500 ms step make 20
    // frames, the last at t = 9500, so end is start + 9.
    b.end = b.frames.empty() ? start : b.frames.back().sec;
    return b;
}

}  // namespace zuzfx
