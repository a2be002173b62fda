// Speed of the decoder core on dvrgen streams: every channel of a recorder
// decoded and converted to 32-bit pictures in real time, and our decoding
// against a plain libavcodec loop over the same elementary stream.
//
// Each iteration decodes one second of video of every channel (25 frames per
// channel, one GOP, looped), so the "cpu_per_video_s" counter is the share
// of one core the channels take: 16 CIF channels should stay under 0.5.
//
//   decoder_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <memory>
#include <vector>

#include "decoder/dvrgen_stream.h"
#include "decoder/unit_decoder.h"
#include "lumbra/unit_header.h"

namespace {

constexpr int kFps = 25;
const uint32_t kKtra = lumbra::make_tag('K', 'T', 'R', 'A');

struct Channel {
    std::vector<std::vector<uint8_t>> es;     // one frame each, as recorded
    std::vector<std::vector<uint8_t>> units;  // the same behind the 64-byte header
};

// One second (one GOP) of a channel.
Channel record(int channel, int width, int height)
{
    Channel c;
    for (RecordedFrame& f : dvrgen_channel(channel, width, height, kFps, 1)) {
        c.es.push_back(std::move(f.es));
        c.units.push_back(std::move(f.unit));
    }
    return c;
}

const std::vector<Channel>& channels(int count, int width, int height)
{
    static std::vector<Channel> cif, d1;
    std::vector<Channel>& set = width > 352 ? d1 : cif;
    while (int(set.size()) < count)
        set.push_back(record(int(set.size()), width, height));
    return set;
}

void report(benchmark::State& state, int count, int pictures)
{
    const double video_seconds = double(state.iterations());
    state.counters["cpu_per_video_s"] =
        benchmark::Counter(video_seconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["pictures_per_s"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
    state.SetLabel(std::to_string(count) + " channels");
}

// Our decoder core: units in, 32-bit pictures (the decoder filter's output) out.
void BM_UnitDecoder(benchmark::State& state, int count, int width, int height)
{
    const auto& set = channels(count, width, height);
    std::vector<std::unique_ptr<UnitDecoder>> decoders;
    for (int i = 0; i < count; ++i)
        decoders.push_back(
            std::make_unique<UnitDecoder>(StreamFormat{uint16_t(width), uint16_t(height), uint8_t(i), kKtra}));
    int pictures = 0;
    for (auto _ : state) {
        for (int i = 0; i < count; ++i)
            for (const auto& unit : set[size_t(i)].units)
                pictures += decoders[size_t(i)]->decode_unit(unit.data(), unit.size()) == UnitDecoder::kShown;
    }
    if (pictures != int(state.iterations()) * count * kFps)
        state.SkipWithError("a unit did not give a picture");
    report(state, count, pictures);
}

// The plain loop (what "ffmpeg -f m4v -i x -f null -" does, on one thread
// per stream like ours): libavcodec over the same frames, optionally with
// the same conversion to 32-bit pictures our core makes.
struct PlainDecoder {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* sws = nullptr;
    std::vector<uint32_t> rgb;

    PlainDecoder()
    {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
        ctx = avcodec_alloc_context3(codec);
        ctx->thread_count = 1;
        avcodec_open2(ctx, codec, nullptr);
    }
    ~PlainDecoder()
    {
        sws_freeContext(sws);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
    }
    int decode(std::vector<uint8_t>& padded, size_t size, bool convert)
    {
        packet->data = padded.data();
        packet->size = int(size);
        avcodec_send_packet(ctx, packet);
        int got = 0;
        while (avcodec_receive_frame(ctx, frame) == 0) {
            ++got;
            if (convert) {
                const int w = frame->width, h = frame->height;
                sws = sws_getCachedContext(sws, w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_BGRA, SWS_POINT,
                                           nullptr, nullptr, nullptr);
                rgb.resize(size_t(w) * h);
                uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(rgb.data()), nullptr, nullptr, nullptr};
                int stride[4] = {w * 4, 0, 0, 0};
                sws_scale(sws, frame->data, frame->linesize, 0, h, dst, stride);
            }
            av_frame_unref(frame);
        }
        return got;
    }
};

void BM_Plain(benchmark::State& state, int count, int width, int height, bool convert)
{
    const auto& set = channels(count, width, height);
    // Padded copies made once, as a demuxer hands them out.
    std::vector<std::vector<std::vector<uint8_t>>> padded(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        for (const auto& es : set[size_t(i)].es) {
            std::vector<uint8_t> p(es.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
            std::memcpy(p.data(), es.data(), es.size());
            padded[size_t(i)].push_back(std::move(p));
        }
    std::vector<std::unique_ptr<PlainDecoder>> decoders;
    for (int i = 0; i < count; ++i)
        decoders.push_back(std::make_unique<PlainDecoder>());
    int pictures = 0;
    for (auto _ : state) {
        for (int i = 0; i < count; ++i)
            for (size_t k = 0; k < padded[size_t(i)].size(); ++k)
                pictures += decoders[size_t(i)]->decode(padded[size_t(i)][k], set[size_t(i)].es[k].size(), convert);
    }
    report(state, count, pictures);
}

}  // namespace

BENCHMARK_CAPTURE(BM_UnitDecoder, cif_16, 16, 352, 288)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Plain, cif_16_decode, 16, 352, 288, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Plain, cif_16_decode_rgb32, 16, 352, 288, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UnitDecoder, d1_4, 4, 704, 576)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Plain, d1_4_decode, 4, 704, 576, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Plain, d1_4_decode_rgb32, 4, 704, 576, true)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
