// The controller's drives: the Load Drive list, opening a drive by record
// or by number, and the format command.
#include "player/core/hdd_log.h"
#include "player/gui/open_target.h"
#include "player/gui/player_controller.h"
#include "player/model/commands.h"

namespace player::gui {

using namespace player::model;

void PlayerController::rebuild_drives()
{
    // The whole settings_ member is read again, so the probe below uses the hdd setting as it
    // stands at this moment, not as it stood at the last open.
    settings_ = read_settings();
    drives_.rebuild(static_cast<int>(settings_.hdd), &hdd_log());
}

bool PlayerController::open_record(int j)
{
    // Each entry is gated as its own command, kCmdLoadDrive0 + j; while an open or an export holds
    // the media, the window gets busy_text and nothing here changes.
    if (gate_.admit(kCmdLoadDrive0 + static_cast<uint32_t>(j)) != Admission::kRun) {
        emit refused(busy_text());
        return false;
    }
    MediaChoice choice;
    // Set beforehand so that an out-of-range j still gets a reason; choose_listed_drive may
    // replace it with its own.
    std::string why = "there is no drive entry " + std::to_string(j);
    // j is bounds-checked before drives_.record(j) is read, and a failed choice reports through
    // open_finished, as a failed open does.
    if (j < 0 || j >= drives_.count() || !choose_listed_drive(drives_.record(j), &choice, &why)) {
        emit open_finished(false, QStringLiteral("Cannot open the drive: %1").arg(QString::fromStdString(why)));
        return false;
    }
    // Stored one-based, so that 0 keeps meaning a file: entry j = 0 is kept as 1.
    selected_drive_ = j + 1;
    selected_ = drives_.record(j);
    return open_choice(
        choice, QString::fromStdString(discovery::drive_label(j, choice.record.drive_type, choice.record.size_gb)));
}

bool PlayerController::open_drive(int number)
{
    if (gate_.admit(kCmdLoadDrive0) != Admission::kRun) {
        emit refused(busy_text());
        return false;
    }
    MediaChoice choice;
    discovery::ListedDrive drive;
    std::string why;
    if (!choose_drive_number(number, &choice, &drive, &why)) {
        emit open_finished(false,
                           QStringLiteral("Cannot open drive %1: %2").arg(number).arg(QString::fromStdString(why)));
        return false;
    }
    // A drive asked for by number has no entry of its own; it is a drive
    // all the same, and the format command checks it by what its probe saw.
    selected_drive_ = 1;
    // The drive's Load Drive place, if it is listed: drive 5 found at entry j = 2 gives 3. With no
    // match it stays 1, and if two entries share the number, the last one wins.
    for (int j = 0; j < drives_.count(); ++j)
        if (drives_.record(j).identity.drive_number == drive.identity.drive_number)
            selected_drive_ = j + 1;
    selected_ = drive;
    return open_choice(choice, QStringLiteral("drive %1").arg(number));
}

discovery::FormatOutcome PlayerController::format_drive()
{
    if (gate_.admit(kCmdFormat) != Admission::kRun) {
        emit refused(busy_text());
        return discovery::FormatOutcome::kNothing;
    }
    discovery::FormatRequest request;
    request.selected_drive = selected_drive_;
    // With nothing opened yet (-1) or a file open (0), run_format gets no probe record to check.
    request.drive = selected_drive_ > 0 ? &selected_ : nullptr;
    // run_format closes the media itself, after its two questions and before it formats.
    request.release = [this] { release_media(); };
    const discovery::FormatOutcome outcome = discovery::run_format(request, &hdd_log());
    // Success is reported on the refused signal, the window's message path; the other outcomes are
    // only returned.
    if (outcome == discovery::FormatOutcome::kDone)
        emit refused(QStringLiteral("Drive %1 (%2) was formatted.")
                         .arg(selected_.identity.drive_number)
                         .arg(QString::fromStdString(selected_.identity.device_path)));
    return outcome;
}

}  // namespace player::gui
