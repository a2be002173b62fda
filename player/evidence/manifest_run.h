// One run that writes outputs from a source, seen from the evidence side:
// it records the source's sectors the run reads (from construction until
// finish) and, once the outputs are whole, writes OUT.manifest.json beside
// them: written last, under a temporary name, renamed when whole.
//
// The command line's archive, export, snapshot and logdump and the
// window's export and snapshot use it the same way:
//   ManifestRun run("lumbra-cli", argv);   // before the source is opened
//   ... the run reads and writes ...
//   run.set_source(...); run.set_scope(...); run.add_output(file) ...
//   run.finish(&manifest, &error);          // after the outputs are whole
//
// Reads of every reader in the process are recorded while it lives, so one
// run at a time records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/evidence/manifest.h"
#include "player/evidence/read_record.h"

namespace evidence {

class ManifestRun {
public:
    ManifestRun(std::string program, std::vector<std::string> command);
    ~ManifestRun();
    ManifestRun(const ManifestRun&) = delete;
    ManifestRun& operator=(const ManifestRun&) = delete;

    // type: the drive type (8, 9, 16, 17); product: four ASCII bytes, first
    // in the low byte (0: unknown).
    void set_source(const std::string& path, uint8_t type, uint32_t product);
    void set_scope(std::vector<uint32_t> channels, bool has_range, uint32_t from, uint32_t to);
    // An output file, whole under its final name.
    void add_output(const std::string& path);
    // The ranges were recorded elsewhere (the window records a whole
    // session): this run stops recording and lists these.
    void use_ranges(std::vector<SectorRange> ranges);

    // Stops recording, hashes the source's header, the ranges read and the
    // outputs, and writes the manifest beside the first output. 0, or an
    // errno with *error saying what failed for a person.
    int finish(std::string* manifest_path, std::string* error);

    // The ranges recorded so far.
    std::vector<SectorRange> ranges_read() const;

private:
    Manifest m_;
    std::string source_path_;
    uint8_t source_type_ = 0;
    std::vector<std::string> outputs_;
    std::unique_ptr<ReadRecording> recording_;
    std::vector<SectorRange> ranges_;  // taken when recording stops
};

// The sectors that identify a source of a drive type: the ZUZ header (sectors
// 0-1), the header copy at the end of a ZUZ archive, the MZR block-index
// signature and device header, the MZR image header. size in bytes.
std::vector<SectorRange> header_sectors(uint8_t type, uint64_t size);

// "KTRA" from the product field; "" for 0.
std::string product_text(uint32_t product);

}  // namespace evidence
