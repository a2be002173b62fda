// The window's export job on the calling thread, over the real filter module
// and decoder on a dvrgen archive: each type is written whole with a
// manifest that verifies against the archive (the reads before the job
// included), Cancel before the first unit leaves nothing behind, and a
// folder that is not there fails naming the file and the reason.
#include "player/export/export_job.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/message_box.h"
#include "player/evidence/manifest_verify.h"
#include "player/export/session_archive_host.h"
#include "player/support/recordings.h"
#include "support/test_files.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

using namespace player;
using model::ExportKind;
namespace fs = std::filesystem;

namespace {

// Writes a two-channel archive without sound, opens it through choose_file and a PlaybackSession,
// and builds one SessionArchiveHost for every job in a test.
class ExportJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        archive_ = test_file_path("export_job.avr");
        player_test::ZuzArchivePlan plan;
        plan.channels = 2;
        plan.audio = false;
        ASSERT_TRUE(player_test::write_zuz_archive(archive_, plan));
        std::string error;
        ASSERT_TRUE(choose_file(archive_, &choice_, &error)) << error;
        ASSERT_TRUE(SUCCEEDED(session_.open(choice_, SessionOptions{})));
        host_ = std::make_unique<SessionArchiveHost>(session_, GraphOptions{}, 0, true);
    }

    ExportJobRequest request(ExportKind kind, const std::string& path)
    {
        ExportJobRequest rq;
        rq.kind = kind;
        rq.archive.source = session_.source();
        rq.archive.drive_type = choice_.record.drive_type;
        rq.archive.channel = 0;
        rq.archive.options.full_size = false;
        rq.archive.options.overlay_time = rq.archive.options.overlay_channel = false;
        // The native copy uses file type 2 and every other kind uses 1.
        rq.archive.options.file_type = kind == ExportKind::kNative ? 2 : 1;
        rq.archive.width = session_.image_width();
        rq.archive.height = session_.image_height();
        rq.archive.path = path;
        const uint32_t from = dvrgen::kStandardStart + 2, to = dvrgen::kStandardStart + 6;
        // MKV and MP4 receive the range directly. AVI and the native copy ask the job to set In
        // and Out itself, and the outcome's from and to report those marks.
        if (kind == ExportKind::kMkv || kind == ExportKind::kMp4) {
            rq.archive.begin = from;
            rq.archive.end = to;
        } else {
            rq.mark_range = true;
            rq.mark_from = from;
            rq.mark_to = to;
        }
        rq.record = choice_.record;
        rq.source_path = archive_;
        return rq;
    }

    std::string archive_;
    MediaChoice choice_;
    PlaybackSession session_;
    std::unique_ptr<SessionArchiveHost> host_;
    platform::MessageBoxRecorder boxes_;
};

TEST_F(ExportJobTest, EachTypeIsWrittenWithAManifestThatHoldsUp)
{
    const struct {
        ExportKind kind;
        const char* name;
        bool marks;  // In and Out set by the job
    } cases[] = {{ExportKind::kAvi, "job.avi", true},
                 {ExportKind::kNative, "job_copy.avr", true},
                 {ExportKind::kMkv, "job.mkv", false},
                 {ExportKind::kMp4, "job.mp4", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = test_file_path(c.name);
        model::ExportProgress progress;
        const model::ExportOutcome o = run_export_job(request(c.kind, path), session_, *host_, progress);
        ASSERT_TRUE(o.ok) << o.error;
        ASSERT_FALSE(o.files.empty());
        EXPECT_EQ(o.files.front(), path);
        EXPECT_EQ(o.manifest, path + ".manifest.json");
        EXPECT_TRUE(o.manifest_error.empty()) << o.manifest_error;
        // from stays 0 when the job set no marks.
        EXPECT_EQ(o.from != 0, c.marks);
        if (c.marks)
            EXPECT_LT(o.from, o.to);
        evidence::VerifyReport report;
        std::string error;
        // Checks the manifest against the source archive, so the hashes it records must match the
        // archive's bytes.
        ASSERT_TRUE(evidence::verify_manifest(o.manifest, archive_, &report, &error)) << error;
        EXPECT_TRUE(report.ok()) << evidence::verify_json(report);
        EXPECT_GT(report.ranges_checked, 0u);
        // The session must still be open after each job, because the next case reuses it.
        EXPECT_TRUE(session_.is_open());
        for (const std::string& f : o.files)
            fs::remove(f);
        fs::remove(o.manifest);
    }
}

TEST_F(ExportJobTest, CancelLeavesNothingAndAFailureNamesTheFile)
{
    for (ExportKind kind : {ExportKind::kAvi, ExportKind::kMkv}) {
        const std::string path = test_file_path(kind == ExportKind::kAvi ? "cancel.avi" : "cancel.mkv");
        model::ExportProgress progress;
        // Cancelling before the job runs must leave neither the output nor its .tmp, .csv or
        // manifest files.
        progress.cancel();
        const model::ExportOutcome o = run_export_job(request(kind, path), session_, *host_, progress);
        EXPECT_FALSE(o.ok);
        EXPECT_TRUE(o.cancelled) << o.error;
        for (const std::string& left : {path, path + ".tmp", path + ".csv", path + ".manifest.json"})
            EXPECT_FALSE(fs::exists(left)) << left;
    }
    // A folder under the test path that is never created.
    const std::string nowhere = test_file_path("missing") + "/clip.mkv";
    model::ExportProgress progress;
    const model::ExportOutcome o = run_export_job(request(ExportKind::kMkv, nowhere), session_, *host_, progress);
    EXPECT_FALSE(o.ok);
    EXPECT_FALSE(o.cancelled);
    // The failure text must carry both the full path and the system's reason for the missing
    // folder.
    const std::string text = model::export_failure_text(o);
    EXPECT_NE(text.find(nowhere), std::string::npos) << text;
    EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
}

}  // namespace
