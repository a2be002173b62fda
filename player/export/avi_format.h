// The AVI 1.0 layout the direct writer produces: RIFF "AVI " with the header
// list, a "movi" list of chunks and an "idx1" index. This file knows the
// bytes of the header list and of index entries; avi_direct_writer.h decides
// what goes where.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace player {

// How the audio bytes of the archive stream are coded. GetOneFrame hands out
// audio already through the audio pin's decoder, so this is the decoder's
// output, not the recorder's coding.
struct AviAudioFormat {
    uint16_t format_tag = 0;  // 1 PCM, 6 A-law, 7 mu-law, 80 MPEG layer II
    uint16_t channels = 0;
    uint32_t sample_rate = 0;
    uint16_t bits = 0;  // per sample and channel
};

// What GetOneFrame's audio units carry for a reader's audio type (0 none, 2
// stereo IMA, 6 A-law, 7 mu-law, 17, 20, 68): 8 kHz, A-law and mu-law passed
// through as bytes, everything else decoded to 16-bit PCM. format_tag 0 for
// an unknown type: such audio is left out.
AviAudioFormat archive_audio_format(uint8_t audio_type);

// Bytes per second and block alignment of a format (tag 80 has its own).
uint32_t avi_audio_bytes_per_second(const AviAudioFormat& a);
uint16_t avi_audio_block_align(const AviAudioFormat& a);

struct AviStreams {
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t fps = 0;  // never 0
    bool has_audio = false;
    AviAudioFormat audio;
};

// Where the final patch writes, as byte offsets from the file's start.
struct AviHeaderFields {
    size_t total_frames = 0;  // avih total frames
    size_t video_length = 0;  // video strh length
    size_t audio_length = 0;  // audio strh length (0: no audio stream)
    size_t movi_size = 0;     // the movi list's size field
    size_t movi_type = 0;     // the "movi" type field: index offsets count from here
};

// Appends "RIFF" (size 0 until patched), the header list and the head of the
// movi list to out, and reports the positions of the fields to patch.
void append_avi_header(const AviStreams& s, std::vector<uint8_t>* out, AviHeaderFields* fields);

inline constexpr size_t kAviChunkHeader = 8;
inline constexpr size_t kAviIndexEntry = 16;
inline constexpr uint32_t kAviKeyFrame = 0x10;

// Chunk ids: "00dc" video, "01wb" audio with video, "00wb" in an audio-only file.
uint32_t avi_chunk_id(bool video, bool has_video);

// A 16-byte idx1 entry: id, flags, offset from the movi type field, size.
void put_avi_index_entry(uint8_t* out, uint32_t id, uint32_t flags, uint32_t offset, uint32_t size);

// What an AVI file holds, read from its header and idx1 index (any AVI 1.0
// writer's): frames of stream 0 and bytes of stream 1. False when the file
// has no readable header or index.
struct AviSummary {
    uint64_t video_frames = 0;
    uint64_t audio_bytes = 0;
    uint32_t fps = 0;
};
bool summarize_avi(const std::string& path, AviSummary* out);

}  // namespace player
