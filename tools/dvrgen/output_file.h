// A file written at explicit offsets. Only the bytes written take disk space;
// set_size() gives a raw image its full apparent size as a sparse file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
    // The descriptor, for what the calls above do not cover (finding holes).
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// A file name beside `path` that no other writer uses, for writing a file
// whole before it appears under its name.
std::string temp_path_beside(const std::string& path);

// Puts the finished `temp` in place of `path` in one step, so that a reader
// opening `path` meanwhile sees the old file or the new one, never a part.
// Returns 0 or -1 (then `temp` is removed).
int publish_file(const std::string& temp, const std::string& path);

// Writes a file whole: write(temp) fills a temporary file beside `path`,
// which publish_file then puts in its place. A write that fails (returns
// non-zero) leaves nothing behind and its result is returned; a rename
// that fails gives `rename_failed`; 0 when the file is in place.
int write_whole(const std::string& path, int rename_failed, const std::function<int(const std::string& temp)>& write);

}  // namespace dvrgen
