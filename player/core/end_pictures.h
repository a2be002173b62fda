// What the pause at the end of a recording asks of the windows. The last
// pictures the filter delivered may still wait in their renderers for
// their time when the reader reports the end (going backward at 2x the
// I-frames come half a second apart); a plain pause would hold them
// unshown, and the windows would stand one picture short of the position.
// The playback graph answers for its video renderers; PlayControl asks
// under its state lock.
#pragma once

namespace player {

class EndPictures {
public:
    // Whether any window has a picture still to show.
    virtual bool pictures_waiting() const = 0;
    // With the graph paused: every window shows the picture it holds (or
    // the one still on its way to it).
    virtual void show_waiting_pictures() = 0;

protected:
    ~EndPictures() = default;
};

}  // namespace player
