/*
 * Lists the drives found by discovery::DriveList as a JSON array on out, one object per probed
 * drive, rebuilt with the hdd value from the player settings. Without --all, only drives that have
 * a record and a non-empty label are printed, and every denied drive is reported on err instead.
 * With --all, every probed drive is printed, with its error text inline. The exit code is 2 for a
 * bad argument, 1 when the list cannot be built, and otherwise 0.
 */
#include <cstring>
#include <string>

#include "player/discovery/drive_list.h"
#include "player/model/settings.h"
#include "tools/cli/drive_commands.h"
#include "tools/cli/json_text.h"

namespace cli {

namespace {

// Returns JSON text ready to splice in: a quoted family name for the two known drive types, and
// the bare literal null for any other type.
const char* family_json(uint8_t type)
{
    switch (type) {
    case lumbra::kDriveTypeMzrDrive:
        return "\"MZR\"";
    case lumbra::kDriveTypeZuzDrive:
        return "\"ZUZ\"";
    default:
        return "null";
    }
}

// The size starts from the probed length. When the drive has a record, the record's size_gb and
// label replace it; an empty label stays null.
std::string drive_json(const discovery::DriveList& list, const discovery::ProbedDrive& p)
{
    std::string label = "null";
    uint32_t size_gb = discovery::size_gb(p.probe.len);
    if (p.record >= 0) {
        const lumbra::DriveRecord& r = list.record(p.record).record;
        const std::string text = discovery::drive_label(p.record, r.drive_type, r.size_gb);
        label = text.empty() ? "null" : json_text(text);
        size_gb = r.size_gb;
    }
    // A probe that found nothing passes discovery::kTypeUndecided for the family, and "type" is
    // null.
    std::string s = "{\"number\":" + std::to_string(p.number) + ",\"device\":" + json_text(p.path) +
                    ",\"family\":" + family_json(p.probe.found ? p.probe.type : discovery::kTypeUndecided) +
                    ",\"type\":" + (p.probe.found ? std::to_string(p.probe.type) : "null") + ",\"label\":" + label +
                    ",\"size_gb\":" + std::to_string(size_gb) +
                    ",\"removable\":" + (p.probe.removable ? "true" : "false");
    if (p.probe.error)
        s += ",\"error\":" + json_text(discovery::denied_text(p));
    return s + "}";
}

}  // namespace

bool is_drives_command(const std::string& command) { return command == "drives"; }

int run_drives_command(int argc, char** argv, FILE* out, FILE* err)
{
    bool all = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--all")) {
            all = true;
        } else {
            std::fprintf(err, "lumbra-cli: bad argument %s\nusage: lumbra-cli drives [--all]\n", argv[i]);
            return 2;
        }
    }
    discovery::DriveList list;
    if (!list.rebuild(static_cast<int>(player::model::read_settings().hdd), nullptr)) {
        std::fprintf(err, "lumbra-cli: the driver device cannot be opened\n");
        return 1;
    }
    std::string json = "[";
    for (const discovery::ProbedDrive& p : list.probed()) {
        // A drive counts as listed only if it has a record (record >= 0) and drive_label gives
        // non-empty text for its probed type.
        const bool listed = p.record >= 0 && !discovery::drive_label(p.record, p.probe.type, 0).empty();
        if (!listed && !all)
            continue;
        // json starts as "[" of size 1, so the first entry gets only a newline and each later one
        // ",\n".
        json += (json.size() > 1 ? ",\n" : "\n") + drive_json(list, p);
    }
    std::fprintf(out, "%s\n]\n", json.c_str());
    // A disk that may not be read is never silently left out.
    if (!all)
        for (const discovery::ProbedDrive& p : list.denied())
            std::fprintf(err, "lumbra-cli: %s\n", discovery::denied_text(p).c_str());
    return 0;
}

}  // namespace cli
