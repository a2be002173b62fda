/*
 * Exercises the filter graph as a whole: adding and naming filters, connecting pins through the
 * graph, changing state through IMediaControl, delivering samples, posting events and saving a
 * text description. The fixture creates a graph and takes its control and event interfaces.
 * build_chain adds a test source, a pass-through transform and a test sink, and connects them in
 * that order. Logged wraps any filter so that each command which really changes its state appends
 * "<name> <command>" to g_calls. A test points g_calls at a local vector only while it watches the
 * order.
 */
#include "graph/filter_graph.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graph/errors.h"
#include "graph/graph_description.h"
#include "graph/testing/test_sink.h"
#include "graph/testing/test_source.h"
#include "graph/transform_filter.h"

namespace {

using graph::testing::CTestSink;
using graph::testing::CTestSource;

CMediaType make_type(const GUID& major)
{
    CMediaType t(major);
    t.SetSubtype(MEDIASUBTYPE_RGB32);
    t.SetFormatType(FORMAT_None);
    return t;
}

// Null except while a test records. Logged skips logging when it is null, so the other tests log
// nothing.
std::vector<std::string>* g_calls = nullptr;

// Each records "<name> <command>" before doing it.
template <class Base>
class Logged : public Base {
public:
    // The first argument is the log name; the rest go unchanged to the wrapped filter's
    // constructor.
    template <class... Args>
    Logged(const char* name, Args&&... args)
        : Base(std::forward<Args>(args)...),
          name_(name)
    {
    }
    HRESULT Stop() override
    {
        log("stop");
        return Base::Stop();
    }
    HRESULT Pause() override
    {
        log("pause");
        return Base::Pause();
    }
    HRESULT Run(REFERENCE_TIME start) override
    {
        log("run");
        return Base::Run(start);
    }

private:
    // Maps the command to its target state by first letter ('s' for stop, 'p' for pause, anything
    // else for run). It logs only when the filter is not already in that state, so a repeated
    // command, such as Stop on a stopped filter, leaves no entry. It runs before the base call, so
    // state() still gives the state being left.
    void log(const char* what)
    {
        if (g_calls != nullptr && this->state() != (what[0] == 's'   ? State_Stopped
                                                    : what[0] == 'p' ? State_Paused
                                                                     : State_Running)) {
            g_calls->push_back(name_ + " " + what);
        }
    }
    std::string name_;
};

// A transform that accepts any input and offers exactly its input's current type on output, so the
// source's type carries through the chain.
class CPassThrough : public graph::CTransformFilter {
public:
    CPassThrough()
        : CTransformFilter("pass-through", GUID_NULL)
    {
    }
    HRESULT CheckInputType(const CMediaType*) override { return S_OK; }
    HRESULT CheckTransform(const CMediaType*, const CMediaType*) override { return S_OK; }
    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        if (position != 0)
            return VFW_S_NO_MORE_ITEMS;
        *type = input_->CurrentMediaType();
        return S_OK;
    }
    // Asks for one 64-byte buffer. Whatever SetProperties returns becomes the result of buffer
    // sizing.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override
    {
        props->cBuffers = 1;
        props->cbBuffer = 64;
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(props, &actual);
    }
    // Returns S_OK without touching either sample, since the tests only count arrivals at the
    // sink.
    HRESULT Transform(IMediaSample*, IMediaSample*) override { return S_OK; }
};

class FilterGraph : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(graph::CFilterGraph::create(IID_IGraphBuilder, reinterpret_cast<void**>(&graph_)), S_OK);
        ASSERT_EQ(graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_)), S_OK);
        ASSERT_EQ(graph_->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events_)), S_OK);
    }
    void TearDown() override
    {
        // Stops the graph before releasing it. The last Release must reach zero, so no filter or
        // interface may still hold the graph.
        control_->Stop();
        events_->Release();
        control_->Release();
        EXPECT_EQ(graph_->Release(), 0u);
    }
    // source -> transform -> sink, added in that order.
    void build_chain()
    {
        // The filters start with no references, and AddFilter gives the graph the only ones. The
        // raw pointers stay valid only while the graph holds them.
        source_ = new Logged<CTestSource>("source", std::vector<CMediaType>{make_type(MEDIATYPE_Video)},
                                          ALLOCATOR_PROPERTIES{1, 64, 1, 0});
        middle_ = new Logged<CPassThrough>("transform");
        sink_ = new Logged<CTestSink>("sink", nullptr);
        ASSERT_EQ(graph_->AddFilter(source_, "source"), S_OK);
        ASSERT_EQ(graph_->AddFilter(middle_, "transform"), S_OK);
        ASSERT_EQ(graph_->AddFilter(sink_, "sink"), S_OK);
        // Source to transform comes first, because the transform's output type is read from its
        // connected input.
        ASSERT_EQ(graph_->Connect(source_->pin(), middle_->input_pin()), S_OK);
        ASSERT_EQ(graph_->Connect(middle_->output_pin(), sink_->pin()), S_OK);
    }
    IGraphBuilder* graph_ = nullptr;
    IMediaControl* control_ = nullptr;
    IMediaEvent* events_ = nullptr;
    CTestSource* source_ = nullptr;  // the graph holds the references
    graph::CTransformFilter* middle_ = nullptr;
    CTestSink* sink_ = nullptr;
};

