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

Log::Log(std::string file_name, int level) : file_name_(std::move(file_name)), level_(level) {}

Log::~Log()
{
    if (file_)
        std::fclose(file_);
}

std::string Log::path() const
{
    return (std::filesystem::path(log_directory()) / file_name_).string();
}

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
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0)
        return;
    std::vector<char> text(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);

    std::lock_guard lock(mutex_);
    if (!tried_) {
        // Created (truncated) by the first line of a run, like the module's
        // log at start-up.
        tried_ = true;
        file_ = std::fopen(path().c_str(), "w");
    }
    if (!file_)
        return;
    std::fprintf(file_, "%d || %s\n", tag, text.data());
    std::fflush(file_);
}

}  // namespace platform
