// lumbra-cli logdump PATH OUT [--csv]: the recorder's log table as
// log_export writes it (16-byte little-endian records), or with --csv as
// text that investigators can read beside the video. Either is written
// under a temporary name and renamed when whole.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "drive/zuz/zuz.h"
#include "platform/byte_order.h"
#include "platform/output_file.h"
#include "tools/cli/export_commands.h"
#include "tools/cli/json_text.h"
#include "tools/cli/manifest_notes.h"

namespace cli {

namespace {

std::string csv_text(const std::vector<uint8_t>& raw)
{
    std::string text = "time,kind,channel,code,param1,param2\n";
    for (size_t at = 0; at + 16 <= raw.size(); at += 16) {
        const uint8_t* r = &raw[at];
        char line[160];
        std::snprintf(line, sizeof line, "%s,%u,%u,%u,%u,%u\n", iso_time(platform::load_le32(r + 4)).c_str(), r[0],
                      r[1], unsigned(platform::load_le16(r + 2)), platform::load_le32(r + 8),
                      platform::load_le32(r + 12));
        text += line;
    }
    return text;
}

// Writes the table as CSV; the status of the table's read, or HDA_E_FILE
// with *error set.
HDA_STATUS write_csv(CHV_ZUZ& r, const std::string& target, size_t* records, std::string* error)
{
    std::vector<uint8_t> raw;
    const HDA_STATUS read = r.log_records(&raw);
    if (read == HDA_E_DRIVE) {
        *error = r.failure();
        return read;
    }
    const std::string text = csv_text(raw);
    if (const int e = platform::write_whole_file(target, text.data(), text.size())) {
        *error = platform::write_error_text(target, e);
        return HDA_E_FILE;
    }
    *records = raw.size() / 16;
    if (HDA_FAILED(read))
        *error = r.failure() + "; " + target + " holds the " + std::to_string(*records) + " records before them";
    return read;
}

}  // namespace

int run_logdump(const std::string& path, const std::string& target, bool csv, FILE* out, FILE* err)
{
    Opened o;
    CHV_ZUZ* r = open_zuz(path, &o, err);
    if (!r)
        return 1;
    note_source(path, o.type, r->hda_info(kInfoProduct));
    size_t records = 0;
    std::string error;
    HDA_STATUS st;
    if (csv) {
        st = write_csv(*r, target, &records, &error);
    } else {
        st = r->log_export(target.c_str());
        error = r->failure();
    }
    if (st == HDA_E_DRIVE)
        error = path + ": " + error;
    // What is on disk: nothing, or the records written (perhaps not all).
    std::error_code ec;
    const uintmax_t bytes = std::filesystem::file_size(target, ec);
    const bool written = st == HDA_OK || (HDA_FAILED(st) && st != HDA_E_FILE && st != HDA_E_DRIVE && !ec);
    if (!csv && written)
        records = bytes / 16;
    if (written)
        std::fprintf(out, "{\"file\":%s,\"records\":%zu,\"bytes\":%ju,\"format\":\"%s\",\"complete\":%s}\n",
                     json_text(target).c_str(), records, ec ? 0 : bytes, csv ? "csv" : "raw",
                     st == HDA_OK ? "true" : "false");
    if (HDA_FAILED(st)) {
        std::fprintf(err, "lumbra-cli: %s\n",
                     error.empty() ? ("cannot dump the log of " + path).c_str() : error.c_str());
        return 1;
    }
    note_output(target);
    return 0;
}

}  // namespace cli
