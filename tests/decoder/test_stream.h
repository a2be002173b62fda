// Small MPEG-4 streams for the decoder's tests, encoded with libavcodec from
// flat grey pictures whose level the tests can check after decoding, and
// wrapped in the 64-byte unit header the source filter's pins deliver.
#pragma once

#include <cstdint>
#include <vector>

struct TestFrame {
    std::vector<uint8_t> es;  // elementary stream of one frame
    bool key = false;
};

// frames pictures of width x height, luma level (16..235) per frame from
// levels (cycled); an I-frame every gop frames.
std::vector<TestFrame> encode_test_stream(int width, int height, int frames, int gop,
                                          const std::vector<uint8_t>& levels);

// A unit: the 64-byte header (tag, seconds, size, size, option, channel,
// kind, time, vsize) followed by es.
std::vector<uint8_t> make_unit(const TestFrame& frame, uint32_t tag, int width, int height, uint8_t channel,
                               uint8_t option, uint32_t seconds);
