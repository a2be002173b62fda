/*
 * Builds and tears down a filter graph that re-encodes one channel of the source filter into an
 * AVI file. build() first drops any earlier graph, creates the graph and a capture builder, adds
 * the source and lets the capture builder add the multiplexer and writer for the path. It then
 * adds the decoder on the channel's pin and the compressor found by friendly name, and chains them
 * into the multiplexer, with the audio pin going straight in when asked. Steps that fail through
 * fail() release everything built so far; run, stop and wait_end use only the control and event
 * interfaces taken during build.
 */
#include "player/export/archive_graph.h"

#include <cstring>
#include <mutex>

#include "com/create_instance.h"
#include "graph/errors.h"
#include "graph/pin_helpers.h"
#include "graph/stock/avi_mux.h"
#include "graph/stock/writers.h"
#include "lumbra/decoder_picture.h"
#include "platform/message_box.h"
#include "player/core/hdd_log.h"
#include "player/core/playback_graph.h"

namespace player {

namespace {

constexpr const char* kCompressorName = "Microsoft MPEG-4 Video Codec V3";
constexpr const char* kComponentsMissing = "Some component(s) are missing!";

// Every line goes under kTagOpen at level 1; value carries an HRESULT for formats with %x and
// defaults to 0 for those without.
void log_line(const char* format, unsigned value = 0) { hdd_log().log(kTagOpen, 1, format, value); }

// Takes the first unconnected input pin of `to` and connects with no media type, so the graph
// inserts no filter in between.
HRESULT connect(IGraphBuilder* graph, IPin* out, IBaseFilter* to)
{
    ComRef<IPin> in;
    HRESULT hr = graph::find_unconnected_pin(to, PINDIR_INPUT, in.put());
    if (SUCCEEDED(hr))
        hr = graph->ConnectDirect(out, in.get(), nullptr);
    return hr;
}

HRESULT connect(IGraphBuilder* graph, IBaseFilter* from, IBaseFilter* to)
{
    ComRef<IPin> out;
    const HRESULT hr = graph::find_unconnected_pin(from, PINDIR_OUTPUT, out.put());
    return FAILED(hr) ? hr : connect(graph, out.get(), to);
}

// The compressor as the player finds it: by friendly name in the category.
HRESULT find_compressor(IBaseFilter** found)
{
    ComRef<ICreateDevEnum> devices;
    HRESULT hr = com::co_create_instance(CLSID_SystemDeviceEnum, nullptr, IID_ICreateDevEnum, devices.put_void());
    ComRef<IEnumMoniker> monikers;
    if (SUCCEEDED(hr))
        hr = devices->CreateClassEnumerator(CLSID_VideoCompressorCategory, monikers.put(), 0);
    // An empty category gives S_FALSE, so anything but S_OK ends here, with S_FALSE turned into
    // E_FAIL.
    if (hr != S_OK)
        return FAILED(hr) ? hr : E_FAIL;
    ComRef<IMoniker> m;
    // Monikers are tried in enumeration order; the first whose friendly name contains
    // kCompressorName is bound, and when none matches the result is E_FAIL.
    while (monikers->Next(1, m.put(), nullptr) == S_OK) {
        char name[128] = {};
        m->GetFriendlyName(name, sizeof name);
        if (std::strstr(name, kCompressorName))
            return m->BindToObject(IID_IBaseFilter, reinterpret_cast<void**>(found));
    }
    return E_FAIL;
}

}  // namespace

void register_archive_classes()
{
    static std::once_flag once;
    // call_once keeps repeated or concurrent builds from registering the classes twice.
    std::call_once(once, [] {
        register_graph_classes();
        graph::stock::register_writers();
    });
}

// The box is shown only when a text is given; a success code passed in comes back as E_FAIL, so a
// failure path never reports success.
HRESULT ArchiveGraph::fail(HRESULT hr, const char* box)
{
    if (box)
        platform::message_box(box, "Error", platform::kMbOk | platform::kMbIconError);
    release();
    return FAILED(hr) ? hr : E_FAIL;
}

HRESULT ArchiveGraph::add_decoder(IBaseFilter* source, int channel, bool double_height)
{
    char pin_name[16];
    // Channel 3 gives "Video03".
    std::snprintf(pin_name, sizeof pin_name, "Video%02d", channel);
    ComRef<IPin> pin;
    // A missing pin returns E_FAIL directly, without fail(), so no box is shown here.
    if (FAILED(source->FindPin(pin_name, pin.put())))
        return E_FAIL;
    HRESULT hr = com::co_create_instance(CLSID_Mpeg4Decoder, nullptr, IID_IBaseFilter, decoder_.put_void());
    if (SUCCEEDED(hr))
        hr = graph_->AddFilter(decoder_.get(), kMpeg4DecoderName);
    if (FAILED(hr)) {
        log_line("Archive: failed to add MP4 Decoder 0x%x", unsigned(hr));
        return fail(hr, kComponentsMissing);
    }
    log_line("Archive: add MP4 Decoder");
    hr = connect(graph_.get(), pin.get(), decoder_.get());
    if (FAILED(hr)) {
        log_line("Archive: HVS <--> Dec failed 0x%x\n", unsigned(hr));
        return fail(hr, nullptr);
    }
    log_line("Archive: HVS <--> Dec\n");
    // Double height is set only when the decoder exposes IDecoderPicture; otherwise the request is
    // dropped silently.
    if (double_height)
        if (auto picture = decoder_.query<IDecoderPicture>(IID_IDecoderPicture))
            picture->SetDoubleHeight(1, uint32_t(channel));
    return S_OK;
}

HRESULT ArchiveGraph::add_encoder()
{
    HRESULT hr = find_compressor(encoder_.put());
    if (FAILED(hr)) {
        log_line("Archive: failed to load MP4 encoder 0x%x\n", unsigned(hr));
        return fail(hr, kComponentsMissing);
    }
    hr = graph_->AddFilter(encoder_.get(), "MPEG4 Encoder");
    if (FAILED(hr)) {
        log_line("Archive: failed to add MP4 encoder 0x%x\n", unsigned(hr));
        return fail(hr, kComponentsMissing);
    }
    log_line("Archive: add MP4 encoder");
    return S_OK;
}

HRESULT ArchiveGraph::build(IBaseFilter* source, int channel, int file_type, bool double_height, bool audio,
                            const std::string& path)
{
    hdd_log().log(kTagOpen, 1, "Archive: channel %d, type %d, DH %d.", channel, file_type, int(double_height));
    // Releasing first means a second build starts from nothing, and a rejected argument leaves no
    // graph behind.
    release();
    if (!source || channel < 0 || channel >= kChannels)
        return E_POINTER;
    register_archive_classes();
    HRESULT hr = com::co_create_instance(CLSID_FilterGraph, nullptr, IID_IGraphBuilder, graph_.put_void());
    if (SUCCEEDED(hr))
        hr = com::co_create_instance(CLSID_CaptureGraphBuilder2, nullptr, IID_ICaptureGraphBuilder2,
                                     capture_.put_void());
    if (SUCCEEDED(hr))
        hr = capture_->SetFiltergraph(graph_.get());
    if (SUCCEEDED(hr))
        hr = graph_->AddFilter(source, "HVS");
    if (FAILED(hr))
        return fail(hr, nullptr);
    // If either query fails, run() later returns E_UNEXPECTED and wait_end() returns false.
    control_ = graph_.query<IMediaControl>(IID_IMediaControl);
    events_ = graph_.query<IMediaEvent>(IID_IMediaEvent);
    // As fast as the source delivers: the archive is no playback.
    graph_->SetSyncSource(nullptr);
    // The capture builder adds the multiplexer and file writer for path and hands the multiplexer
    // back in mux_, which the later connects target.
    hr = capture_->SetOutputFileName(&MEDIASUBTYPE_Avi, path.c_str(), mux_.put(), nullptr);
    if (FAILED(hr)) {
        log_line("Archive: failed to associate AVI Mux with output file 0x%x", unsigned(hr));
        return fail(hr, "Set output file failed!");
    }
    if (FAILED(hr = add_decoder(source, channel, double_height)) || FAILED(hr = add_encoder()))
        return FAILED(hr) ? hr : E_FAIL;
    hr = connect(graph_.get(), decoder_.get(), encoder_.get());
    log_line(FAILED(hr) ? "Archive: DH <--> Enc failed 0x%x\n" : "Archive: DH <--> Enc\n", unsigned(hr));
    if (FAILED(hr))
        return fail(E_FAIL, nullptr);
    hr = connect(graph_.get(), encoder_.get(), mux_.get());
    log_line(FAILED(hr) ? "Archive: HVS/Enc <--> AVI failed 0x%x\n" : "Archive: HVS/Enc <--> AVI\n", unsigned(hr));
    if (FAILED(hr))
        return fail(E_FAIL, nullptr);
    // Audio is connected after the video chain, so it takes whatever multiplexer input is free
    // then; a missing "Audio PIN" fails the whole build.
    if (audio) {
        ComRef<IPin> pin;
        hr = source->FindPin("Audio PIN", pin.put());
        if (SUCCEEDED(hr))
            hr = connect(graph_.get(), pin.get(), mux_.get());
        log_line(FAILED(hr) ? "Archive: HVS audio <--> AVI failed 0x%x\n" : "Archive: HVS audio <--> AVI\n",
                 unsigned(hr));
        if (FAILED(hr))
            return fail(E_FAIL, nullptr);
    }
    return S_OK;
}

// Without a built graph run() gives E_UNEXPECTED, while stop() gives S_OK so it can be called at
// any time.
HRESULT ArchiveGraph::run() { return control_ ? control_->Run() : E_UNEXPECTED; }

HRESULT ArchiveGraph::stop() { return control_ ? control_->Stop() : S_OK; }

bool ArchiveGraph::wait_end(uint32_t timeout_ms, bool* aborted)
{
    LONG code = 0;
    // Any result but S_OK, a timeout included, returns false with *aborted untouched; after S_OK
    // any event code other than EC_COMPLETE counts as an abort.
    if (!events_ || events_->WaitForCompletion(LONG(timeout_ms), &code) != S_OK)
        return false;
    if (aborted)
        *aborted = code != EC_COMPLETE;
    return true;
}

std::string ArchiveGraph::mux_error() const
{
    // Only the stock multiplexer class carries last_error; any other filter in mux_ yields "".
    auto* mux = dynamic_cast<graph::stock::CAviMux*>(mux_.get());
    return mux ? mux->last_error() : std::string();
}

void ArchiveGraph::release()
{
    // The references held here go first, then the filters leave the graph, and the graph itself is
    // released last.
    decoder_.reset();
    encoder_.reset();
    mux_.reset();
    if (graph_) {
        // Each removal changes the list, so the enumeration starts again.
        for (;;) {
            ComRef<IEnumFilters> list;
            ComRef<IBaseFilter> filter;
            // The loop ends when the graph is empty or any call fails; filters still in it then go
            // with the graph.
            if (FAILED(graph_->EnumFilters(list.put())) || list->Next(1, filter.put(), nullptr) != S_OK ||
                FAILED(graph_->RemoveFilter(filter.get())))
                break;
        }
    }
    events_.reset();
    control_.reset();
    capture_.reset();
    graph_.reset();
}

}  // namespace player
