// Checking a manifest again: every output is hashed afresh and, when the
// source is at hand, every listed range of it (its header sectors and the
// ranges the run read) is read and hashed again.
#pragma once

#include <string>
#include <vector>

#include "player/evidence/manifest.h"

namespace evidence {

struct Difference {
    std::string kind;      // "output", "range", "header", "source"
    std::string name;      // the file, or "sectors FIRST+COUNT", or the source path
    std::string expected;  // "sha256 ... (N bytes)" or a size
    std::string found;     // the same, or why it could not be read
};

struct VerifyReport {
    std::string manifest;  // its path
    size_t outputs_checked = 0;
    size_t ranges_checked = 0;  // header sectors included
    bool source_checked = false;
    std::vector<Difference> differences;
    bool ok() const { return differences.empty(); }
};

// False (with *error) when the manifest itself cannot be read or parsed;
// otherwise true, the differences in *report. source: the path to read the
// source from ("" : do not check the source).
bool verify_manifest(const std::string& manifest_path, const std::string& source, VerifyReport* report,
                     std::string* error);

// The report as one JSON object: {"manifest", "ok", "outputs_checked",
// "ranges_checked", "source_checked", "differences": [...]}.
std::string verify_json(const VerifyReport& report);

}  // namespace evidence
