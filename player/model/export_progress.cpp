/*
 * Holds what one export run shares between its worker and the window. The cancel flag is atomic,
 * so it is read and written without the lock. The view and outcome are read and written only under
 * the one mutex and are handed out as copies. The free functions turn a finished outcome into the
 * status or failure text the window shows.
 */
#include "player/model/export_progress.h"

#include <algorithm>

namespace player::model {

void ExportProgress::reset()
{
    // Clearing the flag here keeps a Cancel from the previous run from stopping the next one.
    cancel_.store(false);
    std::lock_guard lock(mutex_);
    view_ = View{};
    outcome_ = ExportOutcome{};
}

void ExportProgress::set(int permille, const std::string& text)
{
    std::lock_guard lock(mutex_);
    view_.permille = std::clamp(permille, 0, kRange);
    // An empty text keeps the previous one, so a worker can move the fraction alone.
    if (!text.empty())
        view_.text = text;
}

void ExportProgress::finish(ExportOutcome outcome)
{
    std::lock_guard lock(mutex_);
    outcome_ = std::move(outcome);
    view_.finished = true;
}

ExportProgress::View ExportProgress::view() const
{
    std::lock_guard lock(mutex_);
    return view_;
}

ExportOutcome ExportProgress::outcome() const
{
    std::lock_guard lock(mutex_);
    return outcome_;
}

std::string export_done_text(const ExportOutcome& o)
{
    std::string text = "Exported ";
    if (o.frames)
        text += std::to_string(o.frames) + " frames to ";
    // Names the first written file, or the chosen path when nothing is listed. With three files it
    // then appends " and 2 more files".
    text += o.files.empty() ? o.path : o.files.front();
    if (o.files.size() > 1)
        text += " and " + std::to_string(o.files.size() - 1) + " more file" + (o.files.size() > 2 ? "s" : "");
    if (!o.manifest.empty())
        text += " (manifest " + o.manifest + ")";
    if (!o.incomplete.empty())
        text += "; it is incomplete: " + o.incomplete;
    return text;
}

std::string incomplete_text(uint64_t skipped_units, uint32_t failed_reads)
{
    std::string text;
    if (skipped_units)
        text = std::to_string(skipped_units) + " unit(s) of the source were skipped";
    if (failed_reads)
        text += (text.empty() ? "" : ", ") + std::to_string(failed_reads) + " read(s) of the source failed";
    return text;
}

std::string export_failure_text(const ExportOutcome& o)
{
    // A manifest error wins over error, because the outputs themselves were written.
    if (!o.manifest_error.empty())
        return "The export is saved as " + (o.files.empty() ? o.path : o.files.front()) +
               ", but its manifest is not: " + o.manifest_error;
    const std::string why = o.error.empty() ? "the export failed" : o.error;
    // The path is added only when the reason does not already contain it, so it is named once.
    if (!o.path.empty() && why.find(o.path) == std::string::npos)
        return "The export to " + o.path + " failed: " + why;
    return "The export failed: " + why;
}

}  // namespace player::model
