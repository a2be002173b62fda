#include "platform/log.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace platform {

std::string log_directory()
{
    std::filesystem::path dir;
    if (const char* over = std::getenv("LUMBRA_LOG_DIR"); over && *over) {
        dir = over;
    } else {
        std::filesystem::path state;
        if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg)
            state = xdg;
        else if (const char* home = std::getenv("HOME"); home && *home)
            state = std::filesystem::path(home) / ".local" / "state";
        else
            state = "/tmp";
        dir = state / "DVR_Skivra";
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir.string();
}

Log::Log(std::string file_name, int level)
    : file_name_(std::move(file_name)),
      level_(level)
{
}

Log::~Log()
{
    if (file_)
        std::fclose(file_);
}

std::string Log::path() const { return (std::filesystem::path(log_directory()) / file_name_).string(); }

void Log::reopen()
{
    std::lock_guard lock(mutex_);
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    tried_ = false;
}

void Log::log(int tag, int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vlog(tag, level, format, args);
    va_end(args);
}

void Log::vlog(int tag, int level, const char* format, va_list args)
{
    if (!format || level > level_)
        return;
    // The whole line is formatted once into one buffer and written with one
    // call: an index build writes a line per block, so the line's cost is
    // the reader's.
    char small[512];
    const int head = std::snprintf(small, sizeof small, "%d || ", tag);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small + head, sizeof small - static_cast<size_t>(head), format, copy);
    va_end(copy);
    if (n < 0)
        return;
    const size_t len = static_cast<size_t>(head) + static_cast<size_t>(n) + 1;  // with the newline
    std::vector<char> large;
    char* line = small;
    if (len >= sizeof small) {
        large.resize(len + 1);
        line = large.data();
        std::snprintf(line, large.size(), "%d || ", tag);
        std::vsnprintf(line + head, large.size() - static_cast<size_t>(head), format, args);
    }
    line[len - 1] = '\n';

    std::lock_guard lock(mutex_);
    if (!tried_) {
        // Created (truncated) by the first line of a run, like the module's
        // log at start-up.
        tried_ = true;
        file_ = std::fopen(path().c_str(), "w");
    }
    if (!file_)
        return;
    std::fwrite(line, 1, len, file_);
    std::fflush(file_);
}

}  // namespace platform
