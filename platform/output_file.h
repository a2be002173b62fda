// A file that is written whole or not at all, for every file the system
// writes (snapshots, sound, archives, disk images, log dumps, exports,
// settings). It is written under a temporary name in the target folder
// ("NAME.part"); every write, the flush to the disk and the close are
// checked, and only commit() gives it its final name. discard() (and the
// destructor of a file not committed) removes it, so a failed or cancelled
// write leaves nothing under the final name.
//
// A target that names a folder is refused (EISDIR) before anything is
// created, so no temporary file appears beside it; one that names a device
// or a pipe likewise (EINVAL), as the rename would replace it.
//
// The fault hook lets tests fail any step with an errno (a full disk after
// so many bytes, a failing close) without a small file system.
//
// One thread uses a file; the hook may be set from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

enum class FileStep { kCreate, kWrite, kClose, kRename };

// Returns 0 to let the step happen, or the errno to fail it with. offset and
// bytes: where a write goes and how much it writes.
using FileFaultHook = std::function<int(FileStep step, const std::string& path, uint64_t offset, size_t bytes)>;

// Installs hook (empty: none) and returns the previous one.
FileFaultHook set_file_fault_hook(FileFaultHook hook);

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates path + suffix for writing (replacing a leftover of an earlier
    // run). 0 or an errno. suffix ".part" for files that commit() renames,
    // anything else for scratch files that are only ever discarded.
    int create(const std::string& path, const char* suffix = ".part");
    // Appends; 0 or an errno (a short write of a full disk is ENOSPC).
    int write(const void* data, size_t size);
    // Appends the pieces in one call (a chunk's header and body without
    // copying them together); 0 or an errno.
    struct Piece {
        const void* data;
        size_t size;
    };
    int write_pieces(const Piece* pieces, size_t count);
    // Writes at an offset below size(); 0 or an errno.
    int write_at(uint64_t offset, const void* data, size_t size);
    // Reads back what was written (scratch files); 0 or an errno.
    int read_at(uint64_t offset, void* data, size_t size) const;
    // Flushes to the disk and closes, both checked; the file keeps its
    // temporary name. 0 or an errno.
    int close();
    // Closes (checked) when still open and renames to the final name; 0 or
    // an errno. On a failure the temporary file is removed.
    int commit();
    // Closes and removes the temporary file; nothing when there is none.
    void discard();

    bool is_open() const { return fd_ >= 0; }
    uint64_t size() const { return size_; }
    const std::string& path() const { return path_; }
    const std::string& temp_path() const { return temp_; }

private:
    int fault(FileStep step, uint64_t offset, size_t bytes) const;

    int fd_ = -1;
    uint64_t size_ = 0;
    std::string path_;
    std::string temp_;
};

// "No space left on device" for ENOSPC: the system's words for an errno.
std::string system_reason(int error);

// "cannot write PATH: No space left on device", with a hint on how to get
// access after "Permission denied".
std::string write_error_text(const std::string& path, int error);

// Whether path could be written now: its temporary file is made and removed
// again. 0 or an errno, so that a command refuses a target it cannot write
// before the work of making its content.
int probe_output(const std::string& path);

// Writes content to path whole (through OutputFile); 0 or an errno.
int write_whole_file(const std::string& path, const void* data, size_t size);

}  // namespace platform
