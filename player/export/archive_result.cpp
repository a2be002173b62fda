/*
 * Gives each ArchiveStatus the short name the command line's JSON reports.
 */
#include "player/export/archive_result.h"

namespace player {

const char* archive_status_name(ArchiveStatus s)
{
    switch (s) {
    case ArchiveStatus::kOk:
        return "ok";
    case ArchiveStatus::kCancelled:
        return "cancelled";
    case ArchiveStatus::kBadRange:
        return "bad range";
    case ArchiveStatus::kNoMemory:
        return "no memory";
    case ArchiveStatus::kNoArchiveInfo:
        return "no archive info";
    case ArchiveStatus::kCannotCreate:
        return "cannot create";
    case ArchiveStatus::kWriteFailed:
        return "write failed";
    case ArchiveStatus::kDiskFull:
        return "disk full";
    case ArchiveStatus::kReadFailed:
        return "read failed";
    case ArchiveStatus::kGraphFailed:
        return "graph failed";
    case ArchiveStatus::kNoDisc:
        return "no disc";
    }
    // A value outside the enumerators, such as one cast from a bad integer, falls out of the
    // switch and is named "failed".
    return "failed";
}

}  // namespace player
