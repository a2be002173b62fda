// The direct AVI route of the archive: the units of one channel pulled from
// the source filter with GetOneFrame, each copied into the AVI as recorded.
// The loop ends when GetOneFrame has nothing more (not when the position
// reaches the range's end, which a recording that stops earlier never does)
// or when the user cancels.
//
// Runs on the caller's thread (the player's archive thread, the command
// line's main thread); GetOneFrame is the filter's archive pull path, so
// nothing else may read the filter's units meanwhile.
#pragma once

#include <cstdint>
#include <string>

#include "lumbra/hv_source_filter.h"
#include "platform/log.h"
#include "player/export/archive_result.h"

namespace player {

struct DirectExportRequest {
    IHVSourceFilter* source = nullptr;
    uint8_t channel = 0;
    UnitFamily family = UnitFamily::kZuz;
    uint16_t width = 0;  // the channel's picture, as its decoder reports it
    uint16_t height = 0;
    uint32_t begin = 0;  // the marked range, for the progress
    uint32_t end = 0;
    std::string path;
    AviWriterLimits limits;
    platform::Log* log = nullptr;  // the player's HDD.log; null: none
};

// The largest unit GetOneFrame may write: it is told no size, and a ZUZ
// frame may fill a whole block. Pages never written cost no memory.
inline constexpr size_t kUnitBufferSize = (64u << 20) + (1u << 20);

// Writes the AVI (and its sequels) and fills result. Failures show the
// Part's message boxes (caption "Error") and leave no file behind.
void run_direct_export(const DirectExportRequest& request, const ArchiveCallbacks& callbacks, ArchiveResult* result);

// The frame rate of a run of video unit times (ms, in order): frames per
// second over the first second or more that they span, 0 when they span
// less than 500 ms.
uint32_t measure_fps(const int64_t* times_ms, size_t count);

}  // namespace player