TEST_F(FilterGraph, StateChangesGoDownstreamFirst)
{
    build_chain();
    std::vector<std::string> calls;
    g_calls = &calls;
    // The expected log lists each command reaching the sink, then the transform, then the source.
    EXPECT_EQ(control_->Pause(), S_OK);
    EXPECT_EQ(control_->Run(), S_OK);
    EXPECT_EQ(control_->Stop(), S_OK);
    g_calls = nullptr;
    const std::vector<std::string> expected = {
        "sink pause", "transform pause", "source pause",   "sink run",    "transform run",
        "source run", "sink stop",       "transform stop", "source stop",
    };
    EXPECT_EQ(calls, expected);
    // -1 is not a valid state, so a passing check proves GetState wrote the field.
    OAFilterState state = -1;
    EXPECT_EQ(control_->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
}

TEST_F(FilterGraph, RunFromStoppedPausesFirstAndSamplesFlow)
{
    build_chain();
    std::vector<std::string> calls;
    g_calls = &calls;
    // Run from stopped first pauses all three filters and then runs them, six entries in all, from
    // the sink's pause to the source's run.
    ASSERT_EQ(control_->Run(), S_OK);
    g_calls = nullptr;
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0], "sink pause");
    EXPECT_EQ(calls[5], "source run");
    // A one-byte sample with no times, pushed by the source, must pass through the transform and
    // reach the sink.
    EXPECT_EQ(source_->deliver({7}, nullptr, nullptr), S_OK);
    EXPECT_TRUE(sink_->wait_for_samples(1, 5000));
}

TEST_F(FilterGraph, ConnectFailures)
{
    // The audio source and the video-only sink share no type, and outsider is never added to the
    // graph.
    auto* audio_source = new CTestSource({make_type(MEDIATYPE_Audio)}, {1, 64, 1, 0});
    const CMediaType video(MEDIATYPE_Video);
    auto* video_sink = new CTestSink(&video);
    auto* outsider = new CTestSink(nullptr);
    // Only outsider gets a reference owned by the test, because AddFilter never receives it; the
    // graph holds the other two.
    outsider->NonDelegatingAddRef();
    ASSERT_EQ(graph_->AddFilter(audio_source, "audio"), S_OK);
    ASSERT_EQ(graph_->AddFilter(video_sink, "video"), S_OK);

    EXPECT_EQ(graph_->Connect(audio_source->pin(), video_sink->pin()), VFW_E_NO_ACCEPTABLE_TYPES);
    EXPECT_EQ(graph_->Connect(video_sink->pin(), audio_source->pin()), VFW_E_INVALID_DIRECTION);
    EXPECT_EQ(graph_->Connect(audio_source->pin(), outsider->pin()), VFW_E_NOT_IN_GRAPH);
    EXPECT_EQ(graph_->Connect(nullptr, video_sink->pin()), E_POINTER);
    // None of the failed attempts may leave the source pin connected.
    EXPECT_FALSE(audio_source->pin()->IsConnected());
    outsider->Release();
}

