// CHV_ZUZ log_export: the recorder's own log table, copied to a file in
// little-endian order.
#include <cerrno>
#include <string>
#include <vector>

#include "drive/zuz/zuz.h"
#include "drive/zuz/zuz_log.h"
#include "platform/message_box.h"
#include "platform/output_file.h"

using namespace zuz;

namespace {

// Shows a modal box with an OK button and an error icon; both log_export failure paths use it
// besides setting the failure text.
void error_box(const std::string& text)
{
    platform::message_box(text, "Error", platform::kMbOk | platform::kMbIconError);
}

}  // namespace

// Clears out first, so on a failed read it holds exactly the records of the groups read before the
// unreadable one; log_export writes those to its file.
HDA_STATUS CHV_ZUZ::log_records(std::vector<uint8_t>* out)
{
    failure_.clear();
    if (!out)
        return HDA_E_FAIL;
    out->clear();
    if (type != kTypeZuzDrive || !io)
        return fail_with(HDA_E_DRIVE, "an archive has no log table; only a recorder drive has one");
    uint8_t group[4 * kSector];
    uint8_t records[4 * kSector];
    bool ended = false;
    uint32_t g = 0;
    for (; g < kLogMaxGroups && !ended; ++g) {
        const uint64_t off = static_cast<uint64_t>(log_group_sector(g)) * kSector;
        const size_t len = static_cast<size_t>(log_group_sectors(g)) * kSector;
        // A group that would reach past the source ends the loop without an error, and the records
        // gathered so far are returned with HDA_OK.
        if (off + len > source_bytes)
            break;  // a small drive: the table ends with it
        if (!read_bytes(off, group, len)) {
            const uint32_t first = log_group_sector(g), last = first + log_group_sectors(g) - 1;
            zlog(3, "ZUZ log_export() ---- sectors %d-%d cannot be read", first, last);
            return fail_with(HDA_E_FAIL, "the log table could not be read to its end: sectors " +
                                             std::to_string(first) + "-" + std::to_string(last) +
                                             " of the drive could not be read");
        }
        // log_group_records converts a group in the drive's byte order, writes n bytes of records
        // and sets ended when the table stops inside this group, which ends the loop.
        const size_t n = log_group_records(group, len, swap, records, &ended);
        out->insert(out->end(), records, records + n);
    }
    zlog(3, "ZUZ log_export() ---- %d records of %d groups read", static_cast<int>(out->size() / kLogRecord), g);
    return HDA_OK;
}

HDA_STATUS CHV_ZUZ::log_export(const char* path)
{
    failure_.clear();
    if (!path)
        return HDA_E_FAIL;
    if (type != kTypeZuzDrive || !io)
        return fail_with(HDA_E_DRIVE, "an archive has no log table; only a recorder drive has one");
    // Written under a temporary name and renamed when whole.
    platform::OutputFile out;
    if (const int error = out.create(path)) {
        const std::string text = file_error_text("Cannot create log file", path, error);
        zlog(3, "ZUZ log_export() ---- %s", text.c_str());
        error_box(text);
        return fail_with(HDA_E_FILE, platform::write_error_text(path, error));
    }
    std::vector<uint8_t> records;
    const HDA_STATUS read = log_records(&records);
    // Copied now, because fail_with later in this method replaces failure_ and the read error's
    // text is still needed for the combined message.
    const std::string unread = failure_;
    int error = out.write(records.data(), records.size());
    if (!error)
        error = out.commit();
    // A write or commit error takes precedence over a read error: nothing is kept, so there is no
    // partial file to report.
    if (error) {
        const std::string text =
            file_error_text("Cannot write log file", path, error) + ". Nothing was kept under that name.";
        zlog(3, "ZUZ log_export() ---- %s", text.c_str());
        error_box(text);
        return fail_with(HDA_E_FILE, platform::write_error_text(path, error));
    }
    if (HDA_FAILED(read)) {
        // What could be read is kept, and the caller learns that it is not
        // the whole table.
        error_box(std::string("The log table could not be read to its end; ") + path +
                  " holds the records before the unreadable sectors.");
        return fail_with(read, unread + "; " + path + " holds the " + std::to_string(records.size() / kLogRecord) +
                                   " records before them");
    }
    zlog(3, "ZUZ log_export() ---- %d records written to %s", static_cast<int>(records.size() / kLogRecord), path);
    return HDA_OK;
}
