// What the archive workflow needs of the player around it: stopping and
// resuming playback, giving the source filter up for the archive graph and
// taking it back. The window implements it over its dialog; lumbra-cli and
// tests use SessionArchiveHost (session_archive_host.h).
//
// Called on the thread that runs the archive.
#pragma once

#include "lumbra/com.h"

namespace player {

class ArchiveHost {
public:
    virtual ~ArchiveHost() = default;
    // Playback stops before the archive starts.
    virtual void stop_playback() = 0;
    // The archive graph takes the source filter: the playback graph lets go
    // of it (a filter is in one graph at a time).
    virtual void release_playback_graph() = 0;
    // After the archive: the playback graph again, with the display as it
    // was. A failure makes the workflow show "LumbraDlg build playback graph
    // after archiving Error\n" and call close_drive().
    virtual HRESULT rebuild_playback_graph() = 0;
    virtual void close_drive() = 0;
    // The display mode and the playback overlay bits (SetOverlay) again.
    virtual void restore_display() = 0;
    // The player's play command.
    virtual void play() = 0;
};

}  // namespace player
