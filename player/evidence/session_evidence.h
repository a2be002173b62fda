// The window's side of the evidence: it plays a recording for as long as
// the user likes before saving a snapshot of it, so the reads that made a
// picture are not one run's. The window records every read from the moment
// it opens a recording; a manifest for a file it saves lists all of them
// (what it read to index, seek and play, a superset of what the picture
// needed), hashed as the command line's manifests are.
//
// The window thread calls these; the reads are recorded from every thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/evidence/read_record.h"

namespace evidence {

class SessionEvidence {
public:
    // A recording is being opened: from now on its reads are recorded, and
    // those of a recording opened before are forgotten. source: the file or
    // device the readers read; type: its drive type.
    void opened(const std::string& source, uint8_t type);
    void closed();
    bool recording() const { return reads_ != nullptr; }
    // The sectors read since the open (none when nothing is open).
    std::vector<SectorRange> ranges() const;

    // OUT.manifest.json beside output, a file the window wrote whole from
    // the recording (product: four ASCII bytes, 0 unknown). False with
    // *error saying what failed; *manifest: where it went.
    bool write_manifest(const std::string& output, uint32_t product, std::vector<uint32_t> channels, uint32_t from,
                        uint32_t to, std::string* manifest, std::string* error);

private:
    std::unique_ptr<ReadRecording> reads_;
    std::string source_;
    uint8_t type_ = 0;
};

}  // namespace evidence
