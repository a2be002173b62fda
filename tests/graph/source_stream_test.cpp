/*
 * Tests CSourceStream's worker thread end to end, through a filter harness with a connected test
 * sink. A counting pin writes its unit number into each sample and stamps it with a time 100 units
 * wide. It ends the stream after a limit or fails at a chosen unit, and it signals when the thread
 * asks for a given buffer. The tests check delivery up to end of stream, error abort, a Stop that
 * wakes a thread blocked for a buffer, restart after Stop, and a pin that replaces the processing
 * loop with its own.
 */
#include "graph/source_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "graph/errors.h"
#include "graph/source.h"
#include "graph/testing/filter_harness.h"

namespace {

using graph::testing::FilterHarness;

// The failure FillBuffer returns, checked to come back unchanged as the EC_ERRORABORT parameter.
constexpr HRESULT kBroken = make_hresult(0x80A70103u);

CMediaType stream_type()
{
    CMediaType t(MEDIATYPE_Stream);
    t.SetSubtype(MEDIASUBTYPE_RGB32);
    t.SetFormatType(FORMAT_None);
    return t;
}

// Writes its unit number into each sample, stamps units 100 apart, and ends
// the stream after `limit` units (or fails at unit fail_at).
class CCountingPin : public graph::CSourceStream {
public:
    CCountingPin(HRESULT* hr, graph::CSource* filter)
        : CSourceStream("counting pin", hr, filter, "Out")
    {
    }

    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        if (position != 0)
            return VFW_S_NO_MORE_ITEMS;
        *type = stream_type();
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override
    {
        props->cBuffers = 2;
        props->cbBuffer = 1000;
        ALLOCATOR_PROPERTIES actual{};
        const HRESULT hr = allocator->SetProperties(props, &actual);
        if (FAILED(hr))
            return hr;
        // The allocator's grant is accepted only if it gives at least the two buffers and 1000
        // bytes asked for; anything smaller fails negotiation.
        return actual.cBuffers >= 2 && actual.cbBuffer >= 1000 ? S_OK : E_FAIL;
    }
    HRESULT FillBuffer(IMediaSample* sample) override
    {
        // The post-increment counts ending and failing calls too. With limit 5, units 0 to 4 are
        // delivered and the sixth call returns S_FALSE. The field is atomic because the test reads
        // it while the streaming thread writes.
        const int n = filled++;
        if (n == fail_at)
            return kBroken;
        if (n == limit)
            return S_FALSE;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        data[0] = static_cast<BYTE>(n);
        sample->SetActualDataLength(1);
        // Unit n spans n*100 to n*100+100; unit 3, for example, is 300 to 400.
        REFERENCE_TIME start = n * 100;
        REFERENCE_TIME stop = start + 100;
        sample->SetTime(&start, &stop);
        return S_OK;
    }
    HRESULT OnThreadStartPlay() override
    {
        ++plays;
        return S_OK;
    }
    // Sets asking once the thread asks for buffer number ask_signal (from 1).
    HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) override
    {
        // The count is raised before the base call, which can block for a free buffer, so the
        // event is set on the way into that wait.
        if (++asked == ask_signal)
            asking.set();
        return CSourceStream::GetDeliveryBuffer(sample, start, stop, flags);
    }

    std::atomic<int> filled{0};
    std::atomic<int> plays{0};
    std::atomic<int> asked{0};
    platform::Event asking{true, false};
    int ask_signal = -1;
    // Large enough that the stream does not end on its own unless a test lowers it.
    int limit = 1 << 30;
    int fail_at = -1;
};

class CCountingSource : public graph::CSource {
public:
    CCountingSource()
        : CSource("counting source", GUID_NULL)
    {
        HRESULT hr = S_OK;
        pin = std::make_unique<CCountingPin>(&hr, this);
    }
    ~CCountingSource() override { pin.reset(); }
    std::unique_ptr<CCountingPin> pin;
};

TEST(SourceStream, DeliversThroughTheNegotiatedAllocatorThenEndsTheStream)
{
    auto* source = new CCountingSource;
    source->pin->limit = 5;
    FilterHarness h(source);
    ASSERT_EQ(h.connect_sink("Out"), S_OK);
    ASSERT_EQ(h.run(), S_OK);
    auto* sink = h.sink("Out");
    ASSERT_TRUE(sink->wait_for_end_of_stream(5000));
    const auto samples = sink->samples();
    ASSERT_EQ(samples.size(), 5u);
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].data, std::vector<BYTE>{static_cast<BYTE>(i)});
        EXPECT_EQ(samples[i].buffer_size, 1000) << "the size DecideBufferSize set";
        EXPECT_TRUE(samples[i].timed);
        EXPECT_EQ(samples[i].start, static_cast<REFERENCE_TIME>(i) * 100);
    }
    EXPECT_EQ(h.stop(), S_OK);
    EXPECT_FALSE(source->pin->ThreadExists()) << "Stop joins the streaming thread";
    EXPECT_TRUE(h.events()->events().empty());
}

TEST(SourceStream, FillBufferFailureEndsTheStreamWithErrorAbort)
{
    auto* source = new CCountingSource;
    // Units 0 and 1 are delivered and the third FillBuffer call fails, so the sink sees two
    // samples and still gets end of stream.
    source->pin->fail_at = 2;
    FilterHarness h(source);
    ASSERT_EQ(h.connect_sink("Out"), S_OK);
    ASSERT_EQ(h.run(), S_OK);
    graph::testing::PostedEvent event{};
    ASSERT_TRUE(h.events()->wait_for(EC_ERRORABORT, 5000, &event));
    EXPECT_EQ(event.param1, kBroken);
    EXPECT_TRUE(h.sink("Out")->wait_for_end_of_stream(5000));
    EXPECT_EQ(h.sink("Out")->samples().size(), 2u);
    EXPECT_EQ(h.stop(), S_OK);
}

