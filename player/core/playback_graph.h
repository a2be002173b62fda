// The playback graph around an opened source filter: per channel i the
// MPEG-4 decoder on pin "Video%02d" i and a stock video renderer with its
// video window; then, when the media has audio, the sound renderer (or a WAV
// writer) on the audio pin.
//
// Application thread only (the GUI's window thread, the command line's main
// thread): building, releasing and the accessors.
#pragma once

#include <cstdint>
#include <string>

#include "graph/control_interfaces.h"
#include "graph/stock/renderers.h"
#include "lumbra/decoder_picture.h"
#include "player/core/com_ref.h"
#include "player/core/end_pictures.h"

namespace player {

inline constexpr int kChannels = 16;

struct GraphOptions {
    // Non-empty: the audio pin goes to a WAV writer of this path instead of
    // the sound device.
    std::string wav_path;
    bool wav_paced = true;
    // Where the description of the built graph ("BuildVideoWindow.grf") is
    // written; empty: nowhere.
    std::string description_path;
};

class PlaybackGraph : public EndPictures {
public:
    PlaybackGraph() = default;
    ~PlaybackGraph() { release(); }
    PlaybackGraph(const PlaybackGraph&) = delete;
    PlaybackGraph& operator=(const PlaybackGraph&) = delete;

    // Builds the graph around source (the graph takes a reference). audio:
    // the media has audio, so a sound renderer is added; its failure is
    // reported but does not fail the build. A failure releases what was built.
    HRESULT build(IBaseFilter* source, bool audio, const GraphOptions& options);
    // Stops nothing: the caller stops first. Releases windows and decoders,
    // removes every filter and releases the graph objects.
    void release();

    bool built() const { return static_cast<bool>(graph_); }
    IGraphBuilder* graph() const { return graph_.get(); }
    IMediaControl* control() const { return control_.get(); }
    IMediaEvent* events() const { return events_.get(); }
    IVideoWindow* window(int channel) const;
    IBaseFilter* decoder(int channel) const;
    IRenderedPictures* pictures(int channel) const;
    // Null when the media has no audio or the renderer could not be added.
    IBaseFilter* sound() const { return sound_.get(); }
    bool sound_connected() const { return sound_connected_; }

    // EndPictures, over the channels' video renderers: any thread, while
    // the graph stands between build and release.
    bool pictures_waiting() const override;
    void show_waiting_pictures() override;

private:
    HRESULT create_graph();
    HRESULT add_channel(IBaseFilter* source, int channel);
    void add_sound(IBaseFilter* source, const GraphOptions& options);
    void remove_all_filters();

    ComRef<IGraphBuilder> graph_;
    ComRef<ICaptureGraphBuilder2> capture_;
    ComRef<IMediaControl> control_;
    ComRef<IMediaEvent> events_;
    ComRef<IBaseFilter> decoders_[kChannels];
    ComRef<IBaseFilter> renderers_[kChannels];
    ComRef<IVideoWindow> windows_[kChannels];
    ComRef<IRenderedPictures> pictures_[kChannels];
    ComRef<IBaseFilter> sound_;
    bool sound_connected_ = false;
};

// Makes the framework's classes and the stock renderers creatable (once per
// process; later calls do nothing).
void register_graph_classes();

}  // namespace player
