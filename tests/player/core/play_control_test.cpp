/*
 * Drives PlayControl through command strings against fake media and source controls that write
 * every graph call into one shared Trace. Each test then compares the trace text, the play state
 * and the speed label. attach must come before any command; without it every command does nothing.
 * The cases cover pausing and resuming, turning direction, speed steps with their wraparound,
 * single steps, seeks and their error box, restarting the graph around a change, and pausing at
 * the end of the recording while windows still wait for their last pictures.
 */
#include "player/core/play_control.h"

#include <gtest/gtest.h>

#include "player/core/fake_controls.h"
#include "platform/message_box.h"

using player::PlayControl;
using test_support::FakeMediaControl;
using test_support::FakeSourceControl;
using test_support::Trace;

namespace {

// One letter a command: F forward, B backward, S step forward, s step
// backward, - slower, + faster, X stop, P pause, H begin, E end.
void run_commands(PlayControl& pc, const std::string& commands)
{
    // An unknown letter fails the test through FAIL(), which returns from this function, so the
    // rest of the string is not run.
    for (char c : commands) {
        switch (c) {
        case 'F':
            pc.play_forward();
            break;
        case 'B':
            pc.play_backward();
            break;
        case 'S':
            pc.step_forward();
            break;
        case 's':
            pc.step_backward();
            break;
        case '-':
            pc.slower();
            break;
        case '+':
            pc.faster();
            break;
        case 'X':
            pc.stop();
            break;
        case 'P':
            pc.pause();
            break;
        case 'H':
            pc.begin();
            break;
        case 'E':
            pc.end();
            break;
        default:
            FAIL() << "no command " << c;
        }
    }
}

// The setup commands run first and the trace is then cleared, so only the calls made by command
// are compared. calls is the expected space-separated trace text, and state and label are what
// must hold afterwards.
struct Case {
    const char* name;
    uint8_t audio_type;
    const char* setup;    // commands before the trace starts
    const char* command;  // commands whose calls are checked
    const char* calls;
    uint32_t state;
    const char* label;
};

// Speed indexes run 1 to 8 with 4 as 1x, and SetSpeed takes the rate in thousandths. Setup F---
// moves the index from 4 to 1 (0.10x), so one more slower wraps to 4 and SetSpeed(1000,1,1). F++++
// ends at 8 (16x), so one more faster wraps back to 1x. With a nonzero audio type, reaching 1x
// while running also stops and reruns the graph, but in STEP it only sets the speed. Forward
// toggles RUN and PAUSE, and backward from STOP first turns the direction round.
const Case kCases[] = {
    {"forward in RUN pauses", 0, "F", "F", "Pause", player::kStatePause, "1x"},
    {"forward again resumes", 0, "FF", "F", "Run", player::kStateRun, "1x"},
    {"backward from STOP turns round and runs", 0, "", "B", "SetSpeed(1000,-1,1) Run", player::kStateRun, "-1x"},
    {"backward while backward pauses", 0, "B", "B", "Pause", player::kStatePause, "-1x"},
    {"forward while backward turns round, no stop", 0, "B", "F", "SetSpeed(1000,1,1)", player::kStateRun, "1x"},
    {"forward while backward with audio at 1x restarts", 2, "B", "F", "SetSpeed(1000,1,1) Stop Run", player::kStateRun,
     "1x"},
    {"slower below 0.10x wraps to 1x", 0, "F---", "-", "SetSpeed(1000,1,1)", player::kStateRun, "1x"},
    {"faster above 16x with audio restarts", 7, "F++++", "+", "Stop SetSpeed(1000,1,1) Run", player::kStateRun, "1x"},
    {"faster to 1x with audio in STEP only sets the speed", 7, "++++S", "+", "SetSpeed(1000,1,1)", player::kStateStep,
     "1x"},
    {"0.10x backward", 0, "B--", "-", "SetSpeed(100,-1,1)", player::kStateRun, "-0.10x"},
    {"16x forward", 0, "F+++", "+", "SetSpeed(16000,1,1)", player::kStateRun, "16x"},
    {"step from PAUSE runs the graph", 0, "FF", "S", "Run Step(1)", player::kStateStep, "1x"},
    {"step backward turns round first", 0, "F", "s", "SetSpeed(1000,-1,1) Step(1)", player::kStateStep, "-1x"},
    {"forward from STEP runs freely", 0, "S", "F", "Step(0)", player::kStateRun, "1x"},
    {"forward from STEP with audio at 1x restarts", 6, "S", "F", "Step(0) Stop Run", player::kStateRun, "1x"},
    {"stop from STEP ends single steps", 0, "S", "X", "Step(0) Stop", player::kStateStop, "1x"},
    {"pause from RUN", 0, "F", "P", "Pause", player::kStatePause, "1x"},
    {"pause in STEP changes nothing", 0, "S", "P", "", player::kStateStep, "1x"},
    {"end stands still at the latest time", 0, "", "E", "Seek(5000) Run Pause", player::kStatePause, "1x"},
    {"begin from backward play", 0, "B", "H", "Stop SetSpeed(1000,1,1) Edge(0) Run", player::kStateRun, "1x"},
};

}  // namespace

