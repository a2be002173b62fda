/*
 * Tests the stock video renderer in two settings: behind the decoder in a graph with no clock, fed
 * with units drawn by dvrgen, and alone in a FilterHarness with a test source and a test clock.
 * DecodedPictures checks what was drawn through IRenderedPictures (counts, stats, the last
 * picture) and through the IVideoWindow owner callback, which receives copies at the window size.
 * Renderer checks which media types are accepted, the row order of buffers and the skipping of
 * short samples. It also checks how Stop, Pause and Run treat a sample that is waiting for its
 * time. A last test builds the renderer through the stock registry and checks how window positions
 * are validated.
 */
#include "graph/stock/video_renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "decoder/decoder_filter.h"
#include "decoder/dvrgen_stream.h"
#include "decoder/unit_media_type.h"
#include "graph/errors.h"
#include "graph/filter_graph.h"
#include "graph/stock/filter_factory.h"
#include "graph/stock/rgb32_media_type.h"
#include "graph/stock_registry.h"
#include "graph/testing/filter_harness.h"
#include "lumbra/unit_header.h"
#include "platform/sync.h"

namespace {

using graph::stock::CVideoRenderer;
using graph::testing::AsyncDelivery;
using graph::testing::CTestSource;
using graph::testing::FilterHarness;

// The same size goes into the source's media type and into dvrgen_channel, so the decoded pictures
// match the type the chain was connected with.
constexpr int kWidth = 352;
constexpr int kHeight = 288;
constexpr int kChannel = 5;  // shown as "CH 06"
// A short wait used only to show that a delivery is still blocked: each use expects wait(kSettle)
// to time out.
constexpr uint32_t kSettle = 50;
// Upper bound for waits that are expected to succeed, so a broken renderer fails the test instead
// of hanging it.
constexpr uint32_t kPatience = 5000;
// Recorder format tag carried in the source's media type; recorded_units produces units of that
// same recorder kind.
const uint32_t kKtra = lumbra::make_tag('K', 'T', 'R', 'A');

// Records a non-fatal failure when QueryInterface does not return S_OK and hands back whatever
// pointer was written, initially null; the caller owns one reference to release.
template <class T>
T* query(IUnknown* object, REFIID iid)
{
    void* itf = nullptr;
    EXPECT_EQ(object->QueryInterface(iid, &itf), S_OK);
    return static_cast<T*>(itf);
}

// The first units of channel kChannel as a KTRA recorder stores them, drawn
// and encoded by dvrgen.
std::vector<std::vector<BYTE>> recorded_units(size_t count)
{
    std::vector<std::vector<BYTE>> units;
    // dvrgen_channel produces its whole sequence whatever count is; only the first count units are
    // kept and the rest are dropped.
    for (auto& frame : dvrgen_channel(kChannel, kWidth, kHeight, 5, 1))
        if (units.size() < count)
            units.push_back(std::move(frame.unit));
    return units;
}

// A 64-byte unit with the stream description tag in its first four bytes, in host byte order, and
// zeros after; the first decoded test expects it to come out as the one blue picture.
std::vector<BYTE> stream_description()
{
    std::vector<BYTE> unit(64, 0);
    const uint32_t tag = lumbra::kStreamDescriptionTag;
    std::memcpy(unit.data(), &tag, 4);
    return unit;
}

// Green channel of a BGRX pixel: the synthetic pictures are grey.
int level(const RenderedPicture& p, int x, int y) { return p.pixels[(static_cast<size_t>(y) * p.width + x) * 4 + 1]; }

// Source -> "RE VAVU4 Dozirer" -> video renderer in a graph without a clock,
// so every picture is shown as soon as it is decoded.
class DecodedPictures : public ::testing::Test {
protected:
    // Filters are added before any connection is made, and the decoder's input is connected before
    // its output. The sync source is cleared after connecting, so Run starts with no clock.
    void SetUp() override
    {
        ASSERT_EQ(graph::CFilterGraph::create(IID_IGraphBuilder, reinterpret_cast<void**>(&graph_)), S_OK);
        source_ = new CTestSource({unit_media_type(kWidth, kHeight, kChannel, kKtra)}, {2, 256 * 1024, 1, 0});
        // The fixture holds its own reference, dropped in TearDown after the graph has let go of
        // its filters.
        source_->NonDelegatingAddRef();
        HRESULT hr = S_OK;
        decoder_ = static_cast<CDecoderFilter*>(CDecoderFilter::create(nullptr, &hr));
        decoder_->AddRef();
        ASSERT_EQ(graph::stock::create_filter<CVideoRenderer>(&renderer_), S_OK);
        ASSERT_EQ(graph_->AddFilter(source_, "source"), S_OK);
        ASSERT_EQ(graph_->AddFilter(decoder_, "RE VAVU4 Dozirer"), S_OK);
        ASSERT_EQ(graph_->AddFilter(renderer_, "Video Renderer Filter"), S_OK);
        ASSERT_EQ(connect(source_, decoder_), S_OK);
        ASSERT_EQ(connect(decoder_, renderer_), S_OK);
        // With no sync source every sample is shown as soon as it arrives, so units stamped far
        // ahead still appear without waiting.
        ASSERT_EQ(graph_->SetSyncSource(nullptr), S_OK);
        control_ = query<IMediaControl>(graph_, IID_IMediaControl);
        window_ = query<IVideoWindow>(renderer_, IID_IVideoWindow);
        pictures_ = query<IRenderedPictures>(renderer_, IID_IRenderedPictures);
    }
    // Stop comes first, so streaming has ended before any reference is dropped; the graph goes
    // before the filters.
    void TearDown() override
    {
        if (control_) {
            control_->Stop();
            control_->Release();
        }
        if (window_)
            window_->Release();
        if (pictures_)
            pictures_->Release();
        if (graph_)
            graph_->Release();  // the graph lets go of its filters
        if (renderer_)
            renderer_->Release();
        if (decoder_)
            decoder_->Release();
        if (source_)
            source_->Release();
    }
    // Joins the first free output pin of one filter to the first free input pin of the other
    // through the graph. A missing pin gives E_FAIL, and both pin references are released whatever
    // the outcome.
    HRESULT connect(IBaseFilter* from, IBaseFilter* to)
    {
        IPin* out = graph::testing::first_unconnected_pin(from, PINDIR_OUTPUT);
        IPin* in = graph::testing::first_unconnected_pin(to, PINDIR_INPUT);
        const HRESULT hr = out && in ? graph_->Connect(out, in) : E_FAIL;
        if (out)
            out->Release();
        if (in)
            in->Release();
        return hr;
    }
    // An ASSERT inside a void helper ends only this helper, so the calling test goes on after a
    // failed delivery; no stop time is set.
    void deliver(const std::vector<BYTE>& unit, REFERENCE_TIME start)
    {
        ASSERT_EQ(source_->deliver(unit, &start, nullptr), S_OK);
    }

