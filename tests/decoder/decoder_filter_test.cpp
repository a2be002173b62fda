/*
 * Tests the decoder filter inside a graph harness: a source pin delivers units built with
 * test_stream's encoder and make_unit, a sink pin collects the decoded pictures, and the filter's
 * picture and picture-time methods are then queried. Each graph test holds the filter through the
 * Decoder fixture, connects source then sink, runs, and stops at the end. The last test instead
 * creates the filter by class identifier and checks which interfaces it answers.
 */
#include "decoder/decoder_filter.h"

#include <gtest/gtest.h>

#include <cstring>

#include "com/create_instance.h"
#include "decoder/test_stream.h"
#include "decoder/unit_media_type.h"
#include "graph/media_type.h"
#include "graph/testing/filter_harness.h"
#include "lumbra/unit_header.h"

using graph::testing::FilterHarness;

namespace {

// The same product tag goes into the pin's media type and into every unit header, so the two
// agree.
const uint32_t kKtra = lumbra::make_tag('K', 'T', 'R', 'A');

CMediaType unit_type(int width, int height, uint32_t channel) { return unit_media_type(width, height, channel, kKtra); }

// Holds one reference to a filter made by the class's create function with no outer object, and
// releases it when the test ends; the returned hr is not inspected.
struct Decoder {
    Decoder()
    {
        HRESULT hr = S_OK;
        filter = static_cast<CDecoderFilter*>(CDecoderFilter::create(nullptr, &hr));
        filter->AddRef();
    }
    ~Decoder() { filter->Release(); }
    CDecoderFilter* filter;
};

}  // namespace

TEST(DecoderFilter, DecodesUnitsBetweenTestPinsAndKeepsGoingPastCorruptOnes)
{
    Decoder d;
    FilterHarness h(d.filter);
    ASSERT_EQ(h.connect_source({unit_type(352, 288, 3)}, {2, 256 * 1024, 1, 0}), S_OK);
    ASSERT_EQ(h.connect_sink("Out"), S_OK);
    ASSERT_EQ(h.run(0), S_OK);

    // Four 352x288 frames at luma level 200, with an I-frame every two frames.
    auto stream = encode_test_stream(352, 288, 4, 2, {200});
    std::vector<BYTE> blue(64, 0);
    // A header-only unit whose first word the decoder shows as a blue picture instead of decoding.
    blue[0] = 0x78, blue[1] = 0x56, blue[2] = 0x34, blue[3] = 0x12;
    std::vector<BYTE> garbage(600, 0x33);
    // Marks the unit with the non-key kind byte that make_unit writes at offset 19.
    garbage[19] = 0x82;
    // 600 - 64 leaves 536 bytes behind the header, so the claimed 528 fits inside the unit.
    garbage[28] = 0x10, garbage[29] = 0x02;  // claims 528 bytes of stream

    ASSERT_EQ(h.source()->deliver(blue, nullptr, nullptr), S_OK);
    ASSERT_TRUE(h.sink("Out")->wait_for_samples(1, 5000));
    // Starting from 99 shows that GetPictureTime writes 0 rather than leaving the value untouched.
    uint32_t seconds = 99;
    EXPECT_EQ(d.filter->GetPictureTime(&seconds), S_FALSE);  // the blue picture has no time
    EXPECT_EQ(seconds, 0u);
    for (size_t i = 0; i < stream.size(); ++i) {
        ASSERT_EQ(h.source()->deliver(make_unit(stream[i], kKtra, 352, 288, 3, 0, 1), nullptr, nullptr), S_OK);
        if (i == 1) {
            ASSERT_EQ(h.source()->deliver(garbage, nullptr, nullptr), S_OK);  // dropped, not an error
        }
    }
    // Blue, then four pictures (the P-frame after the garbage waits for its I-frame).
    ASSERT_TRUE(h.sink("Out")->wait_for_samples(4, 5000));
    auto samples = h.sink("Out")->samples();
    ASSERT_GE(samples.size(), 4u);
    // Each sample holds 4 bytes per pixel: 352 * 288 * 4 = 405504 bytes.
    ASSERT_EQ(samples[0].data.size(), 352u * 288 * 4);
    uint32_t first;
    std::memcpy(&first, samples[0].data.data(), 4);
    EXPECT_EQ(first, 0xFF0000FFu);  // the blue picture
    uint32_t centre;
    // Pixel (176, 144) is the centre, at byte offset (144 * 352 + 176) * 4 = 203456. For a flat
    // level of 200, bits 8-15 should expand to about (200 - 16) * 255 / 219 = 214.
    std::memcpy(&centre, samples[1].data.data() + (144 * 352 + 176) * 4, 4);
    EXPECT_GT((centre >> 8) & 0xFF, 180u);

    uint32_t w = 0, ht = 0, bytes = 0;
    // Width and height describe the last decoded picture, and bytes is the buffer size CopyPicture
    // needs.
    ASSERT_EQ(d.filter->GetPictureInfo(&w, &ht, &bytes), S_OK);
    EXPECT_EQ(w, 352u);
    EXPECT_EQ(ht, 288u);
    EXPECT_EQ(d.filter->GetPictureInfo(nullptr, nullptr, nullptr), S_OK);
    std::vector<BYTE> bmp(bytes);
    ASSERT_EQ(d.filter->CopyPicture(bmp.data()), S_OK);
    // The copy is a BMP file, so it starts with the 'BM' signature.
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(d.filter->CopyPicture(nullptr), E_POINTER);
    EXPECT_EQ(d.filter->GetPictureTime(&seconds), S_OK);
    // make_unit was given 1 for the seconds of every unit, so the last picture carries time 1.
    EXPECT_EQ(seconds, 1u);
    EXPECT_EQ(d.filter->GetPictureTime(nullptr), E_POINTER);
    // The garbage unit is counted as dropped.
    EXPECT_GE(d.filter->dropped(), 1u);
    h.stop();
}

TEST(DecoderFilter, RefusesOtherInputTypes)
{
    Decoder d;
    FilterHarness h(d.filter);
    CMediaType audio(MEDIATYPE_Audio);
    audio.SetSubtype(MEDIASUBTYPE_PCM);
    EXPECT_TRUE(FAILED(h.connect_source({audio}, {1, 4096, 1, 0})));
    uint32_t size = 0;
    EXPECT_EQ(d.filter->GetPictureInfo(nullptr, nullptr, &size), E_FAIL);  // nothing decoded yet
    uint32_t seconds = 0;
    EXPECT_EQ(d.filter->GetPictureTime(&seconds), E_FAIL);
}

TEST(DecoderFilter, IsCreatedByClassIdentifierFromItsModule)
{
    IBaseFilter* filter = nullptr;
    // Created through the module's class factory without the Decoder fixture, so this is the only
    // reference held.
    ASSERT_EQ(com::co_create_instance(CLSID_Mpeg4Decoder, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)),
              S_OK);
    IDecoderPicture* picture = nullptr;
    EXPECT_EQ(filter->QueryInterface(IID_IDecoderPicture, reinterpret_cast<void**>(&picture)), S_OK);
    picture->Release();
    IDecoderPictureTime* time = nullptr;
    EXPECT_EQ(filter->QueryInterface(IID_IDecoderPictureTime, reinterpret_cast<void**>(&time)), S_OK);
    time->Release();
    // Both QueryInterface references have been released, so releasing the creation reference
    // brings the count to zero.
    EXPECT_EQ(filter->Release(), 0u);
}
