/*
 * Checks that find_unconnected_pin hands out a filter's output pins in the order they were
 * created, and skips each pin once it is connected. When no pin is left, or the direction has no
 * pins, it reports VFW_E_NOT_FOUND, and a null filter gets E_POINTER. The test connects every pin
 * it is given to a fresh test sink. It then disconnects both ends and expects the source's last
 * reference to drop to zero.
 */
#include "graph/pin_helpers.h"

#include <gtest/gtest.h>

#include <memory>

#include "graph/errors.h"
#include "graph/source.h"
#include "graph/source_stream.h"
#include "graph/testing/test_sink.h"

namespace {

// An output pin that offers one stream type, asks for a single 16-byte buffer and never produces
// data, so it can be connected without streaming anything.
class CIdlePin : public graph::CSourceStream {
public:
    CIdlePin(graph::CSource* filter, const char* name)
        : CSourceStream("idle pin", nullptr, filter, name)
    {
    }
    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        // Only position 0 exists; any other index reports the end of the list.
        if (position != 0)
            return VFW_S_NO_MORE_ITEMS;
        *type = CMediaType(MEDIATYPE_Stream);
        type->SetSubtype(MEDIASUBTYPE_RGB32);
        type->SetFormatType(FORMAT_None);
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override
    {
        props->cBuffers = 1;
        props->cbBuffer = 16;
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(props, &actual);
    }
    HRESULT FillBuffer(IMediaSample*) override { return S_FALSE; }
};

// Three output pins in creation order, like a source filter's Video00..
class CThreePins : public graph::CSource {
public:
    CThreePins()
        : CSource("three pins", GUID_NULL)
    {
        for (const char* name : {"Video00", "Video01", "Audio PIN"})
            pins.push_back(std::make_unique<CIdlePin>(this, name));
    }
    // The pins are destroyed in the destructor body, while the CSource part they were constructed
    // with still exists.
    ~CThreePins() override { pins.clear(); }
    std::vector<std::unique_ptr<CIdlePin>> pins;
};

TEST(PinHelpers, FirstUnconnectedPinFollowsCreationOrder)
{
    auto* source = new CThreePins;
    // The test holds the one reference that the final Release must drop to zero.
    source->NonDelegatingAddRef();
    std::vector<graph::testing::CTestSink*> sinks;
    std::vector<std::string> taken;
    // Each round takes the first free output pin, records its name and connects it, so the next
    // call must pass over it; the loop ends once none is left.
    for (;;) {
        IPin* pin = nullptr;
        const HRESULT hr = graph::find_unconnected_pin(source, PINDIR_OUTPUT, &pin);
        if (hr == VFW_E_NOT_FOUND)
            break;
        ASSERT_EQ(hr, S_OK);
        PIN_INFO info{};
        pin->QueryPinInfo(&info);
        // QueryPinInfo adds a reference to the owning filter, which is dropped at once.
        info.pFilter->Release();
        taken.push_back(info.achName);
        auto* sink = new graph::testing::CTestSink(nullptr);
        sink->NonDelegatingAddRef();
        sinks.push_back(sink);
        ASSERT_EQ(pin->Connect(sink->pin(), nullptr), S_OK);
        // Drops the reference find_unconnected_pin returned; the filter still owns the pin.
        pin->Release();
    }
    EXPECT_EQ(taken, (std::vector<std::string>{"Video00", "Video01", "Audio PIN"}));
    IPin* none = nullptr;
    // The source has no input pins at all, so this direction finds nothing; the null filter on the
    // next line is refused before any search.
    EXPECT_EQ(graph::find_unconnected_pin(source, PINDIR_INPUT, &none), VFW_E_NOT_FOUND);
    EXPECT_EQ(graph::find_unconnected_pin(nullptr, PINDIR_INPUT, &none), E_POINTER);
    // Both ends are disconnected before the sinks are released, so no connection still holds a
    // reference when the source's count is checked.
    for (auto& pin : source->pins)
        pin->Disconnect();
    for (auto* sink : sinks) {
        sink->pin()->Disconnect();
        sink->Release();
    }
    EXPECT_EQ(source->Release(), 0u);
}

}  // namespace
