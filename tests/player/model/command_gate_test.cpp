/*
 * Checks CommandGate's admission rules. With nothing under way, every command runs. begin_open or
 * begin_export makes the gate busy: closing and exit commands are queued once each, media commands
 * are refused, and window commands such as Minimize, About and Menu still run. end_open and
 * end_export hand back the queue only when the last holder ends, and give an empty vector when
 * nothing was queued.
 */
#include "player/model/command_gate.h"

#include <gtest/gtest.h>

#include "player/model/commands.h"

using namespace player::model;

namespace {

TEST(CommandGate, RunsEverythingWhenNoOpenIsUnderWay)
{
    CommandGate g;
    for (uint32_t c : {kCmdPlay, kCmdOpenFile, kCmdCloseMedia, kCmdFormat, kCmdExit})
        EXPECT_EQ(g.admit(c), Admission::kRun) << c;
}

TEST(CommandGate, DuringAnOpenReleasesAreQueuedAndMediaCommandsRefused)
{
    CommandGate g;
    g.begin_open();
    const std::pair<uint32_t, Admission> cases[] = {
        {kCmdCloseMedia, Admission::kQueued},   {kCmdExit, Admission::kQueued},
        {kCmdClose, Admission::kQueued},        {kCmdOpenFile, Admission::kRefused},
        {kCmdLoadDrive0, Admission::kRefused},  {kCmdFormat, Admission::kRefused},
        {kCmdPlay, Admission::kRefused},        {kCmdPlayBackward, Admission::kRefused},
        {kCmdStepForward, Admission::kRefused}, {kCmdFaster, Admission::kRefused},
        {kCmdBegin, Admission::kRefused},       {kCmdGo, Admission::kRefused},
        {kCmdSliderSeek, Admission::kRefused},  {kCmdAudioChannel1, Admission::kRefused},
        {kCmdView4, Admission::kRefused},       {kCmdMinimize, Admission::kRun},
        {kCmdAbout, Admission::kRun},           {kCmdMenu, Admission::kRun},
    };
    for (auto [command, admission] : cases)
        EXPECT_EQ(g.admit(command), admission) << command;
    // Admitting Close Media again while busy leaves one entry for it, so end_open returns three
    // commands in the order they were first admitted.
    g.admit(kCmdCloseMedia);  // a second Close is not queued twice
    const auto queued = g.end_open();
    EXPECT_EQ(queued, (std::vector<uint32_t>{kCmdCloseMedia, kCmdExit, kCmdClose}));
    EXPECT_FALSE(g.opening());
    EXPECT_EQ(g.admit(kCmdPlay), Admission::kRun);
    // After the queue is handed out it is empty, so a second end_open returns nothing.
    EXPECT_TRUE(g.end_open().empty());
}

TEST(CommandGate, AnExportHoldsTheMediaAsAnOpenDoes)
{
    CommandGate g;
    g.begin_export();
    EXPECT_TRUE(g.busy());
    // An export makes the gate busy without counting as an open, so opening() stays false.
    EXPECT_FALSE(g.opening());
    for (uint32_t c : {kCmdPlay, kCmdArchive, kCmdArchiveIn, kCmdOpenFile, kCmdView4})
        EXPECT_EQ(g.admit(c), Admission::kRefused) << c;
    EXPECT_EQ(g.admit(kCmdMinimize), Admission::kRun);
    EXPECT_EQ(g.admit(kCmdExit), Admission::kQueued);
    // The queue waits for the last holder: an open ending under an export
    // hands nothing out.
    g.begin_open();
    EXPECT_TRUE(g.end_open().empty());
    // end_export releases the last hold, and only now does the Exit queued during the export come
    // out.
    EXPECT_EQ(g.end_export(), std::vector<uint32_t>{kCmdExit});
    EXPECT_FALSE(g.busy());
    EXPECT_EQ(g.admit(kCmdArchive), Admission::kRun);
}

}  // namespace
