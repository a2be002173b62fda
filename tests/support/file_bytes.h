// Reads a little-endian number of `bytes` bytes at offset `at` of a file, for
// tests that find a layout's fields (block sizes, start sectors) in an image
// a generator wrote. Bytes past the end read as 0xFF, which no test expects.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace test_support {

inline uint64_t file_le(const std::string& path, uint64_t at, int bytes)
{
    std::ifstream f(path, std::ios::binary);
    f.seekg(std::streamoff(at));
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint64_t(uint8_t(f.get())) << (8 * i);
    return v;
}

}  // namespace test_support