TEST_F(FilterGraph, FiltersAreNamedEnumeratedAndRemoved)
{
    auto* a = new CTestSink(nullptr);
    auto* b = new CTestSink(nullptr);
    auto* c = new CTestSink(nullptr);
    EXPECT_EQ(graph_->AddFilter(a, "Video Renderer Filter"), S_OK);
    // A name already in use is still accepted but renamed, which the success code
    // VFW_S_DUPLICATE_NAME signals. A null name is also accepted. Adding the same filter again
    // fails with VFW_E_DUPLICATE_NAME.
    EXPECT_EQ(graph_->AddFilter(b, "Video Renderer Filter"), VFW_S_DUPLICATE_NAME);
    EXPECT_EQ(graph_->AddFilter(c, nullptr), S_OK);
    EXPECT_EQ(graph_->AddFilter(a, "again"), VFW_E_DUPLICATE_NAME);
    FILTER_INFO info{};
    // The renamed filter reports a name other than the one asked for, and a referenced graph
    // pointer that must be released.
    ASSERT_EQ(b->QueryFilterInfo(&info), S_OK);
    EXPECT_STRNE(info.achName, "Video Renderer Filter");
    EXPECT_EQ(info.pGraph, static_cast<IFilterGraph*>(graph_));
    info.pGraph->Release();

    // Removing every filter, restarting the enumeration after each removal,
    // as the player releases its graph.
    int removed = 0;
    // A fresh enumerator is taken on each pass, because each removal changes the graph's filter
    // list.
    for (;;) {
        IEnumFilters* filters = nullptr;
        ASSERT_EQ(graph_->EnumFilters(&filters), S_OK);
        IBaseFilter* f = nullptr;
        const HRESULT hr = filters->Next(1, &f, nullptr);
        filters->Release();
        if (hr != S_OK)
            break;
        EXPECT_EQ(graph_->RemoveFilter(f), S_OK);
        f->Release();
        ++removed;
    }
    EXPECT_EQ(removed, 3);
    IBaseFilter* none = nullptr;
    EXPECT_EQ(graph_->FindFilterByName("Video Renderer Filter", &none), VFW_E_NOT_FOUND);
}

TEST_F(FilterGraph, ErrorAbortAndCompletionReachTheEventQueue)
{
    build_chain();
    platform::Event* handle = nullptr;
    // The event handle is not set while the queue is empty.
    ASSERT_EQ(events_->GetEventHandle(&handle), S_OK);
    EXPECT_FALSE(handle->is_set());
    ASSERT_EQ(control_->Run(), S_OK);

    // A filter posts from a thread of its own, as a streaming thread would.
    IMediaEventSink* sink = nullptr;
    ASSERT_EQ(graph_->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)), S_OK);
    platform::Thread poster;
    // Notify is called from another thread, and its HRESULT becomes the thread's exit value.
    poster.start([sink] { return static_cast<uint32_t>(sink->Notify(EC_ERRORABORT, E_OUTOFMEMORY, 0)); });
    poster.join();
    sink->Release();

    // Queuing an event sets the handle, so the wait ends before its limit.
    EXPECT_EQ(platform::wait_for(*handle, 5000), platform::kWaitObject0);
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    ASSERT_EQ(events_->GetEvent(&code, &p1, &p2, 0), S_OK);
    EXPECT_EQ(code, EC_ERRORABORT);
    EXPECT_EQ(p1, E_OUTOFMEMORY);
    // With the queue emptied, GetEvent with a zero timeout returns E_ABORT and the handle is
    // cleared again.
    EXPECT_EQ(events_->GetEvent(&code, &p1, &p2, 0), E_ABORT);
    EXPECT_FALSE(handle->is_set());

    // End of stream at the sink: the graph's one renderer completes.
    EXPECT_EQ(source_->deliver_end_of_stream(), S_OK);
    (void)sink_;
    LONG done = 0;
    EXPECT_EQ(events_->WaitForCompletion(0, &done), E_ABORT) << "the test sink sends no EC_COMPLETE";
    IMediaEventSink* renderer_side = nullptr;
    graph_->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&renderer_side));
    // Posting EC_COMPLETE through the event sink completes the graph's one renderer, so the wait
    // then returns S_OK with that code.
    renderer_side->Notify(EC_COMPLETE, S_OK, 0);
    renderer_side->Release();
    EXPECT_EQ(events_->WaitForCompletion(5000, &done), S_OK);
    EXPECT_EQ(done, EC_COMPLETE);
}

TEST_F(FilterGraph, SavesAReadableDescription)
{
    build_chain();
    // mkstemp replaces the X's and creates the file; only the path is needed, so the descriptor is
    // closed at once.
    char path[] = "/tmp/lumbra-graph-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // The description is read back whole and the file is deleted before any check, so a failing
    // check leaves no file behind.
    ASSERT_EQ(graph::save_graph_description(graph_, path), S_OK);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path);
    EXPECT_NE(text.str().find("filter \"transform\""), std::string::npos) << text.str();
    // A connection line names both ends as "filter"."pin" and gives the major type as a braced
    // GUID.
    EXPECT_NE(text.str().find("connect \"source\".\"Out\" -> \"transform\".\"In\" major "
                              "{73646976-0000-0010-8000-00AA00389B71}"),
              std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find("connect \"transform\".\"Out\" -> \"sink\".\"In\""), std::string::npos);
}

}  // namespace