TEST(PlayControl, CommandsMoveTheStateMachineAndCallTheGraphInOrder)
{
    // Each case gets fresh fakes and a fresh PlayControl, so no state carries over between cases;
    // the audio type comes from the case.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Trace trace;
        FakeMediaControl media(&trace);
        FakeSourceControl source(&trace);
        PlayControl pc;
        pc.attach(&media, &source, c.audio_type, 1);
        run_commands(pc, c.setup);
        trace.calls.clear();
        run_commands(pc, c.command);
        EXPECT_EQ(trace.text(), c.calls);
        EXPECT_EQ(pc.state(), c.state);
        EXPECT_EQ(pc.label(), c.label);
    }
}

// Indexes below 1x print with two decimals and 1x and above as whole numbers, with a minus sign
// when backward. speed_index_of maps a rate back to its index (2000 to 5) and gives 0 for a rate
// not in the table, such as 3000.
TEST(PlayControl, SpeedLabels)
{
    const struct {
        uint32_t index;
        int32_t direction;
        const char* label;
    } rows[] = {{1, -1, "-0.10x"}, {2, 1, "0.25x"}, {3, -1, "-0.50x"}, {4, 1, "1x"}, {5, -1, "-2x"}, {8, 1, "16x"}};
    for (const auto& r : rows)
        EXPECT_EQ(player::speed_label(r.index, r.direction), r.label) << r.index;
    EXPECT_EQ(player::speed_index_of(2000), 5u);
    EXPECT_EQ(player::speed_index_of(3000), 0u);
}

// seek_time stops the graph, seeks and runs again even when the seek fails; it then returns false
// and shows one error box, which the recorder answers with OK.
TEST(PlayControl, FailedSeekIsReportedAndPlaybackGoesOn)
{
    Trace trace;
    FakeMediaControl media(&trace);
    FakeSourceControl source(&trace);
    source.seek_result = HDA_E_ARG;
    PlayControl pc;
    pc.attach(&media, &source, 0, 1);
    pc.play_forward();
    trace.calls.clear();
    platform::MessageBoxRecorder boxes(platform::kIdOk);
    EXPECT_FALSE(pc.seek_time(77));
    EXPECT_EQ(trace.text(), "Stop Seek(77) Run");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Search time cannot be found on the hard drive");
    EXPECT_EQ(boxes.boxes()[0].caption, "ERROR");
    // The slider's seek keeps quiet and follows the direction of play.
    pc.play_backward();
    trace.calls.clear();
    EXPECT_FALSE(pc.seek_slider(78));
    EXPECT_EQ(trace.text(), "Stop Seek(78) Run");
    // seek_slider makes the same calls without a box and keeps the backward direction set before
    // it.
    EXPECT_EQ(pc.direction(), -1);
    EXPECT_EQ(boxes.boxes().size(), 1u);
}

TEST(PlayControl, WithoutAGraphNothingHappens)
{
    // Commands before attach leave the state at STOP, and faster leaves the speed at its normal
    // index.
    PlayControl pc;
    pc.play_forward();
    pc.step_forward();
    pc.faster();
    pc.end();
    EXPECT_FALSE(pc.seek_time(1));
    EXPECT_EQ(pc.state(), player::kStateStop);
    EXPECT_EQ(pc.speed_index(), player::kNormalSpeedIndex);
}

// The audio channel switch stops the graph around the change and leaves it
// as the play state says: a paused or stopped player is not started.
TEST(PlayControl, RestartGraphKeepsTheGraphWithThePlayState)
{
    // restart_graph always stops first and runs the given change, then runs the graph for RUN or
    // STEP, pauses it for PAUSE and leaves it stopped for STOP. The play state is kept, so STEP
    // stays STEP after its Run.
    const struct {
        const char* setup;
        const char* calls;
        uint32_t state;
    } rows[] = {
        {"", "Stop change", player::kStateStop},
        {"F", "Stop change Run", player::kStateRun},
        {"FF", "Stop change Pause", player::kStatePause},
        {"S", "Stop change Run", player::kStateStep},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.setup);
        Trace trace;
        FakeMediaControl media(&trace);
        FakeSourceControl source(&trace);
        PlayControl pc;
        pc.attach(&media, &source, 2, 1);
        run_commands(pc, r.setup);
        trace.calls.clear();
        pc.restart_graph([&] { trace.add("change"); });
        EXPECT_EQ(trace.text(), r.calls);
        EXPECT_EQ(pc.state(), r.state);
    }
}

