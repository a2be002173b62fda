// The archive graph as the player builds it: the source's video units through
// the MPEG-4 decoder, the compressor found in the video-compressor category,
// the AVI multiplexer and the file writer that SetOutputFileName adds, with
// the audio pin's PCM into the multiplexer. The units come from a dvrgen
// recording; the file is read back with libavformat.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "decoder/decoder_filter.h"
#include "decoder/dvrgen_stream.h"
#include "decoder/unit_media_type.h"
#include "filter/hv_lvt.h"
#include "filter/reader_factory.h"
#include "graph/capture_graph_builder.h"
#include "graph/device_enum.h"
#include "graph/errors.h"
#include "graph/filter_graph.h"
#include "graph/framework.h"
#include "graph/pin_helpers.h"
#include "graph/stock/avi_mux.h"
#include "graph/stock/avi_probe.h"
#include "graph/stock/video_encoder.h"
#include "graph/stock/writers.h"
#include "graph/testing/test_source.h"
#include "lumbra/unit_header.h"
#include "platform/sync.h"
#include "support/scratch.h"
#include "support/small_zuz.h"
#include "tools/dvrgen/zuz/zuz_recording.h"
#include "tools/dvrgen/audio_track.h"

using graph::testing::CTestSource;

namespace {

constexpr int kWidth = 352;
constexpr int kHeight = 288;
constexpr int kFps = 10;
constexpr int kSeconds = 3;
// 16-bit mono at 8 kHz: 8000 / 10 fps = 800 samples, times 2 bytes = 1600 bytes per video frame.
constexpr size_t kAudioBytesPerFrame = 8000 / kFps * 2;
const uint32_t kKtra = lumbra::make_tag('K', 'T', 'R', 'A');

// What the audio pin offers for decoded 8 kHz sound.
CMediaType pcm_type()
{
    CMediaType mt(MEDIATYPE_Audio);
    mt.SetSubtype(MEDIASUBTYPE_PCM);
    mt.SetFormatType(FORMAT_WaveFormatEx);
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    *wave = WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
    mt.SetSampleSize(2);
    return mt;
}

struct Unit {
    std::vector<BYTE> bytes;
    // Start time in 100 ns units.
    REFERENCE_TIME start = 0;
};

// One channel of a KTRA recorder, kSeconds at kFps, as the video pin delivers it.
std::vector<Unit> recorded_units()
{
    std::vector<Unit> units;
    for (const RecordedFrame& f : dvrgen_channel(0, kWidth, kHeight, kFps, kSeconds))
        units.push_back({f.unit, f.ms * 10'000});
    return units;
}

std::vector<BYTE> pcm_for_frame(size_t frame)
{
    std::vector<BYTE> pcm(kAudioBytesPerFrame);
    for (size_t i = 0; i < pcm.size() / 2; ++i) {
        // The sample index continues across frames, frame times 800 plus i, so consecutive frames
        // form one continuous signal.
        const auto s = uint16_t(dvrgen::test_signal(0, frame * pcm.size() / 2 + i, false));
        // Low byte first, as 16-bit PCM is stored.
        pcm[2 * i] = BYTE(s);
        pcm[2 * i + 1] = BYTE(s >> 8);
    }
    return pcm;
}

// Releases and nulls the pointer, so a second call or a null pointer does nothing.
template <class T>
void release(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// Joins the first free output of from to the first free input of to, stopping at the first
// failure; both pin references are dropped whatever happened.
HRESULT connect(IGraphBuilder* graph, IBaseFilter* from, IBaseFilter* to)
{
    IPin* out = nullptr;
    IPin* in = nullptr;
    HRESULT hr = graph::find_unconnected_pin(from, PINDIR_OUTPUT, &out);
    if (SUCCEEDED(hr))
        hr = graph::find_unconnected_pin(to, PINDIR_INPUT, &in);
    if (SUCCEEDED(hr))
        hr = graph->ConnectDirect(out, in, nullptr);
    release(out);
    release(in);
    return hr;
}

// The compressor as the player finds it: by friendly name in the category.
IBaseFilter* find_compressor(std::vector<std::string>* names)
{
    ICreateDevEnum* devices = nullptr;
    EXPECT_EQ(graph::CSystemDeviceEnum::create(IID_ICreateDevEnum, reinterpret_cast<void**>(&devices)), S_OK);
    IEnumMoniker* monikers = nullptr;
    IBaseFilter* found = nullptr;
    if (devices && devices->CreateClassEnumerator(CLSID_VideoCompressorCategory, &monikers, 0) == S_OK) {
        IMoniker* m = nullptr;
        while (monikers->Next(1, &m, nullptr) == S_OK) {
            char name[128] = {};
            m->GetFriendlyName(name, sizeof name);
            names->push_back(name);
            // strstr matches anywhere in the name, so surrounding text still counts.
            if (!found && std::strstr(name, "Microsoft MPEG-4 Video Codec V3"))
                m->BindToObject(IID_IBaseFilter, reinterpret_cast<void**>(&found));
            m->Release();
        }
        monikers->Release();
    }
    release(devices);
    // The caller owns the returned reference, or gets null if no name matched.
    return found;
}

// Like connect, but starts from a pin the caller already holds; that pin's reference stays with
// the caller.
HRESULT connect_pin(IGraphBuilder* graph, IPin* out, IBaseFilter* to)
{
    IPin* in = nullptr;
    HRESULT hr = graph::find_unconnected_pin(to, PINDIR_INPUT, &in);
    if (SUCCEEDED(hr))
        hr = graph->ConnectDirect(out, in, nullptr);
    release(in);
    return hr;
}

// The archive graph in the player's order: the output file first (which adds
// the multiplexer and the writer), then a source's video pin through the
// decoder and the compressor, and its audio pin straight to the multiplexer.
struct ArchiveGraph {
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    IMediaEvent* events = nullptr;
    IBaseFilter* decoder = nullptr;  // the graph's references
    IBaseFilter* compressor = nullptr;
    // The reference SetOutputFileName returned, released in the destructor.
    IBaseFilter* mux = nullptr;
    CTestSource* video = nullptr;  // with test sources
    CTestSource* audio = nullptr;

    explicit ArchiveGraph(const std::string& path)
    {
        // Classes are registered before anything is created or looked up.
        graph::register_framework_classes();
        graph::stock::register_writers();
        EXPECT_EQ(graph::CFilterGraph::create(IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), S_OK);
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
        graph->SetSyncSource(nullptr);  // as fast as the samples come

        ICaptureGraphBuilder2* builder = nullptr;
        graph::CCaptureGraphBuilder::create(IID_ICaptureGraphBuilder2, reinterpret_cast<void**>(&builder));
        builder->SetFiltergraph(graph);
        // The multiplexer's reference comes back in mux.
        EXPECT_EQ(builder->SetOutputFileName(&MEDIASUBTYPE_Avi, path.c_str(), &mux, nullptr), S_OK);
        release(builder);
        HRESULT hr = S_OK;
        decoder = add(static_cast<CDecoderFilter*>(CDecoderFilter::create(nullptr, &hr)), kMpeg4DecoderName);
        std::vector<std::string> names;
        compressor = find_compressor(&names);
        EXPECT_NE(compressor, nullptr) << "no compressor by that name";
        EXPECT_EQ(graph->AddFilter(compressor, "MPEG4 Encoder"), S_OK);
        // After AddFilter the graph holds its own reference, so the one from find_compressor can
        // go; the pointer stays valid while the graph lives.
        compressor->Release();
    }
    ~ArchiveGraph()
    {
        // Stops first so no streaming runs while references are dropped; the graph must be the
        // last holder, releasing to zero.
        if (control)
            control->Stop();
        release(mux);
        release(events);
        release(control);
        EXPECT_EQ(graph->Release(), 0u);
    }

    void feed_video(IPin* out)
    {
        // Source pin to decoder, decoder to compressor, compressor to multiplexer, each link
        // taking the next free pins.
        EXPECT_EQ(connect_pin(graph, out, decoder), S_OK);
        EXPECT_EQ(connect(graph, decoder, compressor), S_OK);
        EXPECT_EQ(connect(graph, compressor, mux), S_OK);
    }
    void feed_audio(IPin* out) { EXPECT_EQ(connect_pin(graph, out, mux), S_OK); }

    void add_test_sources(bool with_audio)
    {
        video =
            add(new CTestSource({unit_media_type(kWidth, kHeight, 0, kKtra)}, {2, 256 * 1024, 1, 0}), "source video");
        feed_video(video->pin());
        if (with_audio) {
            audio = add(new CTestSource({pcm_type()}, {2, 16 * 1024, 1, 0}), "source audio");
            feed_audio(audio->pin());
        }
    }

    template <class F>
    F* add(F* filter, const char* name)
    {
        EXPECT_EQ(graph->AddFilter(filter, name), S_OK);
        return filter;
    }
};

TEST(ArchiveGraph, WritesAnAviOtherPlayersOpen)
{
    const std::vector<Unit> units = recorded_units();
    ASSERT_EQ(units.size(), size_t(kFps * kSeconds));
    // Runs the whole graph twice, each time in a fresh scratch directory. One pass ends with
    // end-of-stream and awaits EC_COMPLETE, the other ends by Stop alone; both files must read
    // back the same.
    for (const bool ended_by_stop : {false, true}) {
        SCOPED_TRACE(ended_by_stop ? "ended by Stop" : "ended by end-of-stream");
        test_support::ScratchDir dir;
        const std::string path = dir.file("ch01.avi");
        std::vector<BYTE> pcm_sent;
        {
            ArchiveGraph g(path);
            g.add_test_sources(true);
            ASSERT_EQ(g.control->Run(), S_OK);
            for (size_t i = 0; i < units.size(); ++i) {
                const std::vector<BYTE> pcm = pcm_for_frame(i);
                // Audio goes out untimed before each video unit, and its bytes are kept to compare
                // with what the file holds.
                ASSERT_EQ(g.audio->deliver(pcm, nullptr, nullptr), S_OK);
                pcm_sent.insert(pcm_sent.end(), pcm.begin(), pcm.end());
                // Each unit lasts one frame period: 10,000,000 / 10 = 1,000,000 units, 100 ms.
                REFERENCE_TIME start = units[i].start, stop = start + 10'000'000 / kFps;
                ASSERT_EQ(g.video->deliver(units[i].bytes, &start, &stop, true), S_OK);
            }
            if (!ended_by_stop) {
                g.video->deliver_end_of_stream();
                g.audio->deliver_end_of_stream();
                LONG code = 0;
                ASSERT_EQ(g.events->WaitForCompletion(5000, &code), S_OK);
                EXPECT_EQ(code, EC_COMPLETE);
            }
            // On the Stop-only pass, Stop alone must leave a complete file, as the probe below
            // checks.
            EXPECT_EQ(g.control->Stop(), S_OK);
        }
        const AviProbe p = probe_avi(path);
        ASSERT_TRUE(p.opened);
        EXPECT_EQ(p.codec, "msmpeg4");
        EXPECT_EQ(p.width, kWidth);
        EXPECT_EQ(p.height, kHeight);
        EXPECT_DOUBLE_EQ(p.fps, kFps);
        // Header frame count, index entries and decoded frames must each equal the 30 units sent.
        EXPECT_EQ(p.header_frames, kFps * kSeconds);
        EXPECT_EQ(p.index_entries, kFps * kSeconds);
        EXPECT_EQ(p.decoded, kFps * kSeconds);
        // The audio must come back byte for byte; on failure both sizes are printed.
        EXPECT_TRUE(p.audio == pcm_sent) << p.audio.size() << " audio bytes of " << pcm_sent.size();
    }
}

// The source filter itself in archive mode, as the player runs it: a range of
// one channel of a dvrgen archive, with its decoded sound, until GetPos
// reaches the range's end.
TEST(ArchiveGraph, TheSourceFilterInArchiveModeFeedsIt)
{
    test_support::ScratchDir dir;
    const std::string avr = dir.file("one_channel.avr");
    dvrgen::StandardOptions o = test_support::small_zuz_options();
    o.channels = 1;
    o.minutes = 1;
    o.fps = kFps;
    o.gop = kFps;
    dvrgen::ZuzManifest manifest;
    ASSERT_EQ(dvrgen::write_zuz_archive(dvrgen::zuz_standard_recording(o), avr, &manifest), dvrgen::GEN_OK);
    ASSERT_NE(manifest.audio_type, 0);

    HRESULT hr = E_FAIL;
    auto* lvt = new CHV_LVT(&hr, CLSID_HVSourceFilter, &lvt::create_reader);
    IBaseFilter* source = nullptr;
    IHVSourceFilter* control = nullptr;
    ASSERT_EQ(lvt->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&source)), S_OK);
    ASSERT_EQ(lvt->QueryInterface(IID_IHVSourceFilter, reinterpret_cast<void**>(&control)), S_OK);
    lumbra::DriveRecord rec{};
    rec.drive_number = lumbra::kFileDriveNumber;
    rec.drive_type = lumbra::kDriveTypeZuzArchive;
    std::snprintf(rec.name, sizeof rec.name, "%s", avr.c_str());
    ASSERT_EQ(control->OpenDrive(&rec), HDA_OK);
    ASSERT_EQ(control->TrackInit(0, 0), HDA_OK);
    uint32_t begin = 0;
    // begin is what GetInfo(1) reports, used as the base for the seeks below.
    control->GetInfo(1, &begin);
    // "In" and "Out" mark the current position, as the player's buttons do.
    uint32_t from = 0, to = 0;
    // Seeking to begin + 5 and then begin + 9 must mark a range 4 apart, so from and to share the
    // seeks' unit.
    ASSERT_EQ(control->SeekTime(begin + 5), HDA_OK);
    ASSERT_EQ(control->SetArchiveBegin(&from), HDA_OK);
    ASSERT_EQ(control->SeekTime(begin + 9), HDA_OK);
    ASSERT_EQ(control->SetArchiveEnd(&to), HDA_OK);
    ASSERT_EQ(to - from, 4u);
    uint8_t info[64] = {};
    ASSERT_EQ(control->ArchiveChannel(info, 0), HDA_OK);
    ASSERT_NE(info[0], 0) << "the archive has sound";

    const std::string path = dir.file("ch01.avi");
    {
        ArchiveGraph g(path);
        ASSERT_EQ(g.graph->AddFilter(source, "HVS"), S_OK);
        IPin* video_pin = nullptr;
        IPin* audio_pin = nullptr;
        ASSERT_EQ(source->FindPin("Video00", &video_pin), S_OK);
        ASSERT_EQ(source->FindPin("Audio PIN", &audio_pin), S_OK);
        g.feed_video(video_pin);
        g.feed_audio(audio_pin);
        release(video_pin);
        release(audio_pin);
        ASSERT_EQ(control->SetSpeed(1000, 1, 0), HDA_OK);
        ASSERT_EQ(g.control->Run(), S_OK);
        uint32_t permille = 0, now = 0;
        // Up to 300 polls of 50 ms, 15 s in all, stopping once the position reaches the range end.
        for (int i = 0; i < 300 && now < to; ++i) {
            platform::sleep_ms(50);  // the player polls GetPos the same way
            control->GetPos(&permille, 0, &now);
        }
        EXPECT_GE(now, to);
        EXPECT_EQ(g.control->Stop(), S_OK);
        // Removing the source before the graph goes lets the test check its own count reach zero
        // afterwards.
        g.graph->RemoveFilter(source);
    }
    control->Release();
    EXPECT_EQ(source->Release(), 0u);

    const AviProbe p = probe_avi(path);
    ASSERT_TRUE(p.opened);
    EXPECT_DOUBLE_EQ(p.fps, kFps) << "the rate comes from the pin's times";
    // Decoded frames must cover the range, 4 to 5 units at 10 fps, so 40 to 50 frames, each one
    // indexed.
    EXPECT_GE(p.decoded, int(to - from) * kFps);
    EXPECT_LE(p.decoded, int(to - from + 1) * kFps);
    EXPECT_EQ(p.decoded, p.index_entries);
    // At least to - from - 1 = 3 units of 16000 bytes, 48000 bytes, a margin of one unit for the
    // range's edges.
    EXPECT_GE(p.audio.size(), size_t(to - from - 1) * 16000) << "8 kHz 16-bit sound for the range";
}

TEST(ArchiveGraph, AnUnwritableFileFailsTheRun)
{
    test_support::ScratchDir dir;
    ArchiveGraph g(dir.file("no/such/folder/ch01.avi"));
    g.add_test_sources(false);
    // The write failure surfaces from Run itself, and the graph is left stopped.
    EXPECT_EQ(g.control->Run(), AVIMUX_E_CANNOT_WRITE);
    OAFilterState state = State_Running;
    g.control->GetState(0, &state);
    EXPECT_EQ(state, State_Stopped);
}

TEST(ArchiveGraph, AFullDiskAbortsAndStopSaysSo)
{
    const std::vector<Unit> units = recorded_units();
    // /dev/full opens but fails every write for lack of space, so the failure comes mid-stream
    // rather than at Run.
    ArchiveGraph g("/dev/full");
    g.add_test_sources(false);
    ASSERT_EQ(g.control->Run(), S_OK);
    for (const Unit& u : units) {
        REFERENCE_TIME start = u.start;
        g.video->deliver(u.bytes, &start, nullptr);  // fails once the disk is full
    }
    g.video->deliver_end_of_stream();
    LONG code = 0;
    // The abort ends the wait as a completion would, with EC_ERRORABORT as the code; Stop then
    // reports the write error.
    ASSERT_EQ(g.events->WaitForCompletion(5000, &code), S_OK);
    EXPECT_EQ(code, EC_ERRORABORT);
    EXPECT_EQ(g.control->Stop(), AVIMUX_E_CANNOT_WRITE);
}

TEST(ArchiveGraph, TheCategoryListsTheCompressorByName)
{
    // Only the writers are registered here before the category is searched.
    graph::stock::register_writers();
    std::vector<std::string> names;
    IBaseFilter* compressor = find_compressor(&names);
    ASSERT_NE(compressor, nullptr);
    // The exact name must appear once in the full list, not just match a substring.
    EXPECT_EQ(std::count(names.begin(), names.end(), std::string(kMpeg4V3FriendlyName)), 1);
    // Nothing else holds the bound compressor, so its release reaches zero.
    EXPECT_EQ(compressor->Release(), 0u);
}

}  // namespace
