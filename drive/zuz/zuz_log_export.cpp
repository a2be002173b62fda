// CHV_ZUZ log_export: the recorder's own log table, copied to a file in
// little-endian order.
#include <cerrno>
#include <memory>
#include <string>

#include "drive/zuz/zuz.h"
#include "drive/zuz/zuz_log.h"
#include "platform/file.h"
#include "platform/message_box.h"

using namespace zuz;

namespace {

HDA_STATUS log_file_failed(const char* what, const std::string& path, int error)
{
    const std::string text = file_error_text(what, path, error);
    zlog(3, "ZUZ log_export() ---- %s", text.c_str());
    platform::message_box(text, "Error", platform::kMbOk | platform::kMbIconError);
    return HDA_E_FILE;
}

}  // namespace

HDA_STATUS CHV_ZUZ::log_export(const char* path)
{
    if (!path)
        return HDA_E_FAIL;
    if (type != kTypeZuzDrive || !io)
        return HDA_E_DRIVE;
    std::unique_ptr<platform::File> out;
    if (const int error = platform::File::open(path, platform::FileAccess::Create, &out); error != 0)
        return log_file_failed("Cannot create log file", path, error);
    uint8_t group[4 * kSector];
    uint8_t records[4 * kSector];
    uint64_t at = 0;
    uint32_t g = 0;
    bool ended = false;
    for (; g < kLogMaxGroups && !ended; ++g) {
        const uint64_t off = static_cast<uint64_t>(log_group_sector(g)) * kSector;
        const size_t len = static_cast<size_t>(log_group_sectors(g)) * kSector;
        if (off + len > source_bytes)
            break;  // a small drive: the table ends with it
        if (!read_bytes(off, group, len)) {
            zlog(3, "ZUZ log_export() ---- sectors %d-%d cannot be read, %s is incomplete", log_group_sector(g),
                 log_group_sector(g) + log_group_sectors(g) - 1, path);
            platform::message_box(std::string("The log table could not be read to its end; ") + path +
                                      " holds the records before the unreadable sectors.",
                                  "Error", platform::kMbOk | platform::kMbIconError);
            return HDA_E_FAIL;
        }
        const size_t n = log_group_records(group, len, swap, records, &ended);
        size_t done = 0;
        if (n > 0) {
            const int error = out->write_at(at, records, n, &done);
            if (error != 0 || done != n)
                return log_file_failed("Cannot write log file (the file is incomplete)", path, error ? error : EIO);
        }
        at += n;
    }
    zlog(3, "ZUZ log_export() ---- %d records of %d groups written to %s", static_cast<int>(at / kLogRecord), g,
         path);
    return HDA_OK;
}
