/*
 * Turns a Manifest into JSON text and back. manifest_json builds an insertion-ordered tree, so
 * keys come out in the order they are set. parse_manifest walks the same keys with throwing
 * accessors, so what one writes the other reads. utc_text renders seconds as UTC text for the
 * range's readable times and for a run's start time.
 */
#include "player/evidence/manifest.h"

#include <ctime>

#include <nlohmann/json.hpp>

namespace evidence {

namespace {

using Json = nlohmann::ordered_json;

// One hashed range as an object of its four fields; ranges_json wraps each in an array, which is
// empty when there are none.
Json range_json(const HashedRange& r)
{
    return Json{
        {"first_sector", r.first_sector}, {"sector_count", r.sector_count}, {"bytes", r.bytes}, {"sha256", r.sha256}};
}

Json ranges_json(const std::vector<HashedRange>& ranges)
{
    Json a = Json::array();
    for (const HashedRange& r : ranges)
        a.push_back(range_json(r));
    return a;
}

// nlohmann's accessors throw on a wrong type; everything that reads the
// parsed tree runs inside parse_manifest's catch.
HashedRange read_range(const Json& j)
{
    HashedRange r;
    r.first_sector = j.at("first_sector").get<uint64_t>();
    r.sector_count = j.at("sector_count").get<uint64_t>();
    r.bytes = j.at("bytes").get<uint64_t>();
    r.sha256 = j.at("sha256").get<std::string>();
    return r;
}

std::vector<HashedRange> read_ranges(const Json& j)
{
    std::vector<HashedRange> out;
    for (const Json& r : j)
        out.push_back(read_range(r));
    return out;
}

}  // namespace

std::string utc_text(int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // buf starts empty, so a time that gmtime_r cannot break down gives "" rather than stray
    // bytes.
    char buf[32] = "";
    if (gmtime_r(&t, &tm))
        std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string manifest_json(const Manifest& m)
{
    Json j;
    j["program"] = {{"name", m.program}, {"version", m.version}};
    j["command"] = m.command;
    j["run_utc"] = m.run_utc;
    j["source"] = {{"path", m.source.path}, {"size", m.source.size},       {"family", m.source.family},
                   {"type", m.source.type}, {"product", m.source.product}, {"header", ranges_json(m.source.header)}};
    j["channels"] = m.channels;
    // Without a range the key is still written, as null, so parse_manifest can require it and tell
    // the two cases apart.
    if (m.has_range)
        j["range"] = {{"from", m.from}, {"to", m.to}, {"from_utc", utc_text(m.from)}, {"to_utc", utc_text(m.to)}};
    else
        j["range"] = nullptr;
    j["source_ranges"] = ranges_json(m.ranges);
    Json outputs = Json::array();
    for (const OutputEntry& o : m.outputs)
        outputs.push_back({{"name", o.name}, {"size", o.size}, {"sha256", o.sha256}});
    j["outputs"] = outputs;
    // Two-space indent and a final newline; bytes that are not valid UTF-8 in a path or name are
    // replaced, so dump does not throw on them.
    return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

bool parse_manifest(const std::string& text, Manifest* out, std::string* error)
{
    std::string ignored;
    std::string& why = error ? *error : ignored;
    // A null out fails without touching *error.
    if (!out)
        return false;
    // The third argument turns off parse exceptions: bad text yields a discarded value, caught
    // here, so only the typed reads below can throw.
    const Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        why = "not a JSON object";
        return false;
    }
    try {
        // Built apart and moved in at the end, so a manifest that fails partway leaves *out as it
        // was.
        Manifest m;
        m.program = j.at("program").at("name").get<std::string>();
        m.version = j.at("program").at("version").get<std::string>();
        m.command = j.at("command").get<std::vector<std::string>>();
        m.run_utc = j.at("run_utc").get<std::string>();
        const Json& s = j.at("source");
        m.source.path = s.at("path").get<std::string>();
        m.source.size = s.at("size").get<uint64_t>();
        m.source.family = s.at("family").get<std::string>();
        m.source.type = s.at("type").get<uint32_t>();
        m.source.product = s.at("product").get<std::string>();
        m.source.header = read_ranges(s.at("header"));
        m.channels = j.at("channels").get<std::vector<uint32_t>>();
        const Json& r = j.at("range");
        // A null range leaves has_range false and from and to at 0.
        if (!r.is_null()) {
            m.has_range = true;
            m.from = r.at("from").get<uint32_t>();
            m.to = r.at("to").get<uint32_t>();
        }
        m.ranges = read_ranges(j.at("source_ranges"));
        for (const Json& o : j.at("outputs"))
            m.outputs.push_back(
                {o.at("name").get<std::string>(), o.at("size").get<uint64_t>(), o.at("sha256").get<std::string>()});
        *out = std::move(m);
        return true;
    } catch (const nlohmann::json::exception& e) {
        why = e.what();
        return false;
    }
}

// e.g. "out/clip.mkv" gives "out/clip.mkv.manifest.json".
std::string manifest_path_for(const std::string& output) { return output + ".manifest.json"; }

}  // namespace evidence
