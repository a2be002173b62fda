#include "player/core/end_watch.h"

#include <gtest/gtest.h>

#include "player/core/fake_controls.h"
#include "player/core/play_control.h"

using player::EndWatch;
using player::PlayControl;
using test_support::FakeMediaControl;
using test_support::FakeSourceControl;
using test_support::Trace;

// The watch pauses a playing session once the filter reports the end, and
// leaves it alone before; stop joins its thread at once.
TEST(EndWatch, PausesPlaybackAtTheEndOfTheRecording)
{
    Trace trace;
    FakeMediaControl media(&trace);
    FakeSourceControl source(&trace);
    PlayControl pc;
    pc.attach(&media, &source, 0, 1);
    pc.play_forward();
    EndWatch watch;
    ASSERT_TRUE(watch.start(&pc, 5));
    platform::Event never(true, false);
    platform::wait_for(never, 30);
    EXPECT_EQ(pc.state(), player::kStateRun);
    source.at_end = 1;
    for (int waited = 0; waited < 5000 && pc.state() != player::kStatePause; waited += 5)
        platform::wait_for(never, 5);
    EXPECT_EQ(pc.state(), player::kStatePause);
    const uint32_t t0 = platform::tick_count();
    watch.stop();
    EXPECT_LT(platform::tick_count() - t0, 1000u);
    EXPECT_FALSE(watch.running());
    EXPECT_EQ(trace.text(), "Run Pause");
    EXPECT_FALSE(watch.start(nullptr));
}
