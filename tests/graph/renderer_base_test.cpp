/*
 * Tests CBaseRenderer's scheduling and state handling with a recording renderer inside a filter
 * harness driven by a hand-set test clock. Each sample is delivered from another thread through
 * AsyncDelivery. A delivery held in the renderer's Receive is therefore seen not finishing within
 * kSettle, then finishing once the clock, a Run, a Stop, a flush or RenderWaitingSample lets it
 * go. Before each test the fixture connects a source offering one RGB32 video type. For every
 * render, the recorder notes the clock's time and whether it was the first sample.
 */
#include "graph/renderer_base.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "graph/errors.h"
#include "graph/testing/filter_harness.h"

namespace {

using graph::testing::AsyncDelivery;
using graph::testing::FilterHarness;

constexpr uint32_t kSettle = 50;  // ms: long enough to see a wrongly early render
// Upper bound for any wait expected to succeed; a wait that runs this long counts as a failure.
constexpr uint32_t kPatience = 5000;

// Records, for each sample it renders, the test clock's time at that moment.
class CRecordingRenderer : public graph::CBaseRenderer {
public:
    // Takes the address of the fixture's clock pointer because the harness, and with it the clock,
    // is created only after the renderer.
    explicit CRecordingRenderer(graph::testing::CTestClock** clock)
        : CBaseRenderer("recording renderer", GUID_NULL, nullptr),
          clock_(clock)
    {
    }

    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT DoRenderSample(IMediaSample*) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The clock is read during the render call, so each entry is the time the sample was let
        // go; clock_ must be set before any sample arrives.
        rendered_at_.push_back((*clock_)->time());
        rendered_first_.push_back(RenderingFirstSample());
        return S_OK;
    }
    void OnReceiveFirstSample(IMediaSample*) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++first_samples_;
        }
        // Notified after the lock is dropped, so woken waiters do not at once block on the mutex.
        first_sample_.notify_all();
    }
    std::vector<REFERENCE_TIME> rendered_at()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return rendered_at_;
    }
    // For each rendered sample, whether OnReceiveFirstSample had it.
    std::vector<bool> rendered_first()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return rendered_first_;
    }
    int first_samples()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return first_samples_;
    }
    // True once OnReceiveFirstSample had count samples within kPatience.
    bool wait_for_first_samples(int count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers samples counted before the wait began and guards against spurious
        // wakeups.
        return first_sample_.wait_for(lock, std::chrono::milliseconds(kPatience),
                                      [&] { return first_samples_ >= count; });
    }

private:
    graph::testing::CTestClock** clock_;
    std::mutex mutex_;
    std::condition_variable first_sample_;
    std::vector<REFERENCE_TIME> rendered_at_;
    std::vector<bool> rendered_first_;
    int first_samples_ = 0;
};

class Renderer : public ::testing::Test {
protected:
    void SetUp() override
    {
        renderer_ = new CRecordingRenderer(&clock_);
        harness_ = std::make_unique<FilterHarness>(renderer_);
        // The renderer sees this value through the pointer-to-pointer it was given.
        clock_ = harness_->clock();
        CMediaType type(MEDIATYPE_Video);
        type.SetSubtype(MEDIASUBTYPE_RGB32);
        type.SetFormatType(FORMAT_None);
        ASSERT_EQ(harness_->connect_source({type}, {1, 64, 1, 0}), S_OK);
    }
    std::unique_ptr<AsyncDelivery> deliver(const REFERENCE_TIME* start, const REFERENCE_TIME* stop)
    {
        // The three bytes are just payload; a null start or stop leaves that time off the sample,
        // which the untimed cases use.
        return std::make_unique<AsyncDelivery>(harness_->source(), std::vector<BYTE>{1, 2, 3}, start, stop);
    }
    // Waits until the paused renderer holds a sample (it has reached Receive).
    bool paused_with_sample()
    {
        FILTER_STATE state;
        // GetState with a timeout waits while the pause is intermediate; S_OK means the pause
        // completed, which for this renderer takes a received sample.
        return renderer_->GetState(kPatience, &state) == S_OK && state == State_Paused;
    }
    // Waits until the running renderer waits for the time of the n-th timed
    // sample still to come.
    bool waiting_for_time(int n) { return clock_->wait_for_future_advices(n, kPatience); }
    graph::testing::CTestClock* clock_ = nullptr;
    CRecordingRenderer* renderer_ = nullptr;  // the harness holds the reference
    std::unique_ptr<FilterHarness> harness_;
};

