// Runs a recording's schedules through a frame source and yields its media
// records in record order (mzr_recording.h): their descriptions, and their
// elementary streams spooled to a temporary file so that long recordings do
// not have to sit in memory while the layout is planned.
#pragma once

#include <cstdio>
#include <vector>

#include "tools/dvrgen/mzr/mzr_frame_source.h"
#include "tools/dvrgen/mzr/mzr_recording.h"

namespace dvrgen::mzr {

class Spool {
public:
    Spool();
    ~Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    bool ok() const { return file_ != nullptr; }
    int append(const std::vector<uint8_t>& bytes);
    // Reading starts over from the first record.
    int rewind();
    int next(size_t bytes, std::vector<uint8_t>* out);

private:
    std::FILE* file_ = nullptr;
};

// Fills media (segment, block, index and offset left zero) and the spool.
// Returns 0, or a negative error when the recording is not valid or the
// source fails.
int generate_media(const Recording& rec, FrameSource& source, std::vector<MediaInfo>* media, Spool* spool);

// 0 when the recording can be written, else a negative error with a message.
int check_recording(const Recording& rec, const char** why);

}  // namespace dvrgen::mzr
