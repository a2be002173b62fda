#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace platform;

namespace {

TEST(MessageBox, DefaultAgreesOnlyToPlainNotices)
{
    const std::pair<unsigned, int> cases[] = {
        {kMbOk, kIdOk},
        {kMbOk | kMbIconError, kIdOk},
        {kMbOkCancel | kMbIconWarning, kIdCancel},  // e.g. "format this drive?"
        {kMbYesNo, kIdNo},
        {kMbYesNoCancel, kIdCancel},
        {kMbRetryCancel, kIdCancel},
        {kMbAbortRetryIgnore, kIdAbort},
    };
    for (const auto& [buttons, answer] : cases)
        EXPECT_EQ(default_message_box_answer(buttons), answer) << buttons;
    testing::internal::CaptureStderr();
    EXPECT_EQ(message_box("Drive not found", "Error", kMbOk), kIdOk);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Drive not found\n");
}

TEST(MessageBox, RecorderCapturesAndRestoresThePreviousHook)
{
    int outer_calls = 0;
    set_message_box_hook([&](const std::string&, const std::string&, unsigned) {
        ++outer_calls;
        return kIdRetry;
    });
    {
        MessageBoxRecorder rec(kIdYes);
        EXPECT_EQ(message_box("Format?", "WARNING", kMbYesNo), kIdYes);
        rec.set_answer(kIdNo);
        EXPECT_EQ(message_box("Again?", "WARNING", kMbYesNo), kIdNo);
        ASSERT_EQ(rec.count(), 2u);
        EXPECT_EQ(rec.boxes()[0].text, "Format?");
        EXPECT_EQ(rec.boxes()[0].caption, "WARNING");
        EXPECT_EQ(rec.boxes()[1].buttons, kMbYesNo);
    }
    EXPECT_EQ(message_box("x", "Error", kMbOk), kIdRetry);
    EXPECT_EQ(outer_calls, 1);
    set_message_box_hook(nullptr);
}

TEST(MessageBox, ThreadsMayShowBoxesAtOnce)
{
    MessageBoxRecorder rec;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 100; ++i)
                message_box("read failed", "Error", kMbOk);
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(rec.count(), 400u);
}

}  // namespace
