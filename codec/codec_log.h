// How the codecs report what they do: the owner (the audio pin) passes a
// function that writes a line to its module log. The codecs depend on no
// logging facility of their own.
#pragma once

namespace codec {

struct CodecLog {
    void (*write)(void* context, int level, const char* line) = nullptr;
    void* context = nullptr;
};

// printf-style line to the log, when one is set.
void log_line(const CodecLog& log, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace codec
