// What the window may do while an open is under way. The open (and within
// it the long indexing pass, TrackInit) runs off the window thread while the
// window keeps taking clicks and keys; a command that would release or use
// the source filter under the open's worker must not run then. Closing the
// media or the window is queued and runs once the open has ended; every
// other command that reaches the media is refused (the window says so);
// commands of the window alone run. An export holds the media the same
// way while its worker runs (its own progress dialog offers Cancel).
//
// Window thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace player::model {

enum class Admission { kRun, kQueued, kRefused };

class CommandGate {
public:
    void begin_open() { opening_ = true; }
    // The open has ended: the queued commands in the order they came, each
    // once.
    std::vector<uint32_t> end_open();
    bool opening() const { return opening_; }
    void begin_export() { exporting_ = true; }
    std::vector<uint32_t> end_export();
    bool exporting() const { return exporting_; }
    // An open or an export holds the media.
    bool busy() const { return opening_ || exporting_; }

    Admission admit(uint32_t command);

private:
    bool opening_ = false;
    bool exporting_ = false;
    std::vector<uint32_t> queued_;
};

// A command that releases the media or the window (Close, Exit, the close
// button).
bool releases_media(uint32_t command);
// A command of the window alone (minimise, the menu, About, Contact).
bool window_only(uint32_t command);

}  // namespace player::model
