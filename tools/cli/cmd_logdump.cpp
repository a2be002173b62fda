// lumbra-cli logdump PATH OUT [--csv]: the recorder's log table as
// log_export writes it (16-byte little-endian records), or with --csv as
// text that investigators can read beside the video.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "drive/zuz/zuz.h"
#include "platform/byte_order.h"
#include "tools/cli/export_commands.h"
#include "tools/cli/json_text.h"

namespace cli {

namespace {

// Rewrites the raw table in `raw` as CSV into target; false on a write error.
bool write_csv(const std::vector<uint8_t>& raw, const std::string& target)
{
    FILE* f = std::fopen(target.c_str(), "w");
    if (!f)
        return false;
    std::fprintf(f, "time,kind,channel,code,param1,param2\n");
    for (size_t at = 0; at + 16 <= raw.size(); at += 16) {
        const uint8_t* r = &raw[at];
        std::fprintf(f, "%s,%u,%u,%u,%u,%u\n", iso_time(platform::load_le32(r + 4)).c_str(), r[0], r[1],
                     unsigned(platform::load_le16(r + 2)), platform::load_le32(r + 8), platform::load_le32(r + 12));
    }
    const bool ok = !std::ferror(f);
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int run_logdump(const std::string& path, const std::string& target, bool csv, FILE* out, FILE* err)
{
    Opened o;
    CHV_ZUZ* r = open_zuz(path, &o, err);
    if (!r)
        return 1;
    const std::string raw_path = csv ? target + ".raw.part" : target;
    const HDA_STATUS st = r->log_export(raw_path.c_str());
    if (HDA_FAILED(st)) {
        if (st == HDA_E_DRIVE)
            std::fprintf(err, "lumbra-cli: %s has no log table (only recorder drives have one)\n", path.c_str());
        else
            std::fprintf(err, "lumbra-cli: log export to %s failed (status 0x%08x)\n", raw_path.c_str(), st);
        if (csv)
            std::remove(raw_path.c_str());
        return 1;
    }
    std::ifstream in(raw_path, std::ios::binary);
    const std::vector<uint8_t> raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (csv) {
        std::remove(raw_path.c_str());
        if (!write_csv(raw, target)) {
            std::fprintf(err, "lumbra-cli: cannot write %s: %s\n", target.c_str(), std::strerror(errno));
            return 1;
        }
    }
    std::fprintf(out, "{\"file\":%s,\"records\":%zu,\"format\":\"%s\"}\n", json_text(target).c_str(), raw.size() / 16,
                 csv ? "csv" : "raw");
    return 0;
}

}  // namespace cli
