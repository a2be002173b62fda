// Readers for the fuzz targets that start no threads: every task a reader
// would hand to a worker (a block reload, the MZR preload) runs at once on
// the caller's thread, through the path the readers take when the system
// refuses a thread. One input then always runs the same way, so that a
// finding replays, and an input costs no thread starts: a reader starts one
// per posted reload, over a dozen per input, and each costs the sanitizer
// runtime bookkeeping it never gives back (about 200 bytes a thread, which
// over an hour of inputs came to hundreds of megabytes).
#pragma once

#include <filesystem>
#include <functional>
#include <system_error>

#include "drive/lvt_log.h"
#include "platform/sync.h"

namespace fuzzing {

template <class Reader>
class InlineWorkers : public Reader {
public:
    using Reader::Reader;

protected:
    bool start_worker(platform::Thread&, std::function<uint32_t()>) override { return false; }
};

// The log holds the lines of the current input only: closed and removed
// before each input, it is created anew by the input's first line, so it
// neither fills the disk over a long run nor hides the lines of a crashing
// input. Removed, not truncated: ext4 writes a file truncated to nothing
// back to the disk when it is closed, and that wait was half of each
// input's time; a removed file's lines are dropped without being written.
inline void restart_log()
{
    platform::Log& log = lvt_log();
    log.reopen();
    std::error_code ec;
    std::filesystem::remove(log.path(), ec);
}

}  // namespace fuzzing
