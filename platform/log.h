// Module log files. Each module (the filter module, the player) owns one Log
// with its file name and level; a line is written when the module's level is
// at least the line's level. Lines are "%d || %s\n" (tag, formatted text),
// flushed at once so a crash leaves the log complete.
//
// The folder is $LUMBRA_LOG_DIR, else $XDG_STATE_HOME/DVR_Skivra, else
// ~/.local/state/DVR_Skivra; it is created when missing. The file is created
// (truncated) when the log is first written to. When it cannot be opened,
// nothing is written and callers carry on. Lines at a debug level also go to
// stderr when LUMBRA_DEBUG is set. Thread-safe.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace platform {

class Log {
public:
    Log(std::string file_name, int level);
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void log(int tag, int level, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void vlog(int tag, int level, const char* format, va_list args);

    int level() const { return level_; }
    void set_level(int level) { level_ = level; }
    // Full path of the file (folder resolved at first use).
    std::string path() const;
    // Closes the file; the next line re-creates it (tests use this after
    // changing LUMBRA_LOG_DIR).
    void reopen();

private:
    std::string file_name_;
    int level_;
    mutable std::mutex mutex_;
    FILE* file_ = nullptr;  // guarded by mutex_
    bool tried_ = false;    // guarded by mutex_: open attempted
};

// The folder both modules write their logs into (created when missing).
std::string log_directory();

}  // namespace platform
