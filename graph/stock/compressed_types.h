// The media types the AVI multiplexer takes and the compressor makes: which
// compressed video subtypes go into an AVI file as they are, and the wave
// formats of the source filter's audio pin.
#pragma once

#include <cstdint>

#include "graph/media_type.h"
#include "graph/stock/avi_file.h"
#include "graph/stock/avi_mux_core.h"
#include "graph/stock/sound_device.h"

constexpr uint32_t fourcc(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

inline constexpr GUID MEDIASUBTYPE_DIV3 = fourcc_guid(fourcc('D', 'I', 'V', '3'));

// A compressed video type the multiplexer copies into the file: its codec,
// picture size and (when the type says) frame duration. False for anything
// else (uncompressed pictures, the recorders' own units, a short format).
bool read_compressed_video(const AM_MEDIA_TYPE& type, AviMuxCore::Video* video);

// The audio pin's wave formats: 16-bit PCM, A-law or mu-law, one or two
// channels. False for anything else.
bool read_wave_audio(const AM_MEDIA_TYPE& type, AudioFormat* audio);

// Picture size and orientation of an RGB32 video-info type; false when it is
// not one. top_down: the first row in memory is the top row.
bool read_rgb32_video(const AM_MEDIA_TYPE& type, int* width, int* height, bool* top_down, REFERENCE_TIME* frame_time);

// The MPEG-4 V3 output type for pictures of width x height.
bool make_div3_type(int width, int height, REFERENCE_TIME frame_time, CMediaType* type);
