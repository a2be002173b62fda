/*
 * Exercises two IReferenceClock implementations through a sink that records each callback. The
 * system clock must never go back in time and must fire an advice no earlier than its time, and
 * only once. A pending advice can be cancelled, and a negative offset is refused. The test clock
 * is moved by hand, and each advice must fire exactly when time reaches it, in order, and at once
 * if its time has already passed.
 */
#include "graph/reference_clock.h"

#include <gtest/gtest.h>

#include "graph/testing/test_clock.h"
#include "platform/sync.h"

namespace {

// Counts calls and signals an event per call.
struct Sink : IReferenceClockSink {
    // The call can come from the clock's timer thread, hence the atomic fields; the event lets the
    // test block until it arrives.
    void ClockTimeReached(DWORD_PTR cookie) override
    {
        last = cookie;
        ++calls;
        fired.set();
    }
    std::atomic<DWORD_PTR> last{0};
    std::atomic<int> calls{0};
    platform::Event fired{false, false};
};

TEST(ReferenceClock, SystemClockIsMonotonicAndFiresAdvices)
{
    IReferenceClock* clock = nullptr;
    ASSERT_EQ(graph::CSystemClock::create(&clock), S_OK);
    REFERENCE_TIME a = 0, b = 0;
    clock->GetTime(&a);
    clock->GetTime(&b);
    EXPECT_LE(a, b);

    Sink sink;
    DWORD_PTR cookie = 0;
    ASSERT_EQ(clock->AdviseTime(b, 20 * 10000, &sink, &cookie), S_OK);  // in 20 ms
    ASSERT_EQ(platform::wait_for(sink.fired, 5000), platform::kWaitObject0);
    REFERENCE_TIME now = 0;
    clock->GetTime(&now);
    // The callback must not come early: the time read after the wake is at least b plus the 20 ms
    // period, since 10000 units of 100 ns make a millisecond.
    EXPECT_GE(now, b + 20 * 10000);
    EXPECT_EQ(sink.last.load(), cookie);
    // Once fired, the cookie is no longer pending, so Unadvise reports S_FALSE rather than S_OK.
    EXPECT_EQ(clock->Unadvise(cookie), S_FALSE) << "already fired";

    DWORD_PTR never = 0;
    // An hour ahead, so it cannot fire during the test, and Unadvise finds it still pending.
    ASSERT_EQ(clock->AdviseTime(now, 3600LL * 10000000, &sink, &never), S_OK);
    EXPECT_EQ(clock->Unadvise(never), S_OK);
    EXPECT_EQ(clock->AdviseTime(now, -1, &sink, &never), E_INVALIDARG);
    EXPECT_EQ(clock->Release(), 0u) << "the timer thread is joined";
    // Only the first advice ever called back; the cancelled one never did.
    EXPECT_EQ(sink.calls.load(), 1);
}

TEST(ReferenceClock, TestClockFiresInOrderAsItMoves)
{
    auto* clock = new graph::testing::CTestClock(100);
    clock->NonDelegatingAddRef();
    Sink early, late;
    DWORD_PTR c1 = 0, c2 = 0;
    // Both advices are relative to base 100: the early one is due at 150, the late one at 180.
    clock->AdviseTime(100, 50, &early, &c1);
    clock->AdviseTime(100, 80, &late, &c2);
    // 149 is one unit short of 150. The checks right after set_time do not wait, so a due advice
    // must be called back within set_time itself.
    clock->set_time(149);
    EXPECT_EQ(early.calls.load(), 0);
    clock->set_time(150);
    EXPECT_EQ(early.calls.load(), 1);
    EXPECT_EQ(late.calls.load(), 0);
    // advance moves the clock by 100, from 150 to 250, past the late advice's 180.
    clock->advance(100);
    EXPECT_EQ(late.calls.load(), 1);
    DWORD_PTR c3 = 0;
    // Due at 10, long before the clock's 250.
    clock->AdviseTime(0, 10, &early, &c3);
    EXPECT_EQ(early.calls.load(), 2) << "a past time fires at once";
    clock->Release();
}

}  // namespace
