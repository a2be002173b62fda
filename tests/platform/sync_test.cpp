/*
 * Tests the platform's wait primitives: events, counting semaphores, threads and critical
 * sections. All are waited on through wait_for and wait_for_multiple, which answer kWaitObject0
 * plus the index of the signalled object, kWaitTimeout or kWaitFailed. Event takes manual-reset
 * first and the initial state second. Semaphore takes the initial count and then the maximum.
 */
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace platform;

TEST(Event, AutoResetWakesOneWaitAndResets)
{
    Event ev(false, true);
    EXPECT_EQ(wait_for(ev, 0), kWaitObject0);
    EXPECT_EQ(wait_for(ev, 0), kWaitTimeout);  // taken by the first wait
    ev.set();
    EXPECT_TRUE(ev.is_set());
    ev.reset();
    EXPECT_EQ(wait_for(ev, 10), kWaitTimeout);
}

TEST(Event, ManualResetStaysSetUntilReset)
{
    Event ev(true, false);
    EXPECT_EQ(wait_for(ev, 0), kWaitTimeout);
    ev.set();
    EXPECT_EQ(wait_for(ev, 0), kWaitObject0);
    EXPECT_EQ(wait_for(ev, 0), kWaitObject0);
    ev.reset();
    EXPECT_EQ(wait_for(ev, 0), kWaitTimeout);
}

TEST(Semaphore, CountsAndRespectsMaximum)
{
    Semaphore sem(1, 2);
    long prev = -1;
    // prev gets the count before the release, which is 1. The count is now 2, the maximum, so
    // another release fails, and a release of 0 fails too.
    EXPECT_TRUE(sem.release(1, &prev));
    EXPECT_EQ(prev, 1);
    EXPECT_FALSE(sem.release(1));  // would pass the maximum
    EXPECT_FALSE(sem.release(0));
    EXPECT_EQ(wait_for(sem, 0), kWaitObject0);
    EXPECT_EQ(wait_for(sem, 0), kWaitObject0);
    EXPECT_EQ(wait_for(sem, 0), kWaitTimeout);
}

TEST(Wait, MultipleReportsWhichObjectOrTimeout)
{
    // a is manual-reset and b auto-reset, both unsignalled, and s starts empty.
    Event a(true, false), b(false, false);
    Semaphore s(0, 4);
    Waitable* objs[] = {&a, &b, &s};
    EXPECT_EQ(wait_for_multiple(objs, 3, false, 20), kWaitTimeout);
    s.release();
    EXPECT_EQ(wait_for_multiple(objs, 3, false, 0), kWaitObject0 + 2);
    b.set();
    a.set();
    EXPECT_EQ(wait_for_multiple(objs, 3, false, 0), kWaitObject0);  // lowest index wins
    EXPECT_EQ(wait_for_multiple(objs, 3, true, 0), kWaitTimeout);   // s is empty
    s.release();
    // Waiting for all succeeds only once s has a count, and taking it leaves s at 0.
    EXPECT_EQ(wait_for_multiple(objs, 3, true, 0), kWaitObject0);
    EXPECT_EQ(s.count(), 0);
    EXPECT_EQ(wait_for_multiple(nullptr, 1, false, 0), kWaitFailed);
    Waitable* none[] = {nullptr};
    EXPECT_EQ(wait_for_multiple(none, 1, false, 0), kWaitFailed);
}

TEST(Wait, WakesWhenAnotherThreadSignals)
{
    Event go(false, false);
    Thread t;
    ASSERT_TRUE(t.start([&] {
        go.set();
        return 7u;
    }));
    EXPECT_EQ(wait_for(go, 5000), kWaitObject0);
    EXPECT_EQ(wait_for(t, 5000), kWaitObject0);
    EXPECT_EQ(t.exit_code(), 7u);
    t.join();
}

TEST(Thread, ExitCodeIsStillActiveUntilTheBodyReturns)
{
    Event release(true, false);
    Thread t;
    ASSERT_TRUE(t.start([&] {
        wait_for(release, kInfinite);
        return 3u;
    }));
    EXPECT_FALSE(t.start([] { return 0u; }));  // already started
    // 259 is the code reported while the body is still running.
    EXPECT_EQ(t.exit_code(), 259u);
    EXPECT_EQ(wait_for(t, 10), kWaitTimeout);
    release.set();
    t.join();
    EXPECT_TRUE(t.finished());
    EXPECT_EQ(t.exit_code(), 3u);
}

TEST(CriticalSection, IsReentrant)
{
    CriticalSection cs;
    ScopedLock outer(cs);
    ScopedLock inner(cs);
    // other_got_it starts true, so the check fails if the body never ran.
    std::atomic<bool> other_got_it{true};
    Thread t;
    t.start([&] {
        other_got_it = cs.try_enter();
        if (other_got_it)
            cs.leave();
        return 0u;
    });
    t.join();
    EXPECT_FALSE(other_got_it);
}

TEST(Time, TickAdvancesAndPeriodCallsSucceed)
{
    uint32_t t0 = tick_count();
    sleep_ms(20);
    // The cast keeps the difference right if the tick counter wraps. 19 leaves a millisecond for
    // rounding.
    EXPECT_GE(static_cast<uint32_t>(tick_count() - t0), 19u);
    EXPECT_EQ(time_begin_period(1), 0u);
    EXPECT_EQ(time_end_period(1), 0u);
}
