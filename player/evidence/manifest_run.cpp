/*
 * Gathers what one run did and, in finish, turns it into a manifest file. The constructor starts
 * recording reads; set_source, set_scope and add_output fill in the rest, or use_ranges replaces
 * the recording with ranges taken elsewhere. finish stops recording, reopens the source to hash
 * its header sectors and the ranges read, hashes each output, and writes the JSON beside the first
 * output. header_sectors and product_text supply the identifying sectors and the product tag.
 */
#include "player/evidence/manifest_run.h"

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "lumbra/hv_records.h"
#include "player/discovery/drive_detect.h"
#include "player/evidence/file_hash.h"
#include "player/evidence/source_bytes.h"
#include "platform/output_file.h"

namespace evidence {

namespace {

constexpr uint64_t kMzrIndexSector = 2008;
// 2048 sectors of 512 bytes make one MiB.
constexpr uint64_t kSectorsPerMb = 2048;

std::string absolute(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    // When no absolute path can be formed the path is kept as given; otherwise "." and ".." parts
    // are folded away.
    return ec ? path : p.lexically_normal().string();
}

// A name relative to the manifest's folder when the file lies in it, so
// the folder can be moved or copied whole.
std::string name_beside(const std::string& manifest, const std::string& output)
{
    const std::filesystem::path m = absolute(manifest), o = absolute(output);
    // e.g. manifest /cases/clip.mkv.manifest.json with output /cases/clip.mkv gives "clip.mkv"; an
    // output in another folder keeps its whole absolute path.
    return m.parent_path() == o.parent_path() ? o.filename().string() : o.string();
}

int hash_ranges(SourceBytes& src, const std::vector<SectorRange>& ranges, std::vector<HashedRange>* out)
{
    for (const SectorRange& r : ranges) {
        HashedRange h{r.first, r.count, 0, ""};
        // A sector number or count whose byte value would overflow 64 bits is refused before
        // multiplying.
        if (r.first > UINT64_MAX / kSectorBytes || r.count > UINT64_MAX / kSectorBytes)
            return EINVAL;
        // Stops at the first failing range; out keeps the ranges hashed before it. e.g. {4, 2}
        // hashes 1024 bytes from byte 2048.
        if (int e = hash_range(src, r.first * kSectorBytes, r.count * kSectorBytes, &h.sha256, &h.bytes))
            return e;
        out->push_back(std::move(h));
    }
    return 0;
}

}  // namespace

std::vector<SectorRange> header_sectors(uint8_t type, uint64_t size)
{
    const uint64_t sectors = size / kSectorBytes;
    switch (type) {
    case lumbra::kDriveTypeZuzDrive:
        return {{0, 2}};
    case lumbra::kDriveTypeZuzArchive: {
        if (size < kSectorBytes)
            return {};
        // The header copy is the last 512 bytes, on a sector boundary or not.
        const uint64_t first = (size - kSectorBytes) / kSectorBytes;
        return {{first, (size + kSectorBytes - 1) / kSectorBytes - first}};
    }
    case lumbra::kDriveTypeMzrDrive: {
        std::vector<SectorRange> r{{kMzrIndexSector, 1}};
        const discovery::SectorMath m = discovery::sector_math(sectors);
        // The second sector is added only when subtracting h times 2048 sectors from top cannot
        // wrap below zero.
        if (m.top >= m.h * kSectorsPerMb)
            r.push_back({m.top - m.h * kSectorsPerMb, 1});
        return r;
    }
    case lumbra::kDriveTypeMzrImage:
        return {{0, 1}};
    default:
        return {};
    }
}

std::string product_text(uint32_t product)
{
    std::string s;
    // Bytes are taken low byte first; a zero byte is skipped, not treated as an end, so 0 gives
    // "".
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(product >> (8 * i));
        if (c)
            s += c;
    }
    return s;
}

