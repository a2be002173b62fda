/*
 * Tests CommandThread, a worker thread that takes one uint32 request at a time and answers it.
 * call_worker blocks until the worker replies, and returns kNoThread once the worker has ended or
 * ends without answering. create refuses a second thread while one exists, and check_request polls
 * without waiting.
 */
#include "filter/command_thread.h"

#include <gtest/gtest.h>

namespace lvt {
namespace {

TEST(CommandThread, RepliesInOrderAndEndsOnExit)
{
    CommandThread t;
    // The worker replies cmd * 10 and returns after command 4, so the thread ends by itself and
    // join has an end to wait for.
    ASSERT_TRUE(t.create([&t] {
        for (;;) {
            const uint32_t cmd = t.get_request();
            t.reply(cmd * 10);
            if (cmd == 4)
                return 0u;
        }
    }));
    EXPECT_FALSE(t.create([] { return 0u; }));  // one thread at a time
    EXPECT_EQ(t.call_worker(1), 10u);
    EXPECT_EQ(t.call_worker(2), 20u);
    EXPECT_EQ(t.call_worker(4), 40u);
    // After join the thread no longer exists, so call_worker answers kNoThread at once instead of
    // blocking.
    t.join();
    EXPECT_FALSE(t.exists());
    EXPECT_EQ(t.call_worker(1), CommandThread::kNoThread);
}

TEST(CommandThread, CallerIsReleasedWhenTheWorkerEndsWithoutAnswer)
{
    CommandThread t;
    ASSERT_TRUE(t.create([&t] {
        t.get_request();
        return 0u;  // never replies
    }));
    // The worker takes the request and returns without replying, yet call_worker must come back
    // with kNoThread rather than wait forever.
    EXPECT_EQ(t.call_worker(7), CommandThread::kNoThread);
}

TEST(CommandThread, CheckRequestTakesAPostedCommandWithoutWaiting)
{
    CommandThread t;
    platform::Event polled(false, false);
    ASSERT_TRUE(t.create([&] {
        uint32_t cmd = 0;
        EXPECT_FALSE(t.check_request(&cmd));
        // Signals that the empty poll is done; the test posts 41 only after this, so the first
        // check_request cannot find it.
        polled.set();
        platform::wait_for(t.request_event(), platform::kInfinite);
        EXPECT_TRUE(t.check_request(&cmd));
        // Taking the command with check_request also resets the request event.
        EXPECT_FALSE(t.request_event().is_set());
        t.reply(cmd + 1);
        return 0u;
    }));
    platform::wait_for(polled, platform::kInfinite);
    // 41 comes back as 41 + 1.
    EXPECT_EQ(t.call_worker(41), 42u);
}

}  // namespace
}  // namespace lvt
