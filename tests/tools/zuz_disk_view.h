// Test helper: reads back what dvrgen wrote, straight from the bytes, with
// the offsets written out again here rather than taken from dvrgen.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ZuzRecord {
    uint32_t magic = 0, sec = 0, seq = 0;
    uint16_t ms = 0, kind = 0, units = 0, aoff = 0, moff = 0, toff = 0, inum = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> video;  // the video part after its length word
    std::vector<uint8_t> audio;  // empty when the frame has no audio part
    std::vector<uint8_t> meta;
};

class ZuzDiskView {
public:
    explicit ZuzDiskView(const std::string& path);
    ~ZuzDiskView();

    bool ok() const { return f_ != nullptr; }
    std::vector<uint8_t> read(uint64_t offset, size_t size) const;
    uint64_t file_size() const;

    // Byte order of the recorder: the header's byte 46 is 1 on little-endian ones.
    bool big = false;
    uint16_t u16(const uint8_t* p) const { return big ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]); }
    uint32_t u32(const uint8_t* p) const;
    uint64_t u64(const uint8_t* p) const;

    // Parses the frame record at `p` (with `room` bytes left in the block).
    bool record(const uint8_t* p, size_t room, bool private_header, ZuzRecord* r) const;

private:
    FILE* f_ = nullptr;
};
