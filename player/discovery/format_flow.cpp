/*
 * Runs the window's format command: it validates the selection, refuses file media, asks two
 * confirmations, checks that the drive is still the disk chosen, releases the open media, formats,
 * and reports through message boxes. drive_changed runs before release, so a refusal leaves the
 * media playing.
 */
#include "player/discovery/format_flow.h"

#include "platform/message_box.h"
#include "player/discovery/drive_format.h"

namespace discovery {

namespace {

// Tag passed with each log line of this flow.
constexpr int kLogTag = 12345;
constexpr const char* kWarning = "WARNING";

// True only for OK; Cancel counts as no.
bool agreed(const std::string& text)
{
    return platform::message_box(text, kWarning, platform::kMbOkCancel | platform::kMbIconWarning) == platform::kIdOk;
}

// Names the disk, so that the user sees which one is about to be erased.
std::string second_question(const ListedDrive& d)
{
    // Any drive type other than MZR is named Meridel here.
    const char* family = d.record.drive_type == lumbra::kDriveTypeMzrDrive ? "MZR" : "Meridel";
    return "Format drive " + std::to_string(d.identity.drive_number) + " (" + d.identity.device_path + ", " + family +
           " " + std::to_string(d.record.size_gb) +
           "GB) now?\nEvery recording on it will be lost. This cannot be "
           "undone.";
}

}  // namespace

FormatOutcome run_format(const FormatRequest& request, platform::Log* log)
{
    const int selected = request.selected_drive;
    // A negative selection, such as -1 for nothing chosen, or one above kDriveRecords returns
    // without any message.
    if (selected < 0 || selected > kDriveRecords)
        return FormatOutcome::kNothing;
    // The answer to this box is ignored; nothing is written either way.
    if (selected == 0 || !request.drive) {
        platform::message_box(kNotADriveText, kWarning, platform::kMbOkCancel | platform::kMbIconWarning);
        return FormatOutcome::kNotADrive;
    }
    const ListedDrive& d = *request.drive;
    // The second question, naming the disk, is asked only after OK to the first.
    if (!agreed(kEraseQuestion) || !agreed(second_question(d)))
        return FormatOutcome::kCancelled;
    if (log)
        log->log(kLogTag, 1, "OnFormat ---- try to format drive %d", d.identity.drive_number);
    // Checked before the open media is closed, so that a refusal leaves it
    // playing; format_drive checks again right before it writes.
    FormatResult r;
    // An empty reason means the drive is still the disk that was chosen.
    r.why = drive_changed(d.identity);
    if (r.why.empty()) {
        if (request.release)
            request.release();
        r = format_drive(d.identity, log);
    } else {
        // The reason from drive_changed is reported as a failure below.
        r.status = FormatStatus::kChanged;
    }
    if (r.status != FormatStatus::kDone) {
        if (log)
            log->log(kLogTag, 1, "OnFormat ---- format failed: %s", r.why.c_str());
        platform::message_box("The video drive was not formatted: " + r.why + ".", "Error",
                              platform::kMbOk | platform::kMbIconError);
        return FormatOutcome::kFailed;
    }
    // The success box is shown with OK/Cancel buttons, and its answer is ignored.
    platform::message_box(kFormattedText, kWarning, platform::kMbOkCancel);
    return FormatOutcome::kDone;
}

}  // namespace discovery