    IGraphBuilder* graph_ = nullptr;
    CTestSource* source_ = nullptr;
    CDecoderFilter* decoder_ = nullptr;
    IBaseFilter* renderer_ = nullptr;
    IMediaControl* control_ = nullptr;
    IVideoWindow* window_ = nullptr;
    IRenderedPictures* pictures_ = nullptr;
};

// The stream description is shown as one blue picture before any recorded unit. Three units then
// make four pictures in all, and the overlay on the last one is probed pixel by pixel.
TEST_F(DecodedPictures, ShowTheRecordedChannelNumberAndCountTheBluePicture)
{
    ASSERT_EQ(control_->Run(), S_OK);
    deliver(stream_description(), 100);
    ASSERT_EQ(pictures_->WaitForPictures(1, kPatience), S_OK);
    RenderedPicture blue;
    ASSERT_EQ(pictures_->CopyLastPicture(&blue), S_OK);
    // level reads only the green byte, so 0 at a corner is what marks this picture as blue.
    EXPECT_EQ(level(blue, 10, 10), 0);

    const auto units = recorded_units(3);
    for (size_t i = 0; i < units.size(); ++i)
        deliver(units[i], 200'000 * (i + 1));
    ASSERT_EQ(pictures_->WaitForPictures(4, kPatience), S_OK);
    RenderedPictureStats stats;
    ASSERT_EQ(pictures_->GetStats(&stats), S_OK);
    EXPECT_EQ(stats.pictures, 4u);
    EXPECT_EQ(stats.blue, 1u);
    EXPECT_EQ(stats.first_start, 100);
    EXPECT_EQ(stats.last_start, 600'000);

    RenderedPicture p;
    ASSERT_EQ(pictures_->CopyLastPicture(&p), S_OK);
    ASSERT_EQ(p.width, kWidth);
    ASSERT_EQ(p.height, kHeight);
    // With kChannel 5, the channel block has luma 40 + 12 * 5 = 100, the value that the final
    // check converts to RGB.
    EXPECT_EQ(p.start, 600'000);
    // "CH 06" in seven segments at (24, 24), 36 x 64 per character, strokes
    // 8 thick, 48 apart; then the channel block of luma 40 + 12 * channel.
    struct Probe {
        int x, y;
        // Whether a seven-segment stroke should cover this point.
        bool lit;
        // Label printed with a failed expectation.
        const char* what;
    } probes[] = {
        {42, 28, true, "C: top"},          {90, 28, false, "H: no top"},  {90, 56, true, "H: middle"},
        {186, 56, false, "0: no middle"},  {186, 28, true, "0: top"},     {248, 40, false, "6: no top right"},
        {220, 72, true, "6: bottom left"}, {150, 56, false, "the space"},
    };
    // Lit points must read above 200 and unlit ones below 40, which leaves a wide band between the
    // two thresholds that no probe accepts.
    for (const Probe& probe : probes) {
        if (probe.lit)
            EXPECT_GT(level(p, probe.x, probe.y), 200) << probe.what;
        else
            EXPECT_LT(level(p, probe.x, probe.y), 40) << probe.what;
    }
    // Luma 100 is grey (100 - 16) * 255 / 219 = 98 in full-range RGB.
    EXPECT_NEAR(level(p, 308, 56), 98, 12) << "channel block";
}

// The owner callback may run on another thread, hence the mutex around hosted. 176 x 144 is
// exactly half of 352 x 288, so the probes of the first test appear here at half their
// coordinates: (308, 56) becomes (154, 28), and (42, 28) becomes (21, 14).
TEST_F(DecodedPictures, HostGetsPicturesScaledToTheWindowSize)
{
    std::mutex mutex;
    std::vector<RenderedPicture> hosted;
    ASSERT_EQ(window_->put_Owner([&](const RenderedPicture& p) {
        std::lock_guard lock(mutex);
        hosted.push_back(p);
    }),
              S_OK);
    // Width and height are the last two arguments; the offset 2, 2 does not change the picture
    // size the host receives.
    ASSERT_EQ(window_->SetWindowPosition(2, 2, 176, 144), S_OK);
    ASSERT_EQ(control_->Run(), S_OK);
    // Both units are stamped 0 and are shown at once, since no clock is set.
    for (const auto& unit : recorded_units(2))
        deliver(unit, 0);
    ASSERT_EQ(pictures_->WaitForPictures(2, kPatience), S_OK);
    BOOL visible = 0;
    EXPECT_EQ(window_->get_Visible(&visible), S_OK);
    EXPECT_TRUE(visible) << "auto-show on the first picture";
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(hosted.size(), 2u);
        const RenderedPicture& half = hosted.back();
        EXPECT_EQ(half.width, 176);
        EXPECT_EQ(half.height, 144);
        EXPECT_EQ(half.pixels.size(), 176u * 144 * 4);
        EXPECT_NEAR(level(half, 154, 28), 98, 12) << "channel block, halved";
        EXPECT_GT(level(half, 21, 14), 180) << "C: top, halved";
    }
    // Hidden and not self-showing: the host hears nothing more, but the
    // headless side still counts.
    window_->put_Visible(0);
    // Auto-show is turned off as well, because it is what made the window visible after the first
    // picture.
    window_->put_AutoShow(0);
    deliver(recorded_units(1)[0], 0);
    ASSERT_EQ(pictures_->WaitForPictures(3, kPatience), S_OK);
    // The owner is cleared before the final count, so the renderer no longer holds a callback that
    // captures this test's locals by reference.
    ASSERT_EQ(window_->put_Owner(nullptr), S_OK);
    std::lock_guard lock(mutex);
    EXPECT_EQ(hosted.size(), 2u);
}

// The renderer alone between a test source and a test clock, with plain
// 32-bit pictures.
class Renderer : public ::testing::Test {
protected:
    // The harness wraps the renderer with its own source and test clock; TearDown resets it before
    // the interfaces are released.
    void SetUp() override
    {
        ASSERT_EQ(graph::stock::create_filter<CVideoRenderer>(&renderer_), S_OK);
        harness_ = std::make_unique<FilterHarness>(renderer_);
        pictures_ = query<IRenderedPictures>(renderer_, IID_IRenderedPictures);
    }
    void TearDown() override
    {
        harness_.reset();
        if (pictures_)
            pictures_->Release();
        if (renderer_)
            renderer_->Release();
    }
    // Every byte is 0x10 except the green byte of each pixel in buffer row 0, which gets
    // first_row_level; where that row lands in the drawn picture shows whether the renderer turned
    // it.
    static std::vector<BYTE> picture(int width, int height, uint8_t first_row_level)
    {
        std::vector<BYTE> data(static_cast<size_t>(width) * height * 4, 0x10);
        for (int x = 0; x < width; ++x)
            data[x * 4 + 1] = first_row_level;
        return data;
    }
    IBaseFilter* renderer_ = nullptr;
    std::unique_ptr<FilterHarness> harness_;
    IRenderedPictures* pictures_ = nullptr;
};

TEST_F(Renderer, AcceptsOnlyWholeThirtyTwoBitPictures)
{
    struct Case {
        const char* what;
        CMediaType type;
        bool accepted;
    };
    CMediaType rgb24 = rgb32_media_type(8, 8);
    rgb24.SetSubtype(MEDIASUBTYPE_RGB24);
    CMediaType short_format = rgb32_media_type(8, 8);
    // Keeps only the first 40 bytes of the format block, fewer than a VIDEOINFOHEADER holds.
    const std::vector<BYTE> head(short_format.Format(), short_format.Format() + 40);
    short_format.SetFormat(head.data(), 40);
    CMediaType sixteen_bits = rgb32_media_type(8, 8);
    // Only the header's bit count changes; the subtype stays RGB32.
    reinterpret_cast<VIDEOINFOHEADER*>(sixteen_bits.Format())->bmiHeader.biBitCount = 16;
    Case cases[] = {
        {"top-down", rgb32_media_type(352, 288), true},
        {"bottom-up", rgb32_media_type(352, -288), true},
        {"RGB24", rgb24, false},
        {"format block too short", short_format, false},
        {"16-bit", sixteen_bits, false},
        {"no width", rgb32_media_type(0, 288), false},
        {"no height", rgb32_media_type(352, 0), false},
        {"absurd height", rgb32_media_type(352, -100000), false},
    };
    IPin* in = graph::testing::first_unconnected_pin(renderer_, PINDIR_INPUT);
    ASSERT_NE(in, nullptr);
    // Only S_OK counts as acceptance; any other result, S_FALSE included, is a refusal.
    for (const Case& c : cases)
        EXPECT_EQ(in->QueryAccept(&c.type) == S_OK, c.accepted) << c.what;
    in->Release();
}

TEST_F(Renderer, BottomUpPicturesAreTurnedAndShortSamplesSkipped)
{
    ASSERT_EQ(harness_->connect_source({rgb32_media_type(4, 3)}, {1, 4 * 3 * 4, 1, 0}), S_OK);
    ASSERT_EQ(harness_->run(0), S_OK);
    // A row of a 4-pixel picture is 4 * 4 = 16 bytes, so these 7 bytes are dropped without being
    // counted.
    ASSERT_EQ(harness_->source()->deliver(std::vector<BYTE>(7, 0), nullptr, nullptr), S_OK);
    ASSERT_EQ(harness_->source()->deliver(picture(4, 3, 0xAB), nullptr, nullptr), S_OK);
    ASSERT_EQ(pictures_->WaitForPictures(1, kPatience), S_OK);
    RenderedPictureStats stats;
    pictures_->GetStats(&stats);
    EXPECT_EQ(stats.pictures, 1u) << "the 7-byte sample holds no whole row";
    RenderedPicture p;
    ASSERT_EQ(pictures_->CopyLastPicture(&p), S_OK);
    // Height 3 (positive): the buffer's first row is the picture's last.
    EXPECT_EQ(level(p, 0, 2), 0xAB);
    // The other buffer rows keep their 0x10 fill, so row 0 of the turned picture shows it.
    EXPECT_EQ(level(p, 0, 0), 0x10);
}

// A sample stamped 1000 s ahead on a clock that never moves blocks inside the renderer. Stop has
// to release it promptly with VFW_E_WRONG_STATE, without the sample ever being shown.
TEST_F(Renderer, StopLetsGoOfAPictureWaitingForItsTime)
{
    ASSERT_EQ(harness_->connect_source({rgb32_media_type(4, 4)}, {1, 64, 1, 0}), S_OK);
    ASSERT_EQ(harness_->run(0), S_OK);
    const REFERENCE_TIME far = 10'000'000'000;  // 1000 s ahead on a clock that does not move
    AsyncDelivery waiting(harness_->source(), picture(4, 4, 1), &far, nullptr);
    // A registered advice proves that the sample has reached the wait for its time before the
    // checks below run.
    ASSERT_TRUE(harness_->clock()->wait_for_future_advices(1, kPatience)) << "waiting for its time";
    EXPECT_FALSE(waiting.wait(kSettle));
    // With a zero wait, E_ABORT is what comes back while no picture has been shown.
    EXPECT_EQ(pictures_->WaitForPictures(1, 0), E_ABORT);
    const uint32_t t0 = platform::tick_count();
    ASSERT_EQ(harness_->stop(), S_OK);
    ASSERT_TRUE(waiting.wait(kPatience));
    // Stop itself has to end the wait: the elapsed time must stay under 1000 ticks, far below the
    // sample's 1000 s.
    EXPECT_LT(platform::tick_count() - t0, 1000u);
    EXPECT_EQ(waiting.result(), VFW_E_WRONG_STATE);
    RenderedPicture p;
    EXPECT_EQ(pictures_->CopyLastPicture(&p), E_FAIL) << "nothing was shown";
}

// While paused, the first sample is drawn at once and its delivery blocks until Run; it then
// completes without being counted again. The second sample waits on the test clock until set_time
// reaches its start.
TEST_F(Renderer, APausedGraphShowsItsFirstPictureOnceAndRunShowsTheRestOnTime)
{
    ASSERT_EQ(harness_->connect_source({rgb32_media_type(4, 4)}, {1, 64, 1, 0}), S_OK);
    ASSERT_EQ(harness_->pause(), S_OK);
    const REFERENCE_TIME first = 0, second = 400'000;
    auto held = std::make_unique<AsyncDelivery>(harness_->source(), picture(4, 4, 1), &first, nullptr);
    ASSERT_EQ(pictures_->WaitForPictures(1, kPatience), S_OK) << "shown while paused";
    EXPECT_FALSE(held->wait(kSettle)) << "and held";
    ASSERT_EQ(harness_->run(0), S_OK);
    ASSERT_TRUE(held->wait(kPatience));
    AsyncDelivery next(harness_->source(), picture(4, 4, 2), &second, nullptr);
    ASSERT_TRUE(harness_->clock()->wait_for_future_advices(1, kPatience)) << "waiting for its time";
    EXPECT_FALSE(next.wait(kSettle));
    // Moving the test clock to the sample's start fires its advice and releases the delivery.
    harness_->clock()->set_time(second);
    ASSERT_TRUE(next.wait(kPatience));
    RenderedPictureStats stats;
    pictures_->GetStats(&stats);
    EXPECT_EQ(stats.pictures, 2u) << "the paused picture is not counted again at its time";
    EXPECT_EQ(stats.first_start, first);
    EXPECT_EQ(stats.last_start, second);
    EXPECT_EQ(stats.blue, 0u);
}

// A negative width is refused, a position that was set reads back unchanged, and a null out
// pointer gives E_POINTER.
TEST(VideoRenderer, IsRegisteredAsAStockFilter)
{
    graph::stock::register_renderers();
    IBaseFilter* filter = nullptr;
    ASSERT_EQ(graph::create_stock_filter(CLSID_VideoRenderer, &filter), S_OK);
    IVideoWindow* window = query<IVideoWindow>(filter, IID_IVideoWindow);
    LONG l, t, w, h;
    EXPECT_EQ(window->SetWindowPosition(0, 0, -1, 5), E_INVALIDARG);
    EXPECT_EQ(window->SetWindowPosition(15, 30, 798, 598), S_OK);
    EXPECT_EQ(window->GetWindowPosition(&l, &t, &w, &h), S_OK);
    EXPECT_EQ((std::vector<LONG>{l, t, w, h}), (std::vector<LONG>{15, 30, 798, 598}));
    EXPECT_EQ(window->GetWindowPosition(nullptr, &t, &w, &h), E_POINTER);
    window->Release();
    // A count of 0 means that, once window was released, the test held the last reference.
    EXPECT_EQ(filter->Release(), 0u);
}

}  // namespace
