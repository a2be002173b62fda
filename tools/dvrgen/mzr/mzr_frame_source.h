// Where the MZR writer gets its video and audio elementary streams from.
//
// The writer asks for channel c's frames strictly in order of frame number
// (an encoder keeps state between the frames of a channel) and for audio
// units in order; one source serves one recording, on one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tools/dvrgen/audio_track.h"
#include "tools/dvrgen/mzr/mzr_recording.h"

namespace dvrgen::mzr {

class FrameSource {
public:
    virtual ~FrameSource() = default;

    // Encoded MPEG-4 visual frame `number` of `channel`, showing the time
    // (time, micros). An I-frame (key) must begin with the video-object and
    // video-object-layer headers, as the recorders write them. Returns 0 or a
    // negative error.
    virtual int video(uint8_t channel, uint32_t number, uint32_t time, uint32_t micros, bool key,
                      std::vector<uint8_t>* out) = 0;

    // Audio unit `number` of `channel`, recorded from (time, micros) on: the
    // elementary stream bytes after the PES header, `bytes` long (4128 for
    // ADPCM, 2048 for PCM).
    virtual int audio(uint8_t channel, uint32_t number, uint32_t time, uint32_t micros, Audio kind, uint8_t pcm_type,
                      size_t bytes, std::vector<uint8_t>* out) = 0;
};

// A source of fixed-size frames that decoders will not show but the layout
// readers accept: I-frames carry real VO and VOL headers (with the picture
// size) and a VOP start code, the rest is filler without start codes. Audio is
// a quiet ADPCM block or G.711 silence. Quick enough for every fixture.
std::unique_ptr<FrameSource> make_stub_source(int width, int height, int fps, size_t i_bytes = 6000,
                                              size_t p_bytes = 1500);

// Real MPEG-4 video of the shared synthetic picture (tools/dvrgen/picture.h:
// the channel shown 1-16, its channel block of luma 40 + 12 * channel, the
// recording time, a marker stepping every 40 ms), one encoder per channel at
// quantiser `quantiser`; I-frames keep only the VO and VOL headers in front of
// the picture. Audio is the shared test signal of the audio channel
// (tools/dvrgen/audio_track.h: a 200 ms beep of 500 + 100 * channel Hz at the
// start of every second), as G.711 for PCM types 6 and 7, as type 68 with the
// shared 300-3300 Hz sweep as its second sound channel, and as stereo IMA
// blocks (test signal in channel A, the sweep in B) for ADPCM. Encoding costs about a millisecond a frame at 352 x 288.
// `signal` chooses the sound (tools/dvrgen/audio_track.h).
std::unique_ptr<FrameSource> make_encoded_source(int width, int height, int quantiser = 6,
                                                 Signal signal = Signal::beep);

// VO and VOL headers of a simple-profile stream of that size, byte aligned.
std::vector<uint8_t> vol_header(int width, int height, int fps);

}  // namespace dvrgen::mzr
