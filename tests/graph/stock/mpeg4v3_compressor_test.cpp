/*
 * Runs the MPEG-4 V3 compressor filter in a test harness with RGB32 input in both row orders. It
 * decodes the output with libavcodec to check that the picture's top row ends up at the top. It
 * also checks the output subtype, and that a sample of the wrong size is dropped and counted.
 * Input types with an odd width or 24-bit pixels must be refused at connection.
 */
#include "graph/stock/mpeg4v3_compressor.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <vector>

#include "graph/stock/compressed_types.h"
#include "graph/stock/filter_factory.h"
#include "graph/stock/rgb32_media_type.h"
#include "graph/testing/filter_harness.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// A negative biHeight marks rows stored top row first; a positive one, bottom row first.
CMediaType rgb32_type(bool top_down) { return rgb32_media_type(kWidth, top_down ? -kHeight : kHeight); }

// Luma of the top-left and bottom-left pixels of an MPEG-4 V3 frame.
bool decode_corners(const std::vector<BYTE>& frame, int* top, int* bottom)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MSMPEG4V3);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = kWidth;
    ctx->height = kHeight;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* pic = av_frame_alloc();
    // libavcodec may read past a packet's end, so the copy gets AV_INPUT_BUFFER_PADDING_SIZE
    // zeroed bytes beyond the frame, while pkt->size counts only the frame.
    std::vector<BYTE> padded(frame);
    padded.resize(frame.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    pkt->data = padded.data();
    pkt->size = int(frame.size());
    // After the packet, a null packet flushes the decoder so the single picture comes out at once;
    // the comma operator discards the flush's own result.
    bool ok = avcodec_open2(ctx, codec, nullptr) == 0 && avcodec_send_packet(ctx, pkt) == 0 &&
              (avcodec_send_packet(ctx, nullptr), avcodec_receive_frame(ctx, pic) == 0);
    // data[0] is the luma plane, and the bottom-left sample starts its last row, linesize[0] bytes
    // per row.
    if (ok) {
        *top = pic->data[0][0];
        *bottom = pic->data[0][(kHeight - 1) * pic->linesize[0]];
    }
    av_frame_free(&pic);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return ok;
}

TEST(Mpeg4V3Compressor, EncodesTopRowFirstWhicheverWayTheRowsCome)
{
    for (const bool top_down : {true, false}) {
        SCOPED_TRACE(top_down ? "top-down rows" : "bottom-up rows");
        IBaseFilter* filter = nullptr;
        ASSERT_EQ(graph::stock::create_filter<graph::stock::CMpeg4V3Compressor>(&filter), S_OK);
        {
            graph::testing::FilterHarness h(filter);
            ASSERT_EQ(h.connect_source({rgb32_type(top_down)}, {2, kWidth * kHeight * 4, 1, 0}), S_OK);
            ASSERT_EQ(h.connect_sink("Out"), S_OK);
            AM_MEDIA_TYPE out{};
            IPin* pin = nullptr;
            ASSERT_EQ(filter->FindPin("Out", &pin), S_OK);
            ASSERT_EQ(pin->ConnectionMediaType(&out), S_OK);
            pin->Release();
            EXPECT_TRUE(out.subtype == MEDIASUBTYPE_DIV3);
            free_media_type(out);
            ASSERT_EQ(h.run(0), S_OK);

            // The picture's top half is white, its bottom half black.
            std::vector<uint32_t> rows(kWidth * kHeight, 0xFF000000u);
            // In bottom-up memory the picture's top half is the second half of the buffer, so
            // white starts at row 24 of 48 there, and at row 0 for top-down.
            const int white_from = top_down ? 0 : kHeight / 2;
            std::fill(rows.begin() + white_from * kWidth, rows.begin() + (white_from + kHeight / 2) * kWidth,
                      0xFFFFFFFFu);
            const auto* bytes = reinterpret_cast<const BYTE*>(rows.data());
            REFERENCE_TIME start = 0, stop = 400'000;
            ASSERT_EQ(h.source()->deliver({bytes, bytes + rows.size() * 4}, &start, &stop), S_OK);
            // A picture of another size is dropped, not encoded.
            ASSERT_EQ(h.source()->deliver(std::vector<BYTE>(100, 0), &start, &stop), S_OK);

            const auto samples = h.sink("Out")->samples();
            ASSERT_EQ(samples.size(), 1u);
            EXPECT_TRUE(samples[0].sync_point);
            EXPECT_EQ(samples[0].start, 0);
            int top = 0, bottom = 0;
            ASSERT_TRUE(decode_corners(samples[0].data, &top, &bottom));
            // Loose bounds on white and black, since lossy coding shifts luma values.
            EXPECT_GT(top, 200);
            EXPECT_LT(bottom, 40);
            // The 100-byte delivery is the one drop counted.
            EXPECT_EQ(static_cast<graph::stock::CMpeg4V3Compressor*>(filter)->dropped(), 1u);
        }
        // Release returning 0 shows the harness gave back every reference it took.
        EXPECT_EQ(filter->Release(), 0u);
    }
}

TEST(Mpeg4V3Compressor, RefusesPicturesItCannotEncode)
{
    IBaseFilter* filter = nullptr;
    ASSERT_EQ(graph::stock::create_filter<graph::stock::CMpeg4V3Compressor>(&filter), S_OK);
    {
        graph::testing::FilterHarness h(filter);
        CMediaType odd = rgb32_type(true);
        // A width of 65 is odd; the type otherwise matches an accepted one.
        reinterpret_cast<VIDEOINFOHEADER*>(odd.Format())->bmiHeader.biWidth = kWidth + 1;
        CMediaType rgb24 = rgb32_type(true);
        rgb24.SetSubtype(MEDIASUBTYPE_RGB24);
        // Neither offered type is acceptable, so the connection fails.
        EXPECT_NE(h.connect_source({odd, rgb24}, {2, kWidth * kHeight * 4, 1, 0}), S_OK);
    }
    EXPECT_EQ(filter->Release(), 0u);
}

}  // namespace
