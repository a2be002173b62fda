// The archive host over a PlaybackSession: what lumbra-cli and the tests
// use, and what the window can build on (it adds its display).
#pragma once

#include "player/core/playback_session.h"
#include "player/export/archive_host.h"
#include "player/export/archive_route.h"

namespace player {

class SessionArchiveHost : public ArchiveHost {
public:
    // graph: the options the playback graph is rebuilt with; overlay: the
    // playback overlay bits restored afterwards; play_after: whether the
    // player's play command follows (the command line ends instead).
    SessionArchiveHost(PlaybackSession& session, GraphOptions graph, uint8_t overlay, bool play_after)
        : session_(session),
          graph_(std::move(graph)),
          overlay_(overlay),
          play_after_(play_after)
    {
    }

    void stop_playback() override { session_.play().stop(); }
    void release_playback_graph() override;
    HRESULT rebuild_playback_graph() override;
    void close_drive() override { session_.release_all(); }
    void restore_display() override;
    void play() override
    {
        if (play_after_)
            session_.play().play_forward();
    }

private:
    PlaybackSession& session_;
    GraphOptions graph_;
    uint8_t overlay_;
    bool play_after_;
};

// In at the first unit at or after from and Out at the first at or after to,
// as a user sets them with the buttons: seek, play until the position gets
// there (a reader tells its time only for a unit it has delivered), stop,
// mark. A time the recording never reaches is marked where it ends. False
// when a seek fails or a mark is refused.
bool mark_archive_range(PlaybackSession& session, uint32_t from, uint32_t to, ArchiveMarks* marks);

}  // namespace player