TEST_F(Renderer, TimedSampleRendersWhenItsStartTimeComes)
{
    clock_->set_time(1000);
    ASSERT_EQ(harness_->run(1000), S_OK);  // stream time 0 = clock 1000
    // Stream time 500 maps to clock 1000 + 500 = 1500, so 1499 must not let the sample go and 1500
    // must.
    const REFERENCE_TIME start = 500, stop = 900;
    auto d = deliver(&start, &stop);
    // Once the renderer has set its advice, only the clock decides the release.
    ASSERT_TRUE(waiting_for_time(1));
    EXPECT_FALSE(d->wait(kSettle));
    clock_->set_time(1499);
    EXPECT_FALSE(d->wait(kSettle));
    EXPECT_TRUE(renderer_->rendered_at().empty());
    clock_->set_time(1500);
    ASSERT_TRUE(d->wait(kPatience));
    EXPECT_EQ(d->result(), S_OK);
    EXPECT_EQ(renderer_->rendered_at(), std::vector<REFERENCE_TIME>{1500});
}

TEST_F(Renderer, UntimedAndLateSamplesRenderAtOnce)
{
    clock_->set_time(5000);
    ASSERT_EQ(harness_->run(0), S_OK);
    // While running, an untimed sample renders as soon as it arrives.
    auto untimed = deliver(nullptr, nullptr);
    ASSERT_TRUE(untimed->wait(kPatience));
    // Stream time 100 with base 0 is clock 100, long past 5000, so it renders without waiting and
    // both entries read 5000.
    const REFERENCE_TIME late = 100;
    auto d = deliver(&late, nullptr);
    ASSERT_TRUE(d->wait(kPatience));
    EXPECT_EQ(renderer_->rendered_at(), (std::vector<REFERENCE_TIME>{5000, 5000}));
}

TEST_F(Renderer, PausedRendererHoldsItsSampleUntilRun)
{
    ASSERT_EQ(harness_->pause(), S_OK);
    FILTER_STATE state;
    // A zero timeout returns at once, still intermediate since no sample has completed the pause.
    EXPECT_EQ(renderer_->GetState(0, &state), VFW_S_STATE_INTERMEDIATE) << "no sample yet";
    auto d = deliver(nullptr, nullptr);
    // The paused renderer keeps the sample inside Receive, so the delivery does not return.
    EXPECT_FALSE(d->wait(kSettle));
    EXPECT_EQ(renderer_->GetState(kPatience, &state), S_OK);
    EXPECT_EQ(state, State_Paused);
    EXPECT_TRUE(renderer_->rendered_at().empty());
    ASSERT_EQ(harness_->run(0), S_OK);
    ASSERT_TRUE(d->wait(kPatience));
    EXPECT_EQ(renderer_->rendered_at().size(), 1u);

    // Paused again while a timed sample waits for its time: it is held past
    // its time and rendered after the next Run.
    ASSERT_EQ(harness_->run(0), S_OK);
    // Due at clock 300 with base 0; the renderer waits on it, and setting the clock to 400 during
    // the pause must not let it go.
    const REFERENCE_TIME start = 300;
    auto timed = deliver(&start, nullptr);
    ASSERT_TRUE(waiting_for_time(1));
    ASSERT_EQ(harness_->pause(), S_OK);
    clock_->set_time(400);
    EXPECT_FALSE(timed->wait(kSettle));
    ASSERT_EQ(harness_->run(0), S_OK);
    ASSERT_TRUE(timed->wait(kPatience));
    EXPECT_EQ(renderer_->rendered_at().size(), 2u);
}

TEST_F(Renderer, StopReleasesTheHeldSampleAndUnblocksUpstream)
{
    ASSERT_EQ(harness_->pause(), S_OK);
    auto held = deliver(nullptr, nullptr);
    // Confirms the sample reached Receive before Stop, so the path tested is the one that lets a
    // held sample go.
    ASSERT_TRUE(paused_with_sample());
    EXPECT_FALSE(held->wait(kSettle));
    ASSERT_EQ(harness_->stop(), S_OK);
    ASSERT_TRUE(held->wait(kPatience));
    // A Stop that ends the wait makes Receive return VFW_E_WRONG_STATE to the delivering thread.
    EXPECT_EQ(held->result(), VFW_E_WRONG_STATE);

    ASSERT_EQ(harness_->run(0), S_OK);
    // Far in the future, so only Stop can end this wait.
    const REFERENCE_TIME far = 1'000'000'000;
    auto waiting = deliver(&far, nullptr);
    ASSERT_TRUE(waiting_for_time(1));
    ASSERT_EQ(harness_->stop(), S_OK);
    ASSERT_TRUE(waiting->wait(kPatience));
    EXPECT_EQ(waiting->result(), VFW_E_WRONG_STATE);
    // Neither sample rendered: Stop discards what it lets go.
    EXPECT_TRUE(renderer_->rendered_at().empty());
}

