// Small hand-built ZUZ drives and archives for the reader's tests: a few
// blocks of a few sectors each, written in either byte order, with frames,
// I-frame indexes and trailers laid out as a recorder lays them out.
#pragma once

#include <cstdint>
#include <vector>

namespace zuzfx {

struct Frame {
    uint32_t sec = 0;
    uint16_t ms = 0;
    bool iframe = false;
    uint32_t video_len = 40;
    uint32_t audio_len = 0;
    uint32_t meta_len = 0;
    uint8_t width8 = 88, height8 = 60;
};

struct Block {
    uint8_t type = 1;  // 0: free
    uint8_t camera = 0;
    uint16_t flag = 0;
    uint32_t start = 0, end = 0;
    uint32_t round = 1;          // in the table
    uint32_t trailer_round = 0;  // in the block's trailer; 0: same as round
    std::vector<Frame> frames;
};

struct Drive {
    bool big = false;
    uint32_t product = 2;  // "T264"
    uint32_t sub_product = 0;
    uint16_t channels = 4;
    uint32_t bs = 8192;
    uint32_t entries = 64;      // table entries
    std::vector<Block> blocks;  // block k of the disk; missing ones are free

    // A drive image: header in sector 1, table, video area.
    std::vector<uint8_t> image() const;
    // An archive file of the blocks in order, with header ts and te.
    std::vector<uint8_t> archive(uint32_t ts, uint32_t te) const;

    uint64_t mini_sector = 64;  // where the block table starts

    uint64_t mini_start() const { return mini_sector * 512; }
    uint64_t v_start() const;
};

// A block of channel `camera` from start to end with one frame every
// step_ms, an I-frame every `gop` frames; start and end follow the frames.
Block make_block(uint8_t camera, uint32_t start, uint32_t seconds, uint32_t step_ms = 250, int gop = 4,
                 uint32_t round = 1, uint32_t audio_len = 0);

// Fills out the frame record bytes of one block (bs bytes), and its table
// entry (16 bytes); exposed for tests that corrupt a block by hand.
void write_block(const Drive& d, const Block& b, uint8_t* out);
void write_entry(bool big, const Block& b, uint32_t round, uint8_t* out);
void put16(bool big, uint8_t* p, uint16_t v);
void put32(bool big, uint8_t* p, uint32_t v);
void put64(bool big, uint8_t* p, uint64_t v);

// The first byte of a frame's video bytes: lets a test tell frames apart.
uint8_t video_mark(uint8_t camera, uint32_t sec, uint16_t ms);

}  // namespace zuzfx
