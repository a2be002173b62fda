// The window's side of the export: the In and Out texts, the archive
// command (save dialog, progress dialog with Cancel, the outcome) and the
// clock marks' repaint.
#include <QDir>
#include <QProgressDialog>

#include "player/gui/export_dialog.h"
#include "player/gui/main_window.h"
#include "player/core/snapshot.h"

namespace player::gui {

QString MainWindow::status_text() const { return status_->text(); }

// The labels are kept equal to the controller's mark texts by the marks_changed handler below, so
// reading the label gives the controller's value.
QString MainWindow::mark_text(bool out) const { return (out ? archive_out_ : archive_in_)->text(); }

void MainWindow::connect_export()
{
    PlayerController* c = &controller_;
    // Both labels are refreshed on any change, so In and Out never show marks from different
    // moments.
    connect(c, &PlayerController::marks_changed, this, [this] {
        archive_in_->setText(controller_.mark_text(false));
        archive_out_->setText(controller_.mark_text(true));
    });
    connect(c, &PlayerController::export_started, this, [this] {
        // The export may take the graph down: its windows go first.
        panel_->release_all();
        // The dialog is created at the first export and reused afterwards. It is a child of the
        // window, so Qt deletes it with the window.
        if (!export_progress_) {
            export_progress_ = new QProgressDialog(this);
            export_progress_->setWindowTitle(QStringLiteral("DVR SKIVRA"));
            // Values from export_progress are passed straight to setValue, so they must lie within
            // 0..kRange.
            export_progress_->setRange(0, model::ExportProgress::kRange);
            // Shown at once. With auto close and auto reset off, reaching the maximum neither
            // hides nor resets it; only export_finished does.
            export_progress_->setMinimumDuration(0);
            export_progress_->setAutoClose(false);
            export_progress_->setAutoReset(false);
            export_progress_->setWindowModality(Qt::WindowModal);
            // Cancel only asks the controller to stop. The dialog stays up with the new label
            // until export_finished hides it.
            connect(export_progress_, &QProgressDialog::canceled, this, [this] {
                controller_.cancel_export();
                export_progress_->setLabelText(QStringLiteral("Cancelling..."));
                // Stays up until the worker has stopped.
                export_progress_->show();
            });
        }
        export_progress_->setLabelText(QStringLiteral("Archiving..."));
        export_progress_->setValue(0);
        export_progress_->show();
        status_->setText(QStringLiteral("Exporting..."));
    });
    connect(c, &PlayerController::export_progress, this, [this](int permille, const QString& text) {
        // After Cancel, wasCanceled stays true until the reset in export_finished. Later updates
        // are dropped so "Cancelling..." is not overwritten.
        if (!export_progress_ || export_progress_->wasCanceled())
            return;
        export_progress_->setValue(permille);
        if (!text.isEmpty())
            export_progress_->setLabelText(text);
    });
    // Both outcome flags are ignored: the outcome reaches the user only as the status text.
    connect(c, &PlayerController::export_finished, this, [this](bool, bool, const QString& text) {
        if (export_progress_) {
            // The reset clears wasCanceled, so the next export's updates are shown again.
            export_progress_->reset();
            export_progress_->hide();
        }
        status_->setText(text);
        // Focus returns to the main window after the window-modal dialog, so keys reach it again.
        activateWindow();
        setFocus();
    });
    connect(c, &PlayerController::clock_marks_changed, slider_, [this] { slider_->update(); });
}

void MainWindow::archive()
{
    int channel = -1;
    // A refusal ends the command here without a message from this side. A successful
    // prepare_export is always followed by either export_declined or start_export.
    if (!controller_.prepare_export(&channel))
        return;
    // The suggested file is in the home folder, named from the In mark's time and the channel,
    // with ".avi" added.
    const QString name = QString::fromStdString(player::snapshot_default_name(controller_.marks().begin, channel));
    ExportDialog dialog(controller_.export_types(), QDir(QDir::homePath()).filePath(name + QStringLiteral(".avi")),
                        this);
    // A cancelled dialog and an empty path are treated alike: the export is declined.
    if (dialog.exec() != QDialog::Accepted || dialog.path().isEmpty()) {
        controller_.export_declined();
        return;
    }
    controller_.start_export(dialog.type().kind, dialog.options(), dialog.path().toStdString(), channel);
}

}  // namespace player::gui