TEST_F(Renderer, AFlushWhilePausedLetsGoAndTheNextSampleIsShownAsTheFirst)
{
    ASSERT_EQ(harness_->pause(), S_OK);
    auto flushed = deliver(nullptr, nullptr);
    ASSERT_TRUE(renderer_->wait_for_first_samples(1));
    EXPECT_FALSE(flushed->wait(kSettle));
    // BeginFlush ends the hold, and the deliverer gets S_FALSE.
    ASSERT_EQ(renderer_->input_pin()->BeginFlush(), S_OK);
    ASSERT_TRUE(flushed->wait(kPatience));
    EXPECT_EQ(flushed->result(), S_FALSE);
    ASSERT_EQ(renderer_->input_pin()->EndFlush(), S_OK);

    auto after = deliver(nullptr, nullptr);
    EXPECT_TRUE(renderer_->wait_for_first_samples(2)) << "a paused graph shows the first sample after a seek";
    EXPECT_FALSE(after->wait(kSettle)) << "held, the graph is still paused";
    ASSERT_EQ(harness_->run(0), S_OK);
    ASSERT_TRUE(after->wait(kPatience));
    auto running = deliver(nullptr, nullptr);
    ASSERT_TRUE(running->wait(kPatience));
    // The flushed sample never rendered; the one shown after the flush counted as first, the one
    // delivered while running did not.
    EXPECT_EQ(renderer_->rendered_first(), (std::vector<bool>{true, false}));
}

// A pause that is to stand with the last samples delivered: the sample held
// for its time is rendered at once, and so is one still on its way; it
// works once per pause, and a state change cancels it.
TEST_F(Renderer, RenderWaitingSampleRendersTheHeldSampleOnceWhilePaused)
{
    const REFERENCE_TIME far = 1'000'000'000;
    ASSERT_EQ(harness_->run(0), S_OK);
    EXPECT_FALSE(renderer_->SampleWaiting());
    EXPECT_EQ(renderer_->RenderWaitingSample(), S_FALSE) << "running: nothing to do";
    auto held = deliver(&far, nullptr);
    ASSERT_TRUE(waiting_for_time(1));
    EXPECT_TRUE(renderer_->SampleWaiting());
    ASSERT_EQ(harness_->pause(), S_OK);
    EXPECT_FALSE(held->wait(kSettle));
    EXPECT_TRUE(renderer_->SampleWaiting());
    // Renders the held sample though the graph is paused; the delivery then returns S_OK.
    ASSERT_EQ(renderer_->RenderWaitingSample(), S_OK);
    ASSERT_TRUE(held->wait(kPatience));
    EXPECT_EQ(held->result(), S_OK);
    EXPECT_FALSE(renderer_->SampleWaiting());

    // Asked before the sample arrives: the one on its way is rendered (a
    // paused graph shows it on arrival), the next is held again.
    ASSERT_EQ(harness_->run(0), S_OK);
    ASSERT_EQ(harness_->pause(), S_OK);
    // S_OK even with no sample held yet.
    ASSERT_EQ(renderer_->RenderWaitingSample(), S_OK);
    auto on_its_way = deliver(&far, nullptr);
    ASSERT_TRUE(on_its_way->wait(kPatience));
    auto next = deliver(&far, nullptr);
    // The one-shot render was used up by the previous sample, so this one is held.
    EXPECT_FALSE(next->wait(kSettle));
    EXPECT_TRUE(renderer_->SampleWaiting());
    // Stop lets it go so the next part starts from a stopped graph.
    ASSERT_EQ(harness_->stop(), S_OK);
    ASSERT_TRUE(next->wait(kPatience));

    // Cancelled by Run: a later pause holds the sample as ever.
    ASSERT_EQ(harness_->pause(), S_OK);
    // Armed while paused, then cancelled by the Run that follows.
    ASSERT_EQ(renderer_->RenderWaitingSample(), S_OK);
    ASSERT_EQ(harness_->run(0), S_OK);
    auto after_run = deliver(&far, nullptr);
    ASSERT_TRUE(waiting_for_time(2));
    ASSERT_EQ(harness_->pause(), S_OK);
    EXPECT_FALSE(after_run->wait(kSettle));
    // The first far sample rendered as not-first and on_its_way as first; after_run added nothing.
    EXPECT_EQ(renderer_->rendered_first(), (std::vector<bool>{false, true}));
    ASSERT_EQ(harness_->stop(), S_OK);
    ASSERT_TRUE(after_run->wait(kPatience));
    EXPECT_EQ(after_run->result(), VFW_E_WRONG_STATE);
}

TEST_F(Renderer, EndOfStreamCompletesOnlyWhileRunning)
{
    ASSERT_EQ(harness_->pause(), S_OK);
    EXPECT_EQ(harness_->source()->deliver_end_of_stream(), S_OK);
    // The completion is deferred, not lost: Run posts it, and it is the only event.
    EXPECT_FALSE(harness_->events()->wait_for(EC_COMPLETE, kSettle));
    ASSERT_EQ(harness_->run(0), S_OK);
    EXPECT_TRUE(harness_->events()->wait_for(EC_COMPLETE, kPatience));
    EXPECT_EQ(harness_->events()->events().size(), 1u);
    auto after_end = deliver(nullptr, nullptr);
    ASSERT_TRUE(after_end->wait(kPatience));
    EXPECT_EQ(after_end->result(), S_FALSE) << "nothing is taken after end-of-stream";
}

}  // namespace
