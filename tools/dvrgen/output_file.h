// A file written at explicit offsets. Only the bytes written take disk space;
// set_size() gives a raw image its full apparent size as a sparse file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dvrgen {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates or truncates the file for reading and writing; 0 or -1.
    int create(const std::string& path);
    // Opens an existing file for reading only; 0 or -1.
    int open_read(const std::string& path);
    // 0, or -1 on any short or failed write.
    int write_at(uint64_t offset, const void* data, size_t size);
    int read_at(uint64_t offset, void* data, size_t size);
    int set_size(uint64_t size);
    int close();

private:
    int fd_ = -1;
};

} // namespace dvrgen