// At the end of the recording RUN and STEP become PAUSE, the windows keeping
// their pictures; any other state, or a filter not at the end, is left as
// it is.
TEST(PlayControl, PauseAtEndOfTheRecording)
{
    // pause_at_end returns true only when it paused. A STEP at the end first ends single stepping
    // with Step(0), while a filter not at the end, a PAUSE or a STOP gives false and no call.
    const struct {
        const char* setup;
        uint32_t at_end;
        bool paused;
        const char* calls;
        uint32_t state;
    } rows[] = {
        {"F", 1, true, "Pause", player::kStatePause}, {"F", 0, false, "", player::kStateRun},
        {"B", 1, true, "Pause", player::kStatePause}, {"S", 1, true, "Step(0) Pause", player::kStatePause},
        {"FF", 1, false, "", player::kStatePause},    {"", 1, false, "", player::kStateStop},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.setup) + " at_end " + std::to_string(r.at_end));
        Trace trace;
        FakeMediaControl media(&trace);
        FakeSourceControl source(&trace);
        PlayControl pc;
        pc.attach(&media, &source, 0, 1);
        run_commands(pc, r.setup);
        trace.calls.clear();
        source.at_end = r.at_end;
        EXPECT_EQ(pc.pause_at_end(), r.paused);
        EXPECT_EQ(trace.text(), r.calls);
        EXPECT_EQ(pc.state(), r.state);
    }
    // A PlayControl with nothing attached never pauses at the end.
    PlayControl detached;
    EXPECT_FALSE(detached.pause_at_end());
}

namespace {

// Windows whose last picture waits while `waiting` is set; showing them is
// written into the trace.
class FakeEndPictures : public player::EndPictures {
public:
    explicit FakeEndPictures(Trace* trace)
        : trace_(trace)
    {
    }
    // Starts true, so an end pause waits until the test clears it.
    bool waiting = true;
    bool pictures_waiting() const override { return waiting; }
    // Only records the call; waiting is left as it is.
    void show_waiting_pictures() override { trace_->add("ShowWaiting"); }

private:
    Trace* trace_;
};

}  // namespace

// The end pause waits while a window's last picture waits for its time, and
// shows what waits once it pauses; a stalled window holds it no longer than
// the limit of the speed. A user's pause leaves the waiting picture alone.
TEST(PlayControl, PauseAtEndWaitsForTheLastPictures)
{
    Trace trace;
    FakeMediaControl media(&trace);
    FakeSourceControl source(&trace);
    FakeEndPictures pictures(&trace);
    PlayControl pc;
    pc.attach(&media, &source, 0, 1);
    pc.set_end_pictures(&pictures);
    run_commands(pc, "B");
    trace.calls.clear();
    source.at_end = 1;
    // At the end with a picture still waiting, pause_at_end returns false and play stays in RUN.
    // Once nothing waits it pauses and only then shows the waiting pictures, in that order.
    EXPECT_FALSE(pc.pause_at_end());
    EXPECT_EQ(pc.state(), player::kStateRun);
    pictures.waiting = false;
    EXPECT_TRUE(pc.pause_at_end());
    EXPECT_EQ(trace.text(), "Pause ShowWaiting");

    // Stalled: paused once the limit has passed, not before.
    source.at_end = 0;
    // B from the paused backward state resumes backward play, so the end wait starts over, this
    // time with a picture that never stops waiting.
    run_commands(pc, "B");
    source.at_end = 1;
    pictures.waiting = true;
    trace.calls.clear();
    const uint32_t t0 = platform::tick_count();
    platform::Event never(true, false);
    // Polls every 10 ms and gives up at ten times the limit for the current speed index, so a wait
    // that is never timed cannot hang the test.
    while (!pc.pause_at_end() && platform::tick_count() - t0 < 10 * player::end_wait_limit_ms(pc.speed_index()))
        platform::wait_for(never, 10);
    // Pausing no sooner than the limit shows the stall is timed out rather than skipped.
    EXPECT_GE(platform::tick_count() - t0, player::end_wait_limit_ms(pc.speed_index()));
    EXPECT_EQ(trace.text(), "Pause ShowWaiting");
    EXPECT_EQ(pc.state(), player::kStatePause);

    trace.calls.clear();
    run_commands(pc, "BP");
    // Only Run and Pause appear: a user's pause makes no ShowWaiting call.
    EXPECT_EQ(trace.text(), "Run Pause");
    pc.detach();
    pc.attach(&media, &source, 0, 1);
    run_commands(pc, "F");
    trace.calls.clear();
    // After detach and a new attach the end pictures are no longer set, so the pause comes at once
    // with no ShowWaiting, although waiting is still true.
    EXPECT_TRUE(pc.pause_at_end()) << "detach forgets the windows";
    EXPECT_EQ(trace.text(), "Pause");
}

// A picture waits at most the longest frame interval at the playing speed.
TEST(PlayControl, EndWaitLimitFollowsTheSpeed)
{
    // Index 4 (1x) and faster speeds, as well as the indexes 0 and 9 outside the table, give 2000
    // ms. Slower speeds give longer limits, such as 6500 ms at 0.25x and 15500 ms at 0.10x.
    const struct {
        uint32_t speed_index;
        uint32_t ms;
    } rows[] = {{1, 15500}, {2, 6500}, {3, 3500}, {4, 2000}, {5, 2000}, {8, 2000}, {0, 2000}, {9, 2000}};
    for (const auto& r : rows)
        EXPECT_EQ(player::end_wait_limit_ms(r.speed_index), r.ms) << r.speed_index;
}