ManifestRun::ManifestRun(std::string program, std::vector<std::string> command)
    : recording_(std::make_unique<ReadRecording>())
{
    m_.program = std::move(program);
    m_.version = LUMBRA_VERSION;
    m_.command = std::move(command);
    const auto now = std::chrono::system_clock::now();
    // Whole seconds since the epoch by the system clock, as UTC text.
    m_.run_utc = utc_text(std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
}

ManifestRun::~ManifestRun() = default;

void ManifestRun::set_source(const std::string& path, uint8_t type, uint32_t product)
{
    // The path as given is kept for reopening in finish; the manifest gets its absolute form.
    source_path_ = path;
    source_type_ = type;
    m_.source.path = absolute(path);
    m_.source.type = type;
    const char* family = discovery::family_name(type);
    // A type without a family name gives an empty family.
    m_.source.family = family ? family : "";
    m_.source.product = product_text(product);
}

void ManifestRun::set_scope(std::vector<uint32_t> channels, bool has_range, uint32_t from, uint32_t to)
{
    m_.channels = std::move(channels);
    m_.has_range = has_range;
    m_.from = from;
    m_.to = to;
}

void ManifestRun::add_output(const std::string& path) { outputs_.push_back(path); }

void ManifestRun::use_ranges(std::vector<SectorRange> ranges)
{
    // Destroying the recording puts back the read trace it replaced.
    recording_.reset();
    ranges_ = std::move(ranges);
}

std::vector<SectorRange> ManifestRun::ranges_read() const
{
    // While recording, the live record; after finish or use_ranges, the stored ranges.
    return recording_ ? recording_->record().ranges() : ranges_;
}

int ManifestRun::finish(std::string* manifest_path, std::string* error)
{
    std::string ignored;
    std::string& why = error ? *error : ignored;
    // The ranges are taken before the source is reopened below, so the reads finish makes to hash
    // are not among them.
    if (recording_) {
        ranges_ = recording_->record().ranges();
        recording_.reset();
    }
    // Needs at least one add_output and a set_source first.
    if (outputs_.empty() || source_path_.empty()) {
        why = "nothing was written, so there is no manifest";
        return EINVAL;
    }
    const std::string target = manifest_path_for(outputs_.front());
    std::unique_ptr<SourceBytes> src;
    if (int e = SourceBytes::open(source_path_, &src)) {
        why = "cannot read the source " + source_path_ + " again: " + platform::system_reason(e);
        return e;
    }
    // The size is the source's as reopened now, not as the run saw it.
    m_.source.size = src->size();
    // Cleared so a second finish rebuilds these lists rather than appending to them.
    m_.source.header.clear();
    m_.ranges.clear();
    m_.outputs.clear();
    // The header sectors depend on that size, e.g. where a ZUZ archive's last 512 bytes lie.
    int e = hash_ranges(*src, header_sectors(source_type_, src->size()), &m_.source.header);
    if (!e)
        e = hash_ranges(*src, ranges_, &m_.ranges);
    if (e) {
        why = "cannot read the source " + source_path_ + " again: " + platform::system_reason(e);
        return e;
    }
    for (const std::string& o : outputs_) {
        OutputEntry entry;
        entry.name = name_beside(target, o);
        entry.sha256 = sha256_of_file(o, &entry.size);
        // An empty digest means the output could not be read, and no manifest is written.
        if (entry.sha256.empty()) {
            why = "cannot read the output " + o + " to hash it";
            return EIO;
        }
        m_.outputs.push_back(std::move(entry));
    }
    const std::string text = manifest_json(m_);
    platform::OutputFile f;
    // Each step runs only when the one before returned 0; the manifest's path is handed back only
    // after commit succeeds.
    e = f.create(target);
    if (!e)
        e = f.write(text.data(), text.size());
    if (!e)
        e = f.commit();
    if (e) {
        why = "cannot write " + target + ": " + platform::system_reason(e);
        return e;
    }
    if (manifest_path)
        *manifest_path = target;
    return 0;
}

}  // namespace evidence
