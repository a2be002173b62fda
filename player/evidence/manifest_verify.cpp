/*
 * Checks a manifest again: parses it, rehashes each output it lists and, when a source path is
 * given, reopens that source and compares its size, header ranges and read ranges. Every mismatch
 * or unreadable item becomes a Difference instead of an early return, so one pass lists all that
 * changed. verify_json prints the report as one line of JSON.
 */
#include "player/evidence/manifest_verify.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <nlohmann/json.hpp>

#include "player/evidence/file_hash.h"
#include "player/evidence/source_bytes.h"
#include "platform/output_file.h"

namespace evidence {

namespace {

std::string hash_text(const std::string& sha256, uint64_t bytes)
{
    // e.g. "sha256 <hex> (1024 bytes)"; expected and found share this form, so they can be
    // compared by eye.
    return "sha256 " + sha256 + " (" + std::to_string(bytes) + " bytes)";
}

std::string sectors_text(const HashedRange& r)
{
    // e.g. "sectors 18+2": the first sector, then the count.
    return "sectors " + std::to_string(r.first_sector) + "+" + std::to_string(r.sector_count);
}

void check_outputs(const Manifest& m, const std::filesystem::path& folder, VerifyReport* report)
{
    for (const OutputEntry& o : m.outputs) {
        const std::filesystem::path name(o.name);
        // Relative names are resolved against the manifest's folder, so a folder moved whole still
        // verifies; absolute names are used as they stand.
        const std::filesystem::path p = name.is_absolute() ? name : folder / name;
        uint64_t size = 0;
        const std::string sha = sha256_of_file(p.string(), &size);
        // Counted whether or not the file could be read.
        ++report->outputs_checked;
        if (sha.empty())
            report->differences.push_back({"output", o.name, hash_text(o.sha256, o.size), "missing or unreadable"});
        else if (sha != o.sha256 || size != o.size)
            report->differences.push_back({"output", o.name, hash_text(o.sha256, o.size), hash_text(sha, size)});
    }
}

void check_ranges(SourceBytes& src, const char* kind, const std::vector<HashedRange>& ranges, VerifyReport* report)
{
    for (const HashedRange& r : ranges) {
        ++report->ranges_checked;
        std::string sha;
        uint64_t got = 0;
        // 512 is the sector size; a range whose byte offset or length would overflow is reported
        // as unreadable with EINVAL instead of being read.
        const bool fits = r.first_sector <= UINT64_MAX / 512 && r.sector_count <= UINT64_MAX / 512;
        const int e = fits ? hash_range(src, r.first_sector * 512, r.sector_count * 512, &sha, &got) : EINVAL;
        if (e)
            report->differences.push_back(
                {kind, sectors_text(r), hash_text(r.sha256, r.bytes), "unreadable: " + platform::system_reason(e)});
        else if (sha != r.sha256 || got != r.bytes)
            report->differences.push_back({kind, sectors_text(r), hash_text(r.sha256, r.bytes), hash_text(sha, got)});
    }
}

}  // namespace

bool verify_manifest(const std::string& manifest_path, const std::string& source, VerifyReport* report,
                     std::string* error)
{
    std::string ignored;
    std::string& why = error ? *error : ignored;
    // A null report fails without setting *error.
    if (!report)
        return false;
    std::ifstream in(manifest_path, std::ios::binary);
    if (!in) {
        why = "cannot read " + manifest_path;
        return false;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Manifest m;
    std::string parse_error;
    if (!parse_manifest(text, &m, &parse_error)) {
        why = manifest_path + " is not a manifest: " + parse_error;
        return false;
    }
    *report = VerifyReport{};
    report->manifest = manifest_path;
    // Outputs are checked even when no source is given.
    check_outputs(m, std::filesystem::absolute(manifest_path).parent_path(), report);
    if (source.empty())
        return true;
    std::unique_ptr<SourceBytes> src;
    if (int e = SourceBytes::open(source, &src)) {
        // A source that cannot be opened is a difference, not a failure; source_checked stays
        // false and no ranges are counted.
        report->differences.push_back({"source", source, "readable", platform::system_reason(e)});
        return true;
    }
    report->source_checked = true;
    // A size change is recorded, and the ranges are still checked.
    if (src->size() != m.source.size)
        report->differences.push_back(
            {"source", source, std::to_string(m.source.size) + " bytes", std::to_string(src->size()) + " bytes"});
    check_ranges(*src, "header", m.source.header, report);
    check_ranges(*src, "range", m.ranges, report);
    return true;
}

std::string verify_json(const VerifyReport& r)
{
    nlohmann::ordered_json j;
    j["manifest"] = r.manifest;
    j["ok"] = r.ok();
    j["outputs_checked"] = r.outputs_checked;
    j["ranges_checked"] = r.ranges_checked;
    j["source_checked"] = r.source_checked;
    nlohmann::ordered_json diffs = nlohmann::ordered_json::array();
    for (const Difference& d : r.differences)
        diffs.push_back({{"kind", d.kind}, {"name", d.name}, {"expected", d.expected}, {"found", d.found}});
    j["differences"] = diffs;
    // An indent of -1 writes compact JSON on one line.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace evidence
