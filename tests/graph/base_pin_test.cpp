/*
 * Tests the pin connection logic by wiring a test source's output pin to a test sink's input pin
 * and checking both the result codes and the state left behind. Pair builds both filters with one
 * reference each, and it disconnects both ends before releasing them, so each case starts from
 * unconnected pins. ConnectOutcomes runs a table of offered, accepted and requested types and
 * allocator results. ConnectionState checks direction, double connection, info queries, and that
 * Disconnect needs a stopped filter. The last test checks that a pin handed out holds a reference
 * on its filter.
 */
#include "graph/base_pin.h"

#include <gtest/gtest.h>

#include "graph/errors.h"
#include "graph/testing/test_sink.h"
#include "graph/testing/test_source.h"

namespace {

using graph::testing::CTestSink;
using graph::testing::CTestSource;

// Builds a complete media type with its major type and subtype set and no format block, so it can
// be compared for equality with a negotiated connection type.
CMediaType type_of(const GUID& major, const GUID& sub)
{
    CMediaType t(major);
    t.SetSubtype(sub);
    t.SetFormatType(FORMAT_None);
    return t;
}

// A source and a sink, each held by one reference.
struct Pair {
    // offered lists the types the source's pin proposes, in order; accept is the type the sink
    // checks proposals against, or null to take any type. The braced list gives the source's
    // allocator properties.
    Pair(std::vector<CMediaType> offered, const AM_MEDIA_TYPE* accept)
        : source(new CTestSource(std::move(offered), {1, 256, 1, 0})),
          sink(new CTestSink(accept))
    {
        // New filters start with no references, as PinReferencesAreTheFilters shows, so this gives
        // the Pair its one reference, and the destructor's Release balances it.
        source->NonDelegatingAddRef();
        sink->NonDelegatingAddRef();
    }
    ~Pair()
    {
        // Each end is disconnected on its own. On a pin that is not connected, Disconnect only
        // returns S_FALSE, so this is harmless after a failed Connect.
        source->pin()->Disconnect();
        sink->pin()->Disconnect();
        source->Release();
        sink->Release();
    }
    CTestSource* source;
    CTestSink* sink;
};

TEST(BasePin, ConnectOutcomes)
{
    const CMediaType video = type_of(MEDIATYPE_Video, MEDIASUBTYPE_RGB32);
    const CMediaType audio = type_of(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
    const CMediaType any_video(MEDIATYPE_Video);
    struct Case {
        const char* what;
        std::vector<CMediaType> offered;
        const AM_MEDIA_TYPE* accept;
        const AM_MEDIA_TYPE* asked;
        HRESULT decide;
        HRESULT expected;
    };
    // Columns: label, types the source offers, type the sink accepts, type passed to Connect (null
    // lets the pins negotiate), result of the source's allocator decision, expected HRESULT. In
    // "partial type picks the fitting one", audio is offered first but fails the any-video
    // request, so the connection ends on RGB32 video. A failing allocator code is passed back
    // unchanged, whether it is E_FAIL or E_OUTOFMEMORY.
    const Case cases[] = {
        {"agreed type", {audio, video}, &any_video, nullptr, S_OK, S_OK},
        {"partial type picks the fitting one", {audio, video}, nullptr, &any_video, S_OK, S_OK},
        {"no common type", {audio}, &any_video, nullptr, S_OK, VFW_E_NO_ACCEPTABLE_TYPES},
        {"complete type the sink refuses", {audio}, &any_video, &audio, S_OK, VFW_E_TYPE_NOT_ACCEPTED},
        {"complete type the source does not offer", {audio}, nullptr, &video, S_OK, VFW_E_TYPE_NOT_ACCEPTED},
        {"allocator refused", {video}, nullptr, nullptr, E_FAIL, E_FAIL},
        {"allocator refused, own code", {video}, nullptr, nullptr, E_OUTOFMEMORY, E_OUTOFMEMORY},
    };
    for (const Case& c : cases) {
        Pair p(c.offered, c.accept);
        p.source->decide_result = c.decide;
        EXPECT_EQ(p.source->pin()->Connect(p.sink->pin(), c.asked), c.expected) << c.what;
        // Every successful case ends on the full video type. ConnectionMediaType fills a struct
        // owned by the caller, whose format is freed with free_media_type.
        if (SUCCEEDED(c.expected)) {
            AM_MEDIA_TYPE got{};
            ASSERT_EQ(p.sink->pin()->ConnectionMediaType(&got), S_OK) << c.what;
            EXPECT_TRUE(video == got) << c.what;
            free_media_type(got);
        } else {
            // Any failure, including one after a type was agreed, must leave both pins
            // unconnected.
            EXPECT_FALSE(p.source->pin()->IsConnected()) << c.what << ": nothing half-connected";
            EXPECT_FALSE(p.sink->pin()->IsConnected()) << c.what;
        }
    }
}

TEST(BasePin, ConnectionState)
{
    const CMediaType video = type_of(MEDIATYPE_Video, MEDIASUBTYPE_RGB32);
    Pair p({video}, nullptr);
    Pair other({video}, nullptr);

    // An input pin connecting to another input pin is refused on direction alone.
    EXPECT_EQ(other.sink->pin()->Connect(p.sink->pin(), nullptr), VFW_E_INVALID_DIRECTION) << "input to input";
    ASSERT_EQ(p.source->pin()->Connect(p.sink->pin(), nullptr), S_OK);
    // Once connected, neither end takes a second connection, whether the call starts from the
    // connected output or targets the connected input.
    EXPECT_EQ(p.source->pin()->Connect(other.sink->pin(), nullptr), VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(other.source->pin()->Connect(p.sink->pin(), nullptr), VFW_E_ALREADY_CONNECTED);

    IPin* to = nullptr;
    // ConnectedTo and QueryPinInfo each hand out a referenced pointer (the peer pin, the owning
    // filter), which the caller must release.
    ASSERT_EQ(p.sink->pin()->ConnectedTo(&to), S_OK);
    EXPECT_EQ(to, static_cast<IPin*>(p.source->pin()));
    to->Release();
    PIN_INFO info{};
    ASSERT_EQ(p.sink->pin()->QueryPinInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, "In");
    EXPECT_EQ(info.dir, PINDIR_INPUT);
    EXPECT_EQ(info.pFilter, static_cast<IBaseFilter*>(p.sink));
    info.pFilter->Release();

    // Disconnect is refused while the owning filter is paused. After Stop it succeeds, and a
    // repeat returns S_FALSE because nothing is left to disconnect.
    ASSERT_EQ(p.sink->Pause(), S_OK);
    EXPECT_EQ(p.sink->pin()->Disconnect(), VFW_E_NOT_STOPPED);
    ASSERT_EQ(p.sink->Stop(), S_OK);
    EXPECT_EQ(p.sink->pin()->Disconnect(), S_OK);
    EXPECT_EQ(p.sink->pin()->Disconnect(), S_FALSE);
    // On an unconnected pin, ConnectedTo also writes null to the out pointer, overwriting the old
    // peer.
    EXPECT_EQ(p.sink->pin()->ConnectedTo(&to), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(to, nullptr);
}

TEST(BasePin, PinReferencesAreTheFilters)
{
    auto* sink = new CTestSink(nullptr);
    sink->NonDelegatingAddRef();
    IPin* pin = nullptr;
    ASSERT_EQ(sink->FindPin("In", &pin), S_OK);
    // The count of 1 is the reference that the pin from FindPin holds on its filter, so the filter
    // is freed only when that pin is released.
    EXPECT_EQ(sink->Release(), 1u) << "the pin holds the filter";
    EXPECT_EQ(pin->Release(), 0u);  // and this frees it
    IPin* none = nullptr;
    // This filter is only used for a lookup miss: an unknown pin name gives VFW_E_NOT_FOUND.
    CTestSink probe(nullptr);
    EXPECT_EQ(probe.FindPin("Out", &none), VFW_E_NOT_FOUND);
}

}  // namespace
