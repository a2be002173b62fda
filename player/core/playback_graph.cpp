/*
 * Builds and takes down the playback graph. build releases any earlier graph, creates the filter
 * graph with its control and event interfaces, adds the source, then chains source, decoder and
 * stock video renderer for each of the kChannels channels, and finally adds a sound renderer when
 * asked. Each channel's filters and its window and picture interfaces are held per channel, so the
 * accessors and the end-picture queries can reach them. release drops those references first, then
 * empties the graph filter by filter and drops the graph objects. A channel failure releases
 * everything; a sound failure only shows a message box.
 */
#include "player/core/playback_graph.h"

#include <mutex>

#include "com/create_instance.h"
#include "graph/framework.h"
#include "graph/graph_description.h"
#include "graph/pin_helpers.h"
#include "graph/stock_registry.h"
#include "platform/debug_output.h"
#include "platform/message_box.h"
#include "platform/output_file.h"
#include "player/core/hdd_log.h"

namespace player {

namespace {

const char* const kComponentsMissing = "Some component(s) are missing!";

void error_box(const char* text) { platform::message_box(text, "Error", platform::kMbOk | platform::kMbIconError); }

// Connects the first free output pin of from to the first free input pin of to.
HRESULT connect_free_pins(IGraphBuilder* graph, IBaseFilter* from, IBaseFilter* to)
{
    ComRef<IPin> out;
    ComRef<IPin> in;
    // Pins are looked up fresh on each call, so repeated calls on the same source take successive
    // free pins; the first failing call ends the chain and its HRESULT is returned unchanged.
    HRESULT hr = graph::find_unconnected_pin(from, PINDIR_OUTPUT, out.put());
    if (SUCCEEDED(hr))
        hr = graph::find_unconnected_pin(to, PINDIR_INPUT, in.put());
    if (SUCCEEDED(hr))
        hr = graph->Connect(out.get(), in.get());
    return hr;
}

}  // namespace

void register_graph_classes()
{
    // call_once runs the registration a single time even when several threads build graphs at
    // once; a caller arriving during the first run waits for it to finish.
    static std::once_flag once;
    std::call_once(once, [] {
        graph::register_framework_classes();
        graph::stock::register_renderers();
    });
}

IVideoWindow* PlaybackGraph::window(int channel) const
{
    // Negative or too-large channels give null instead of indexing past the arrays; a channel
    // whose build stopped before this step is null too.
    return channel >= 0 && channel < kChannels ? windows_[channel].get() : nullptr;
}

IBaseFilter* PlaybackGraph::decoder(int channel) const
{
    return channel >= 0 && channel < kChannels ? decoders_[channel].get() : nullptr;
}

IRenderedPictures* PlaybackGraph::pictures(int channel) const
{
    return channel >= 0 && channel < kChannels ? pictures_[channel].get() : nullptr;
}

bool PlaybackGraph::pictures_waiting() const
{
    // Only an exact S_OK counts, so S_FALSE or a failure means nothing waits; channels without the
    // picture interface are skipped.
    for (const ComRef<IRenderedPictures>& p : pictures_)
        if (p && p->PictureWaiting() == S_OK)
            return true;
    return false;
}

void PlaybackGraph::show_waiting_pictures()
{
    // Results are ignored, so every channel that has the interface is asked, whatever the others
    // return.
    for (const ComRef<IRenderedPictures>& p : pictures_)
        if (p)
            p->ShowWaitingPicture();
}

HRESULT PlaybackGraph::create_graph()
{
    // Creation failures are reported in a box here; the caller only receives the HRESULT.
    HRESULT hr = com::co_create_instance(CLSID_FilterGraph, nullptr, IID_IGraphBuilder, graph_.put_void());
    if (FAILED(hr)) {
        platform::debug_output("LumbraDlg OnButtonOpen() FilterError at 559\n");
        error_box("Create graph failed! DirectX not installed?");
        return hr;
    }
    // The capture builder is bound to the new graph; a failure either creating it or in
    // SetFiltergraph gets the same box.
    hr = com::co_create_instance(CLSID_CaptureGraphBuilder2, nullptr, IID_ICaptureGraphBuilder2, capture_.put_void());
    if (SUCCEEDED(hr))
        hr = capture_->SetFiltergraph(graph_.get());
    if (FAILED(hr)) {
        platform::debug_output("LumbraDlg OnButtonOpen() FilterError at 567\n");
        error_box("Create capture graph failed!");
        return hr;
    }
    control_ = graph_.query<IMediaControl>(IID_IMediaControl);
    events_ = graph_.query<IMediaEvent>(IID_IMediaEvent);
    // A missing control or event interface returns without a box; build then releases whatever was
    // made.
    if (!control_ || !events_)
        return E_NOINTERFACE;
    platform::Event* handle = nullptr;
    events_->GetEventHandle(&handle);
    hdd_log().log(kTagOpen, 1, "Skivra ---- after filter graph and media control ... \n");
    hdd_log().log(kTagOpen, 1, "after filter graph and media control.");
    return S_OK;
}

HRESULT PlaybackGraph::add_channel(IBaseFilter* source, int channel)
{
    // References into the per-channel arrays, so put_void fills the member directly; a failure
    // part-way leaves the filled slots for release to clear.
    ComRef<IBaseFilter>& decoder = decoders_[channel];
    HRESULT hr = com::co_create_instance(CLSID_Mpeg4Decoder, nullptr, IID_IBaseFilter, decoder.put_void());
    if (SUCCEEDED(hr))
        hr = graph_->AddFilter(decoder.get(), kMpeg4DecoderName);
    if (FAILED(hr)) {
        platform::debug_output(kComponentsMissing);
        return hr;
    }
    // The source's video pins come first, so channel i's decoder takes pin
    // "Video%02d" i.
    hr = connect_free_pins(graph_.get(), source, decoder.get());
    if (FAILED(hr)) {
        hdd_log().log(kTagOpen, 1, "Failed to connection source filter output pin and decoder input pin.");
        return hr;
    }
    ComRef<IBaseFilter>& renderer = renderers_[channel];
    hr = graph::create_stock_filter(CLSID_VideoRenderer, renderer.put());
    if (SUCCEEDED(hr))
        hr = graph_->AddFilter(renderer.get(), "Video Renderer Filter");
    if (FAILED(hr)) {
        platform::debug_output(kComponentsMissing);
        hdd_log().log(kTagOpen, 1, "Skivra ---- Failed to add render into graph, error: 0x%x",
                      static_cast<unsigned>(hr));
        return hr;
    }
    // The video window is required: without it the channel, and with it the build, fails.
    hr = renderer->QueryInterface(IID_IVideoWindow, windows_[channel].put_void());
    if (FAILED(hr)) {
        hdd_log().log(kTagOpen, 1, "Skivra ---- Render QI failed, error: 0x%x", static_cast<unsigned>(hr));
        return hr;
    }
    // The result is not checked, so pictures_[channel] stays null on a renderer without the
    // interface, and the end-picture queries then skip that channel.
    renderer->QueryInterface(IID_IRenderedPictures, pictures_[channel].put_void());
    hr = connect_free_pins(graph_.get(), decoder.get(), renderer.get());
    if (FAILED(hr)) {
        hdd_log().log(kTagOpen, 1, "Failed to connection decoder and renderer: error 0x%x\n",
                      static_cast<unsigned>(hr));
        return hr;
    }
    return S_OK;
}

void PlaybackGraph::add_sound(IBaseFilter* source, const GraphOptions& options)
{
    int file_error = 0;
    HRESULT hr = options.wav_path.empty() ? graph::create_stock_filter(CLSID_DSoundRender, sound_.put())
                                          : graph::stock::create_wav_sound_renderer(
                                                options.wav_path.c_str(), options.wav_paced, sound_.put(), &file_error);
    // file_error is set only on the WAV path. It is checked before hr, so a write error gets its
    // own text instead of the no-audio-device box.
    if (file_error) {
        // A sound file that cannot be written is no missing sound hardware.
        sound_.reset();
        error_box(platform::write_error_text(options.wav_path, file_error).c_str());
        return;
    }
    if (SUCCEEDED(hr))
        hr = graph_->AddFilter(sound_.get(), "DirectSound Renderer Filter");
    if (FAILED(hr)) {
        // sound_ is dropped so that sound() reports null, as it does for a renderer that could not
        // be added.
        sound_.reset();
        error_box("No audio device!\nThis program cannot run on PC without audio device.");
        return;
    }
    hr = connect_free_pins(graph_.get(), source, sound_.get());
    // On a failed connection the renderer stays in the graph and sound() stays non-null; only
    // sound_connected_ remains false.
    if (FAILED(hr)) {
        hdd_log().log(kTagOpen, 1, "MZR playback: HVS <--> AUDIO failed 0x%x\n", static_cast<unsigned>(hr));
        error_box("No audio hardware is available, or the hardware is not supported.");
        return;
    }
    sound_connected_ = true;
}

HRESULT PlaybackGraph::build(IBaseFilter* source, bool audio, const GraphOptions& options)
{
    // Any earlier graph is released first, so the same object can be built again; with a null
    // source it is then left empty.
    release();
    if (!source)
        return E_POINTER;
    register_graph_classes();
    HRESULT hr = create_graph();
    if (SUCCEEDED(hr))
        hr = graph_->AddFilter(source, nullptr);
    // Channels go in order 0 to 15, so each decoder takes the next free video pin, and the loop
    // stops at the first failure. With a description path, the file is rewritten after each
    // successful channel and ends up holding the graph as far as it got.
    for (int channel = 0; SUCCEEDED(hr) && channel < kChannels; ++channel) {
        hr = add_channel(source, channel);
        if (SUCCEEDED(hr) && !options.description_path.empty())
            graph::save_graph_description(graph_.get(), options.description_path.c_str());
        if (FAILED(hr))
            hdd_log().log(kTagOpen, 1, "FAiled to build the playback graph.");
    }
    if (FAILED(hr)) {
        release();
        return hr;
    }
    // Sound is added only after every channel has succeeded; its failures never change the S_OK
    // result.
    if (audio)
        add_sound(source, options);
    return S_OK;
}

void PlaybackGraph::remove_all_filters()
{
    // Each removal changes the list, so the enumeration starts again after it.
    for (;;) {
        // The enumerator is created anew each round because a removal changes the filter list. The
        // loop ends when the graph is empty or any call fails.
        ComRef<IEnumFilters> list;
        if (FAILED(graph_->EnumFilters(list.put())))
            return;
        ComRef<IBaseFilter> filter;
        if (list->Next(1, filter.put(), nullptr) != S_OK)
            return;
        if (FAILED(graph_->RemoveFilter(filter.get())))
            return;
    }
}

void PlaybackGraph::release()
{
    // Per-channel references and the sound renderer go first. remove_all_filters then takes out
    // what the graph still holds, and the graph's own interfaces are dropped last, the builder
    // after those queried from it.
    for (int i = 0; i < kChannels; ++i) {
        windows_[i].reset();
        pictures_[i].reset();
        decoders_[i].reset();
        renderers_[i].reset();
    }
    sound_.reset();
    sound_connected_ = false;
    if (graph_)
        remove_all_filters();
    events_.reset();
    control_.reset();
    capture_.reset();
    graph_.reset();
}

}  // namespace player
