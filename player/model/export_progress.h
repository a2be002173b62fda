// One export run as the window follows it: the worker thread reports its
// progress and, last, its outcome; the window reads them from a timer and
// asks for Cancel. The texts the window shows afterwards are made here.
//
// set(), finish() and cancelled() on the worker; cancel(), view() and
// outcome() on the window thread; reset() between runs, when no worker runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace player::model {

struct ExportOutcome {
    bool ok = false;
    bool cancelled = false;
    std::string path;                // the name the user chose
    std::vector<std::string> files;  // what was written, under final names
    std::string manifest;            // where the manifest went ("" when none)
    std::string error;               // for a person, when !ok
    std::string manifest_error;      // the outputs are whole but their manifest is not
    uint64_t frames = 0;
    // What the written files lack, for a person ("" when they are whole):
    // kept, as they hold what could be read, but never shown as a success.
    std::string incomplete;
    // The In and Out marks the archive used (device seconds); 0 for the
    // lossless export, which reads its range without them.
    uint32_t from = 0, to = 0;
};

class ExportProgress {
public:
    static constexpr int kRange = 1000;

    void reset();
    // permille 0..1000 (clamped) and what is being done.
    void set(int permille, const std::string& text);
    void cancel() { cancel_.store(true); }
    bool cancelled() const { return cancel_.load(); }
    void finish(ExportOutcome outcome);

    struct View {
        int permille = 0;
        std::string text;
        bool finished = false;
    };
    View view() const;
    ExportOutcome outcome() const;

private:
    std::atomic<bool> cancel_{false};
    mutable std::mutex mutex_;
    View view_;              // guarded by mutex_
    ExportOutcome outcome_;  // guarded by mutex_
};

// The status line after a run that wrote its files: "Exported 250 frames to
// /x/clip.avi (manifest /x/clip.avi.manifest.json)", followed by "; it is
// incomplete: ..." when something could not be read.
std::string export_done_text(const ExportOutcome& outcome);
// What an export lacks: "" when nothing was skipped and no read failed, else
// "3 unit(s) of the source were skipped, 2 read(s) of the source failed".
std::string incomplete_text(uint64_t skipped_units, uint32_t failed_reads);
// The message box after a failure: the file and the reason, the file named
// once whether or not the reason names it already.
std::string export_failure_text(const ExportOutcome& outcome);

}  // namespace player::model
