// The frame list beside a lossless export ("OUT.mkv.csv"): one row per video
// frame with the channel (0-15, as lumbra-cli numbers them), the frame's number in its track, its presentation
// time in the file, the recording time as UTC text, I or P, the bytes of the
// packet and the source sector its record starts at. Written whole or not
// at all, like every output.
#pragma once

#include <cstdint>
#include <string>

#include "platform/output_file.h"

namespace player {

struct CsvFrame {
    uint32_t channel = 0;
    uint64_t frame = 0;       // 0 = the track's first
    int64_t pts_us = 0;       // in the file
    int64_t recorded_us = 0;  // device time
    bool key = false;
    uint64_t bytes = 0;
    uint64_t source_offset = UINT64_MAX;  // unknown: the column stays empty
};

class FrameCsv {
public:
    static std::string path_for(const std::string& output) { return output + ".csv"; }
    // 0 or an errno.
    int create(const std::string& output);
    int add(const CsvFrame& f);
    int commit();
    void discard() { file_.discard(); }
    const std::string& path() const { return file_.path(); }

private:
    int flush();

    platform::OutputFile file_;
    std::string pending_;
};

// "2026-12-12T10:00:00.040Z" for microseconds of device time.
std::string utc_ms_text(int64_t us);

}  // namespace player
