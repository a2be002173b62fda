// The manifest written beside every output (OUT.manifest.json, OUT being the
// output's whole name: "clip.mkv.manifest.json"): what was
// run, on which source, what of the source was read, and what was written,
// with SHA-256 hashes that `lumbra-cli verify` checks again later.
//
// Sectors are 512-byte units of the source counted from its start (for an
// archive file too). A range's hash covers its sectors as far as the source
// holds them; `bytes` says how many that were.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace evidence {

struct HashedRange {
    uint64_t first_sector = 0;
    uint64_t sector_count = 0;
    uint64_t bytes = 0;
    std::string sha256;
};

struct OutputEntry {
    std::string name;  // relative to the manifest's folder when it lies there
    uint64_t size = 0;
    std::string sha256;
};

struct ManifestSource {
    std::string path;  // absolute
    uint64_t size = 0;
    std::string family;   // "ZUZ", "MZR"
    uint32_t type = 0;    // drive type: 8, 9, 16, 17
    std::string product;  // the recorder's product tag, when known
    std::vector<HashedRange> header;
};

struct Manifest {
    std::string program;  // "lumbra-cli", "lumbra"
    std::string version;
    std::vector<std::string> command;
    std::string run_utc;  // "2026-12-12T10:00:00Z"
    ManifestSource source;
    std::vector<uint32_t> channels;
    bool has_range = false;
    uint32_t from = 0, to = 0;        // device seconds
    std::vector<HashedRange> ranges;  // every source range read to make the outputs
    std::vector<OutputEntry> outputs;
};

// Device seconds (or seconds since 1970) as "YYYY-MM-DDTHH:MM:SS Z" text.
std::string utc_text(int64_t seconds);

// The manifest as JSON text, keys in the order above.
std::string manifest_json(const Manifest& m);
// Reads what manifest_json wrote. False with *error saying what is missing
// or malformed.
bool parse_manifest(const std::string& text, Manifest* out, std::string* error);

// OUT.manifest.json for an output OUT: the whole name is kept, so that
// clip.avi and clip.mkv in one folder keep a manifest each.
std::string manifest_path_for(const std::string& output);

}  // namespace evidence
