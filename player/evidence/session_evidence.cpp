/*
 * Keeps one read recording alive across a window session and, when a file is saved, hands its
 * ranges to a ManifestRun.
 */
#include "player/evidence/session_evidence.h"

#include "player/evidence/manifest_run.h"

namespace evidence {

void SessionEvidence::opened(const std::string& source, uint8_t type)
{
    // A ReadRecording restores on destruction the trace it found, so if the new one were made
    // first, destroying the old would put its predecessor back over the new one.
    reads_.reset();  // the trace it installed goes before the new one comes
    reads_ = std::make_unique<ReadRecording>();
    source_ = source;
    type_ = type;
}

void SessionEvidence::closed() { reads_.reset(); }

std::vector<SectorRange> SessionEvidence::ranges() const
{
    return reads_ ? reads_->record().ranges() : std::vector<SectorRange>{};
}

bool SessionEvidence::write_manifest(const std::string& output, uint32_t product, std::vector<uint32_t> channels,
                                     uint32_t from, uint32_t to, std::string* manifest, std::string* error)
{
    if (!reads_) {
        if (error)
            *error = "no recording is open";
        return false;
    }
    ManifestRun run("lumbra", {"lumbra", "snapshot", output});
    // The session's ranges so far; use_ranges also drops the run's own recording, which its
    // constructor installed, putting the session's trace back.
    run.use_ranges(reads_->record().ranges());
    run.set_source(source_, type_, product);
    // A snapshot always has a time range.
    run.set_scope(std::move(channels), true, from, to);
    run.add_output(output);
    return run.finish(manifest, error) == 0;
}

}  // namespace evidence
