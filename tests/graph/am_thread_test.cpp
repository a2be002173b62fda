/*
 * Exercises CAMThread's request and reply handshake. CallWorker hands a request to the worker
 * thread and blocks until the worker calls Reply, or until the worker ends without replying.
 * GetRequest waits for a request, while CheckRequest only polls for one. A worker can be created
 * again after Close. Each test class calls Close in its destructor so the worker is joined before
 * its members go away.
 */
#include "graph/am_thread.h"

#include <gtest/gtest.h>

namespace {

constexpr DWORD kEcho = 1;
constexpr DWORD kQuitSilently = 2;
constexpr DWORD kExit = 3;

// Answers kEcho with the request count, kExit with S_OK and ends; ends
// without answering on kQuitSilently.
class CEchoThread : public graph::CAMThread {
public:
    ~CEchoThread() override { Close(); }
    // This counter is never reset, so it runs on across workers. After two echoes and an exit it
    // stands at 3, which is why the next worker's first echo replies 4.
    int handled = 0;

protected:
    DWORD ThreadProc() override
    {
        for (;;) {
            const DWORD request = GetRequest();
            ++handled;
            if (request == kQuitSilently)
                return 1;
            if (request == kExit) {
                Reply(S_OK);
                return 0;
            }
            Reply(static_cast<HRESULT>(handled));
        }
    }
};

TEST(AMThread, RequestsAreAnsweredInTurn)
{
    CEchoThread t;
    // With no worker running, CallWorker fails with E_UNEXPECTED instead of blocking.
    EXPECT_EQ(t.CallWorker(kEcho), E_UNEXPECTED) << "no worker yet";
    ASSERT_TRUE(t.Create());
    EXPECT_FALSE(t.Create()) << "one worker at a time";
    EXPECT_EQ(t.CallWorker(kEcho), 1);
    EXPECT_EQ(t.CallWorker(kEcho), 2);
    EXPECT_EQ(t.CallWorker(kExit), S_OK);
    t.Close();
    EXPECT_FALSE(t.ThreadExists());
    ASSERT_TRUE(t.Create()) << "a new worker after the old one ended";
    EXPECT_EQ(t.CallWorker(kEcho), 4);
    EXPECT_EQ(t.CallWorker(kExit), S_OK);
}

TEST(AMThread, WorkerEndingWithoutReplyDoesNotHangTheCaller)
{
    CEchoThread t;
    ASSERT_TRUE(t.Create());
    // The worker returns without a Reply, and CallWorker must give E_UNEXPECTED rather than wait
    // forever.
    EXPECT_EQ(t.CallWorker(kQuitSilently), E_UNEXPECTED);
    t.Close();
}

TEST(AMThread, CheckRequestDoesNotBlock)
{
    struct Peeker : graph::CAMThread {
        ~Peeker() override { Close(); }
        bool saw_nothing_first = false;
        DWORD ThreadProc() override
        {
            // Before any request has been made, CheckRequest returns false at once.
            saw_nothing_first = !CheckRequest(nullptr);
            started.set();
            // Waiting on the event leaves the request for CheckRequest to take.
            platform::wait_for(request_event(), platform::kInfinite);
            DWORD request = 0;
            if (!CheckRequest(&request))
                return 1;
            Reply(static_cast<HRESULT>(request * 10));
            return 0;
        }
        platform::Event started{true, false};
    } t;
    ASSERT_TRUE(t.Create());
    platform::wait_for(t.started, platform::kInfinite);
    // The worker replies with the request times ten, so request 7 gives 70.
    EXPECT_EQ(t.CallWorker(7), 70);
    t.Close();
    EXPECT_TRUE(t.saw_nothing_first);
}

}  // namespace
