// The direct AVI writer: units prepared by avi_unit.h become chunks of an AVI
// 1.0 file as they come, without re-encoding, with the timing repair of
// avi_timing.h (empty frames for pauses).
//
// Memory stays small whatever the length: chunks go through a 1 MiB buffer,
// index entries through a 4800-byte one that overflows to a scratch file
// (NAME.tmp), copied behind the chunks when the file is finished. Any buffer
// that fills is written out, whatever the audio format.
//
// AVI 1.0 sizes and offsets are 32-bit. A file is ended before it would
// reach split_bytes (2 GiB), preferably at an I-frame, and the stream goes
// on in NAME-0.EXT, NAME-1.EXT, ...: every file is whole and valid on its
// own. All parts are written under temporary names (output_file.h) and get
// their final names only in finish(); a failure or abort() removes them all.
//
// One thread uses a writer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"
#include "player/export/avi_format.h"
#include "player/export/avi_timing.h"
#include "player/export/avi_unit.h"
#include "player/export/output_file.h"

namespace player {

struct AviWriterLimits {
    uint64_t split_bytes = uint64_t(1) << 31;
    size_t chunk_buffer = 0x100000;
    size_t index_buffer = 4800;
};

struct AviFilePart {
    std::string name;
    uint64_t bytes = 0;
};

struct AviWriterStats {
    uint64_t frames = 0;        // video chunks, empty ones included
    uint64_t dummy_frames = 0;  // empty chunks of the timing repair
    uint64_t audio_bytes = 0;
    uint64_t audio_chunks = 0;
};

class AviDirectWriter {
public:
    // log_name: "PENTA" (MZR) or "SOLO" (ZUZ), the timing lines' prefix;
    // log: where the lines go (null: nowhere).
    explicit AviDirectWriter(const char* log_name = "SOLO", platform::Log* log = nullptr);
    ~AviDirectWriter();
    AviDirectWriter(const AviDirectWriter&) = delete;
    AviDirectWriter& operator=(const AviDirectWriter&) = delete;

    // Starts the first file, path. 0 or an errno (failed_file() names it).
    int open(const std::string& path, const AviStreams& streams, const AviWriterLimits& limits = {});
    // One chunk (with the empty frames its timing asks for before it).
    // Audio of a writer without an audio stream is left out. 0 or an errno.
    int write(const PreparedUnit& unit);
    // Completes the last file and gives every file its final name. 0 or an
    // errno; after a failure nothing is left under any final name.
    int finish();
    // Removes every file written so far.
    void abort();

    const std::vector<AviFilePart>& parts() const { return parts_; }
    const AviWriterStats& stats() const { return stats_; }
    // The final name of the file a failure concerns.
    const std::string& failed_file() const { return failed_file_; }
    // The name of part n: path, then NAME-0.EXT, NAME-1.EXT, ...
    static std::string part_name(const std::string& path, size_t n);

private:
    struct Part;

    int start_part();
    int end_part();
    int split_if_needed(const PreparedUnit& unit, uint32_t dummies);
    int put_chunk(uint32_t id, const uint8_t* prefix, size_t prefix_size, const uint8_t* data, size_t size,
                  uint32_t flags);
    int put_index(uint32_t id, uint32_t flags, uint64_t chunk_pos, uint32_t size);
    int flush_chunks();
    int flush_index();
    int patch_part();
    uint64_t file_pos() const;
    uint64_t projected_size(size_t chunk_bytes, uint32_t entries) const;
    int fail(int error);

    const char* log_name_;
    platform::Log* log_;
    std::string path_;
    AviStreams streams_;
    AviWriterLimits limits_;
    std::unique_ptr<AviTiming> timing_;
    std::vector<std::unique_ptr<OutputFile>> files_;
    std::unique_ptr<Part> part_;
    OutputFile index_spill_;
    std::vector<uint8_t> chunks_;  // bytes after what the file holds
    std::vector<uint8_t> index_;   // entries after what the spill holds
    std::vector<AviFilePart> parts_;
    AviWriterStats stats_;
    std::string failed_file_;
};

}  // namespace player