TEST(SourceStream, StopWakesAThreadWaitingForABuffer)
{
    auto* source = new CCountingSource;
    FilterHarness h(source);
    ASSERT_EQ(h.connect_sink("Out"), S_OK);
    h.sink("Out")->set_hold(true);  // both buffers stay downstream
    // The allocator has two buffers, so the third request blocks while the sink holds both.
    source->pin->ask_signal = 3;
    ASSERT_EQ(h.run(), S_OK);
    // Both delivered and held, and the thread is on its way into the
    // allocator's wait for a third buffer.
    ASSERT_EQ(platform::wait_for(source->pin->asking, 5000), platform::kWaitObject0);
    EXPECT_EQ(h.sink("Out")->samples().size(), 2u);
    // The source alone: the sink keeps holding both buffers, so only the
    // decommit can wake the thread blocked in GetDeliveryBuffer.
    EXPECT_EQ(source->Stop(), S_OK);
    EXPECT_FALSE(source->pin->ThreadExists());
    // The third buffer was never obtained, so FillBuffer ran only twice.
    EXPECT_EQ(source->pin->filled.load(), 2);
    EXPECT_EQ(h.stop(), S_OK);
}

TEST(SourceStream, RestartsAfterStopAndSkipsUnconnectedPins)
{
    auto* source = new CCountingSource;
    FilterHarness h(source);
    ASSERT_EQ(h.run(), S_OK) << "an unconnected pin starts no thread";
    EXPECT_FALSE(source->pin->ThreadExists());
    ASSERT_EQ(h.stop(), S_OK);

    ASSERT_EQ(h.connect_sink("Out"), S_OK);
    for (int round = 1; round <= 2; ++round) {
        // filled carries over between rounds: after round 1 it is 3 or 4, depending on whether the
        // ending call ran before Stop. Either way, units up to limit - 1 give exactly three more
        // samples, so round 2 reaches 6.
        source->pin->limit = source->pin->filled + 3;
        // Paused before Run, as a graph does; plays counts one OnThreadStartPlay per round.
        ASSERT_EQ(h.pause(), S_OK);
        ASSERT_EQ(h.run(), S_OK);
        ASSERT_TRUE(h.sink("Out")->wait_for_samples(3 * round, 5000));
        ASSERT_EQ(h.stop(), S_OK);
    }
    // One play per connected round; the unconnected Run started no thread and adds none.
    EXPECT_EQ(source->pin->plays.load(), 2);
}

}  // namespace

namespace {

// A pin with its own processing loop, as a source filter's pins are written:
// it delivers one unit each time its data_ready event is set and otherwise
// waits for that or for a request of the filter.
class CSignalledPin : public CCountingPin {
public:
    using CCountingPin::CCountingPin;
    // Replaces the base loop: it waits on both the command event and data_ready, answers each
    // command and leaves on stop or exit, and otherwise delivers one unit per signal.
    HRESULT DoBufferProcessingLoop() override
    {
        for (;;) {
            platform::Waitable* objects[] = {&request_event(), &data_ready};
            const uint32_t which = platform::wait_for_multiple(objects, 2, false, platform::kInfinite);
            // Index 0 is the command event, so kWaitObject0 means a request.
            if (which == platform::kWaitObject0) {
                const graph::Command command = GetRequest();
                // Every command gets a reply, including ones the loop does not act on, so the
                // requesting thread is not left waiting.
                Reply(S_OK);
                if (command == graph::CMD_STOP || command == graph::CMD_EXIT)
                    return S_FALSE;
                continue;
            }
            IMediaSample* sample = nullptr;
            if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0)))
                continue;
            // Only S_OK is delivered, so the counting pin's S_FALSE or failure drops the unit
            // instead of ending the stream; the loop's reference is released either way.
            if (FillBuffer(sample) == S_OK)
                Deliver(sample);
            sample->Release();
        }
    }
    platform::Event data_ready{false, false};
};

class CSignalledSource : public graph::CSource {
public:
    CSignalledSource()
        : CSource("signalled source", GUID_NULL)
    {
        HRESULT hr = S_OK;
        pin = std::make_unique<CSignalledPin>(&hr, this);
    }
    ~CSignalledSource() override { pin.reset(); }
    std::unique_ptr<CSignalledPin> pin;
};

TEST(SourceStream, OwnLoopHandsOffOneUnitPerSignalAndStillStops)
{
    auto* source = new CSignalledSource;
    FilterHarness h(source);
    ASSERT_EQ(h.connect_sink("Out"), S_OK);
    ASSERT_EQ(h.run(), S_OK);
    // Each set must add exactly one sample before the next set.
    for (size_t n = 1; n <= 3; ++n) {
        source->pin->data_ready.set();
        ASSERT_TRUE(h.sink("Out")->wait_for_samples(n, 5000));
    }
    EXPECT_EQ(h.sink("Out")->samples().size(), 3u);
    EXPECT_EQ(h.stop(), S_OK) << "a request reaches a loop waiting for its signal";
    EXPECT_FALSE(source->pin->ThreadExists());
}

}  // namespace
