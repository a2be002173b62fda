// Reads back an AVI 1.0 file the way the tests need it: the header fields,
// every chunk of the movi list in file order and the idx1 entries, and
// whether the sizes and index offsets agree with where things are. No
// library: the tests check the bytes the writer produced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace avi_test {

struct Chunk {
    std::string id;
    uint32_t size = 0;
    uint64_t data_at = 0;  // file offset of the body
    std::vector<uint8_t> data;
};

struct IndexEntry {
    std::string id;
    uint32_t flags = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
};

struct AviRead {
    bool ok = false;
    std::string problem;  // the first inconsistency found
    uint64_t file_size = 0;
    uint32_t us_per_frame = 0, total_frames = 0, streams = 0, width = 0, height = 0;
    uint32_t video_rate = 0, video_length = 0;
    uint16_t audio_tag = 0, audio_channels = 0, audio_bits = 0, audio_align = 0;
    uint32_t audio_rate = 0, audio_bytes_per_second = 0, audio_length = 0;
    uint64_t idx1_at = 0;  // file offset of "idx1"
    std::vector<Chunk> chunks;
    std::vector<IndexEntry> index;

    size_t count(const std::string& id, bool empty_ones) const;
};

AviRead read_avi(const std::string& path);

}  // namespace avi_test
