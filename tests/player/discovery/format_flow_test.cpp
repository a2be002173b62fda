// The window's format command: which drive, both questions, the release of
// the open media, and what the user is told.
#include "player/discovery/format_flow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>

#include "platform/message_box.h"
#include "player/discovery/disk_fixtures.h"
#include "player/discovery/drive_detect.h"
#include "player/discovery/drive_pick.h"

using namespace disk_fixtures;
using discovery::FormatOutcome;

namespace {

// One shown message box, kept in the order shown so the test can check each question and result by
// position.
struct Box {
    std::string text, caption;
};

// Answers the questions in order (OK when the list runs out) and counts
// the driver device's writes.
class Harness {
public:
    // Installs process-wide hooks capturing this. The box hook records every box and pops the next
    // scripted answer, returning OK once the list is empty. The driver hook counts only write
    // calls.
    explicit Harness(std::deque<int> answers)
        : answers_(std::move(answers))
    {
        platform::set_message_box_hook([this](const std::string& text, const std::string& caption, unsigned) {
            boxes.push_back(Box{text, caption});
            if (answers_.empty())
                return platform::kIdOk;
            const int a = answers_.front();
            answers_.pop_front();
            return a;
        });
        platform::set_driver_hook([this](const platform::DriverCall& c) {
            if (c.code == platform::kIoctlQmtWrite)
                ++writes;
            // fault_at 0 never faults because the && short-circuits. Otherwise only the write
            // whose count equals fault_at returns EIO; with fault_at 20, the first 19 writes
            // succeed.
            return fault_at && writes == fault_at ? platform::DriverFault{0, 0, EIO} : platform::DriverFault{};
        });
    }
    // Both hooks are cleared here because their lambdas hold this; a later box or driver call
    // would otherwise reach a destroyed Harness.
    ~Harness()
    {
        platform::set_message_box_hook(nullptr);
        platform::set_driver_hook(nullptr);
    }
    std::vector<Box> boxes;
    std::atomic<int> writes{0};
    int fault_at = 0;

private:
    std::deque<int> answers_;
};

}  // namespace

// Each case sets up a fresh image and Harness, so answers, write counts and the hooks never carry
// over from one case to the next.
TEST(FormatFlow, QuestionsReleaseAndResult)
{
    test_support::ScratchDir dir;
    const std::string path = dir.file("mzr.dd");
    // Maps drive number 3 to the scratch image so find_drive(3) below resolves to it. The variable
    // is unset at the end of the test.
    setenv(platform::kDriveMapEnv, ("3=" + path).c_str(), 1);
    const int kOk = platform::kIdOk, kCancel = platform::kIdCancel;
    struct Case {
        const char* what;
        int selected;
        bool with_drive;
        std::deque<int> answers;
        int fault_at;
        FormatOutcome outcome;
        // Compared as prefixes, so a box may carry more text than listed here.
        std::vector<std::string> boxes;  // the start of each box's text
        bool released;
    };
    // The second question names the drive number, its path and the size read from the image, so
    // the expected prefix has to be built from path.
    const std::string erase = discovery::kEraseQuestion, second = "Format drive 3 (" + path + ", MZR 250GB) now?";
    // Selections -1 and 17 return kNothing with no box. Selection 0 without a drive gets
    // kNotADrive. Both cancels leave the media unreleased. A release happens only once both
    // questions are answered OK.
    const Case cases[] = {
        {"nothing chosen yet", -1, false, {}, 0, FormatOutcome::kNothing, {}, false},
        {"past the sixteenth entry", 17, true, {}, 0, FormatOutcome::kNothing, {}, false},
        {"a file is open", 0, false, {}, 0, FormatOutcome::kNotADrive, {discovery::kNotADriveText}, false},
        {"cancel at the first question", 16, true, {kCancel}, 0, FormatOutcome::kCancelled, {erase}, false},
        {"cancel at the second question",
         1,
         true,
         {kOk, kCancel},
         0,
         FormatOutcome::kCancelled,
         {erase, second},
         false},
        {"a write fails",
         1,
         true,
         {kOk, kOk},
         20,
         FormatOutcome::kFailed,
         {erase, second, "The video drive was not formatted: writing 40 sectors at sector 760"},
         true},
        {"the sixteenth entry, formatted",
         16,
         true,
         {kOk, kOk},
         0,
         FormatOutcome::kDone,
         {erase, second, discovery::kFormattedText},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The image is rewritten for every case because a finished format, or one cut short at
        // write 20, changes it. The check at the end needs the unformatted image to start from.
        mzr_drive(path, mzr::marketed_sectors(250));
        discovery::ListedDrive d;
        std::string why;
        ASSERT_TRUE(discovery::find_drive(3, &d, &why)) << why;
        Harness h(c.answers);
        h.fault_at = c.fault_at;
        bool released = false;
        discovery::FormatRequest request;
        request.selected_drive = c.selected;
        request.drive = c.with_drive ? &d : nullptr;
        request.release = [&released] { released = true; };
        EXPECT_EQ(discovery::run_format(request, nullptr), c.outcome);
        ASSERT_EQ(h.boxes.size(), c.boxes.size());
        for (size_t i = 0; i < c.boxes.size(); ++i)
            EXPECT_EQ(h.boxes[i].text.rfind(c.boxes[i], 0), 0u) << h.boxes[i].text;
        if (c.outcome == FormatOutcome::kFailed) {
            // Only failures are checked for the "Error" caption; other results leave the caption
            // unchecked.
            EXPECT_EQ(h.boxes.back().caption, "Error");
        }
        EXPECT_EQ(released, c.released);
        // When the media is not released, no write may reach the driver. Formatting must not start
        // before the release callback has run.
        if (!c.released) {
            EXPECT_EQ(h.writes, 0);
        }
        uint8_t type = 0;
        // detect_path still recognises the drive after every outcome except kDone. A write failing
        // part way through leaves it detectable.
        EXPECT_EQ(discovery::detect_path(path, &type, &why), c.outcome != FormatOutcome::kDone);
    }
    unsetenv(platform::kDriveMapEnv);
}
