// lumbra-cli segments PATH: the recording segments as export_segment lists
// them for the player's timeline.
#include <vector>

#include "drive/zuz/zuz.h"
#include "platform/byte_order.h"
#include "tools/cli/export_commands.h"

namespace cli {

// Prints one JSON array of the segments, one object per line, with the count taken from
// kInfoSegments before the list is read.
int run_segments(const std::string& path, FILE* out, FILE* err)
{
    Opened o;
    CHV_ZUZ* r = open_zuz(path, &o, err);
    if (!r)
        return 1;
    const uint32_t n = r->hda_info(kInfoSegments);
    // Each segment record is 28 bytes, so 5 segments need 140; with no segments the array prints
    // empty.
    std::vector<uint8_t> records(28 * static_cast<size_t>(n));
    if (const HDA_STATUS st = r->export_segment(records.data()); HDA_FAILED(st)) {
        std::fprintf(err, "lumbra-cli: the segment list of %s could not be read (status 0x%08x)\n", path.c_str(), st);
        return 1;
    }
    std::fprintf(out, "[");
    // The time is read as little-endian at byte 0 of a record and the channel at byte 8.
    for (uint32_t k = 0; k < n; ++k)
        std::fprintf(out, "%s\n{\"time\":%u,\"channel\":%u}", k ? "," : "", platform::load_le32(&records[28 * k]),
                     platform::load_le32(&records[28 * k + 8]));
    std::fprintf(out, "\n]\n");
    return 0;
}

}  // namespace cli
