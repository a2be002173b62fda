/*
 * Tests the CTransformFilter base through CDoubler, a small subclass whose overrides decide the
 * input it takes, the output it offers, its buffer size and the work done on each sample.
 * FilterHarness supplies a source for the input and a sink on the output pin named Out. One test
 * checks the order of connection and the refusal of a type; the other checks that times and the
 * sync point reach each output sample and that declined samples are dropped.
 */
#include "graph/transform_filter.h"

#include <gtest/gtest.h>

#include <cstring>

#include "graph/errors.h"
#include "graph/testing/filter_harness.h"

namespace {

using graph::testing::FilterHarness;

// No format block: these types carry only a major type and a subtype.
CMediaType make_type(const GUID& major, const GUID& sub)
{
    CMediaType t(major);
    t.SetSubtype(sub);
    t.SetFormatType(FORMAT_None);
    return t;
}

// Stream bytes in, each byte doubled out; drops empty samples.
class CDoubler : public graph::CTransformFilter {
public:
    CDoubler()
        : CTransformFilter("doubler", GUID_NULL)
    {
    }
    // Only the major type is checked, so stream input with an RGB32 subtype passes, while the
    // audio source in the first test is refused.
    HRESULT CheckInputType(const CMediaType* in) override { return in->majortype == MEDIATYPE_Stream ? S_OK : S_FALSE; }
    HRESULT CheckTransform(const CMediaType*, const CMediaType* out) override
    {
        return out->majortype == MEDIATYPE_Video ? S_OK : S_FALSE;
    }
    // Offers a single output type at position 0; VFW_S_NO_MORE_ITEMS ends the enumeration.
    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        if (position != 0)
            return VFW_S_NO_MORE_ITEMS;
        *type = make_type(MEDIATYPE_Video, MEDIASUBTYPE_RGB24);
        return S_OK;
    }
    // One 128-byte buffer is requested, which the second test sees as buffer_size 128.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override
    {
        props->cBuffers = 1;
        props->cbBuffer = 128;
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(props, &actual);
    }
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override
    {
        // S_FALSE tells the base to skip the sample, so the empty delivery yields no output and no
        // error.
        if (in->GetActualDataLength() == 0)
            return S_FALSE;
        BYTE* src = nullptr;
        BYTE* dst = nullptr;
        in->GetPointer(&src);
        out->GetPointer(&dst);
        // Doubling wraps modulo 256; the test's inputs are a few bytes, well inside the 128-byte
        // output buffer.
        for (LONG i = 0; i < in->GetActualDataLength(); ++i)
            dst[i] = static_cast<BYTE>(src[i] * 2);
        return out->SetActualDataLength(in->GetActualDataLength());
    }
};

// Out cannot connect before In, and an audio type fails CheckInputType, so no type is acceptable.
TEST(TransformFilter, OutputConnectsOnlyAfterTheInput)
{
    FilterHarness h(new CDoubler);
    EXPECT_EQ(h.connect_sink("Out"), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(h.connect_source({make_type(MEDIATYPE_Audio, MEDIASUBTYPE_PCM)}, {1, 16, 1, 0}),
              VFW_E_NO_ACCEPTABLE_TYPES);
}

// The sink is offered video, which is the only major type CheckTransform accepts.
TEST(TransformFilter, TransformsSamplesAndKeepsTheirTimes)
{
    FilterHarness h(new CDoubler);
    ASSERT_EQ(h.connect_source({make_type(MEDIATYPE_Stream, MEDIASUBTYPE_RGB32)}, {1, 16, 1, 0}), S_OK);
    FilterHarness* hp = &h;
    const CMediaType video(MEDIATYPE_Video);
    ASSERT_EQ(hp->connect_sink("Out", &video), S_OK);
    ASSERT_EQ(h.run(0), S_OK);
    const REFERENCE_TIME start = 10, stop = 20;
    EXPECT_EQ(h.source()->deliver({1, 2, 3}, &start, &stop), S_OK);
    EXPECT_EQ(h.source()->deliver({}, nullptr, nullptr), S_OK) << "dropped, not an error";
    EXPECT_EQ(h.source()->deliver_end_of_stream(), S_OK);
    auto* sink = h.sink("Out");
    ASSERT_TRUE(sink->wait_for_end_of_stream(5000));
    const auto samples = sink->samples();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].data, (std::vector<BYTE>{2, 4, 6}));
    EXPECT_TRUE(samples[0].timed);
    EXPECT_EQ(samples[0].start, 10);
    EXPECT_EQ(samples[0].stop, 20);
    EXPECT_TRUE(samples[0].sync_point);
    EXPECT_EQ(samples[0].buffer_size, 128);
}

}  // namespace
