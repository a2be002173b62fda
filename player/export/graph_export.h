// The archive graph route: the AVI written by the decoder, the MPEG-4 V3
// compressor and the multiplexer while the source filter runs its archive
// loop. The window's thread polls the position and the file's size; the run
// ends at the range's end, when the graph reports the end or an abort, when
// neither the position nor the file moves for a while (the data stopped
// before the range's end), or on Cancel. A file ends before split_bytes
// (the next goes to NAME-0.avi, NAME-1.avi, ...); a CD or DVD that fills is
// ejected (a bounded number of tries) and changed.
#pragma once

#include "player/export/archive_workflow.h"

namespace player {

void run_graph_export(const ArchiveRequest& request, const RoutePlan& plan, ArchiveVolume& volume,
                      const ArchiveCallbacks& callbacks, ArchiveResult* result);

// Eject requests before the user is told the disc would not come out.
inline constexpr int kEjectTries = 5;
// Times the user may answer OK to "insert a disc" before the archive ends.
inline constexpr int kDiscChecks = 30;

}  // namespace player
