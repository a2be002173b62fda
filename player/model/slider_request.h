// What the seek slider's requests do. A click in the channel beside the
// thumb (page left or right) seeks to the position under the mouse; letting
// go of the thumb (thumb position) and dragging it (thumb track) seek to
// where it is; the arrow keys' line steps move the thumb and nothing else.
//
// The position under the mouse is taken from the slider's channel: a skin
// without a slider section leaves the channel without width, and then a
// click seeks nowhere. A click beyond either end of the channel seeks to
// that end.
#pragma once

namespace player::model {

enum SliderRequest : int {
    kSliderLineLeft = 0,
    kSliderLineRight = 1,
    kSliderPageLeft = 2,
    kSliderPageRight = 3,
    kSliderThumbPosition = 4,
    kSliderThumbTrack = 5,
};

bool slider_request_seeks(int request);

// The slider position 0..1000 under x (pixels, the slider's own
// coordinates) in a channel starting at channel_left, channel_width pixels
// wide; -1 when the channel has no width.
int page_click_position(int x, int channel_left, int channel_width);

}  // namespace player::model
