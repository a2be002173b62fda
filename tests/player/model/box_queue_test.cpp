/*
 * Checks that BoxQueue folds repeated message boxes into one counted box and shows one box at a
 * time. post reports whether the window must be woken, next hands out a waiting box only while
 * none is showing, showing reads the current box and done frees the slot.
 */
#include "player/model/box_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using player::model::BoxQueue;
using player::model::QueuedBox;

namespace {

TEST(BoxQueue, ABurstFromManyThreadsIsOneBoxWithItsCount)
{
    BoxQueue q;
    std::atomic<int> wakes{0};
    std::vector<std::thread> threads;
    // 8 threads times 250 posts make the count of 2000, and across all of them a single post
    // returns true.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 250; ++i)
                if (q.post("Read error on drive", "Error", 0))
                    ++wakes;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wakes.load(), 1);  // the window is woken once
    QueuedBox b;
    ASSERT_TRUE(q.next(&b));
    EXPECT_EQ(b.count, 2000u);
    EXPECT_EQ(q.waiting(), 0u);
    EXPECT_EQ(player::model::shown_text(b), "Read error on drive\n\n(raised 2000 times)");
}

TEST(BoxQueue, ShowingBoxCountsOnAndOthersWaitTheirTurn)
{
    BoxQueue q;
    EXPECT_TRUE(q.post("A", "Error", 0));
    QueuedBox b;
    ASSERT_TRUE(q.next(&b));
    EXPECT_EQ(player::model::shown_text(b), "A");
    EXPECT_TRUE(q.post("A", "Error", 0));   // joins the showing box, wakes to update it
    EXPECT_FALSE(q.post("B", "ERROR", 0));  // a wake is pending already
    EXPECT_FALSE(q.next(&b));               // one box at a time
    ASSERT_TRUE(q.showing(&b));
    EXPECT_EQ(b.count, 2u);
    // Ending the showing box lets next hand out the waiting B with its own caption.
    q.done();
    ASSERT_TRUE(q.next(&b));
    EXPECT_EQ(b.text, "B");
    EXPECT_EQ(b.caption, "ERROR");
    q.done();
    EXPECT_FALSE(q.next(&b));
    EXPECT_FALSE(q.showing(&b));
}

}  // namespace
