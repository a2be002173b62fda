// lumbra-cli events PATH: the event blocks as export_event lists them for
// the player's timeline.
#include <vector>

#include "drive/zuz.h"
#include "tools/cli/export_commands.h"

namespace cli {

namespace {

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

int run_events(const std::string& path, FILE* out, FILE* err)
{
    Opened o;
    CHV_ZUZ* r = open_zuz(path, &o, err);
    if (!r)
        return 1;
    const uint32_t n = r->hda_info(kInfoEvents);
    std::vector<uint8_t> records(12 * (static_cast<size_t>(n) + 1));
    if (const HDA_STATUS st = r->export_event(records.data()); HDA_FAILED(st)) {
        std::fprintf(err, "lumbra-cli: events failed (status 0x%08x)\n", st);
        return 1;
    }
    const uint32_t count = le32(&records[0]) < n ? le32(&records[0]) : n;
    std::fprintf(out, "[");
    for (uint32_t k = 1; k <= count; ++k)
        std::fprintf(out, "%s\n{\"time\":%u,\"kind\":%u,\"channel\":%u}", k > 1 ? "," : "", le32(&records[12 * k]),
                     le32(&records[12 * k + 4]), records[12 * k + 10]);
    std::fprintf(out, "\n]\n");
    return 0;
}

}  // namespace cli
