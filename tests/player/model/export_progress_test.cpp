/*
 * Checks ExportProgress, which is shared between a worker thread and the window, along with the
 * texts built from an ExportOutcome. The worker sets progress and finishes with an outcome; the
 * window reads a View, cancels and resets. The first test orders its steps by waiting: the worker
 * spins until cancelled() sees the main thread's cancel, so finish always comes after cancel.
 */
#include "player/model/export_progress.h"

#include <gtest/gtest.h>

#include <thread>

using namespace player::model;

namespace {

TEST(ExportProgress, WorkerReportsWindowReadsAndCancels)
{
    ExportProgress p;
    std::thread worker([&] {
        p.set(-5, "Archiving CH01...");
        p.set(2000, "");  // clamped; an empty text keeps the last
        while (!p.cancelled())
            std::this_thread::yield();
        ExportOutcome o;
        o.cancelled = true;
        p.finish(o);
    });
    p.cancel();
    worker.join();
    // The view shows kRange for the out-of-range 2000 and keeps the first text, since the empty
    // one was ignored.
    const ExportProgress::View v = p.view();
    EXPECT_TRUE(v.finished);
    EXPECT_EQ(v.permille, ExportProgress::kRange);
    EXPECT_EQ(v.text, "Archiving CH01...");
    EXPECT_TRUE(p.outcome().cancelled);
    // reset clears the cancel flag, the finished state and the outcome, so the object can serve
    // another export.
    p.reset();
    EXPECT_FALSE(p.cancelled());
    EXPECT_FALSE(p.view().finished);
    EXPECT_FALSE(p.outcome().cancelled);
}

TEST(ExportProgress, TextsNameTheFileOnce)
{
    ExportOutcome o;
    o.path = "/x/clip.avi";
    o.error = "Cannot write /x/clip.avi: No space left on device";
    // An error that already names the path is shown alone, and otherwise the path is inserted;
    // once files were saved, a manifest error is reported as a partial success.
    EXPECT_EQ(export_failure_text(o), "The export failed: Cannot write /x/clip.avi: No space left on device");
    o.error = "the source stopped answering";
    EXPECT_EQ(export_failure_text(o), "The export to /x/clip.avi failed: the source stopped answering");
    o.files = {"/x/clip.avi"};
    o.manifest_error = "Permission denied";
    EXPECT_EQ(export_failure_text(o), "The export is saved as /x/clip.avi, but its manifest is not: Permission denied");

    ExportOutcome done;
    done.ok = true;
    done.path = "/x/clip.avi";
    done.files = {"/x/clip.avi", "/x/clip-0.avi", "/x/clip-1.avi"};
    done.frames = 250;
    done.manifest = "/x/clip.avi.manifest.json";
    EXPECT_EQ(export_done_text(done),
              "Exported 250 frames to /x/clip.avi and 2 more files (manifest /x/clip.avi.manifest.json)");
    // The incomplete text is appended after the manifest, separated by a semicolon.
    done.incomplete = incomplete_text(3, 2);
    EXPECT_EQ(export_done_text(done), "Exported 250 frames to /x/clip.avi and 2 more files (manifest "
                                      "/x/clip.avi.manifest.json); it is incomplete: 3 unit(s) of the source were "
                                      "skipped, 2 read(s) of the source failed");
    // Zero skips and zero failed reads give an empty text, and only the nonzero counts are listed.
    EXPECT_EQ(incomplete_text(0, 0), "");
    EXPECT_EQ(incomplete_text(0, 1), "1 read(s) of the source failed");
}

}  // namespace
