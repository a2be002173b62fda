/*
 * Opens a second reader on a recorded drive, choosing the reader class by drive type. When
 * untraced, the reader is wrapped so its worker threads run with read tracing muted.
 * open_own_reader opens the drive and builds its track index, and turns either failure into an
 * error text that includes the reader's status.
 */
#include "player/export/own_reader.h"

#include <cstdio>
#include <cstring>
#include <functional>

#include "drive/mzr/mzr.h"
#include "drive/zuz/zuz.h"
#include "platform/read_trace.h"

namespace player {

namespace {

std::string status_text(HDA_STATUS s)
{
    // For example, status 5 prints "0x00000005"; 16 bytes hold the ten characters and the
    // terminator.
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", unsigned(s));
    return buf;
}

// A reader whose background loads report no reads either.
template <class Reader>
class Untraced : public Reader {
protected:
    // Wraps the worker body so the mute is created on the worker thread itself and lasts for the
    // whole body.
    bool start_worker(platform::Thread& thread, std::function<uint32_t()> body) override
    {
        return Reader::start_worker(thread, [body = std::move(body)] {
            platform::ReadTraceMute mute;
            return body();
        });
    }
};

// Returns null for drive types that neither reader class handles.
std::unique_ptr<CHV_HDA> make_reader(uint8_t type, bool traced)
{
    if (type == lumbra::kDriveTypeZuzDrive || type == lumbra::kDriveTypeZuzArchive)
        return traced ? std::unique_ptr<CHV_HDA>(std::make_unique<CHV_ZUZ>()) : std::make_unique<Untraced<CHV_ZUZ>>();
    if (is_mzr_reader_type(type))
        return traced ? std::unique_ptr<CHV_HDA>(std::make_unique<CHV_MZR>()) : std::make_unique<Untraced<CHV_MZR>>();
    return nullptr;
}

}  // namespace

bool is_mzr_reader_type(uint8_t t) { return t == lumbra::kDriveTypeMzrDrive || t == lumbra::kDriveTypeMzrImage; }

std::unique_ptr<CHV_HDA> open_own_reader(const lumbra::DriveRecord& record, std::string* error, bool traced)
{
    // strnlen bounds the copy, because the record's name field need not end with a null.
    const std::string name(record.name, strnlen(record.name, sizeof record.name));
    std::unique_ptr<CHV_HDA> reader = make_reader(record.drive_type, traced);
    if (!reader) {
        if (error)
            *error = "no reader reads drive type " + std::to_string(record.drive_type) + " (" + name + ")";
        return nullptr;
    }
    HDA_STATUS s = reader->drive_open(record.drive_number, record.drive_type, name.c_str());
    // track_init runs only after a successful drive_open.
    if (HDA_SUCCEEDED(s))
        s = reader->track_init();
    if (HDA_FAILED(s)) {
        if (error)
            *error = "cannot read " + name + (reader->failure().empty() ? "" : ": " + reader->failure()) + " (status " +
                     status_text(s) + ")";
        return nullptr;
    }
    return reader;
}

}  // namespace player
