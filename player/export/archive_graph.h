// The archive graph: the source filter's pin "Video%02d" of one channel
// through the MPEG-4 decoder (with its double-height setting) and the
// compressor the video-compressor category lists as "Microsoft MPEG-4 Video
// Codec V3" (added as "MPEG4 Encoder") into the AVI multiplexer and file
// writer that the output-file operation adds; with audio, the source's
// audio pin straight into the multiplexer. The decoder burns in the overlay
// bits the source puts in every unit header.
//
// Application thread only (the thread that runs the archive).
#pragma once

#include <string>

#include "graph/control_interfaces.h"
#include "player/core/com_ref.h"

namespace player {

class ArchiveGraph {
public:
    ArchiveGraph() = default;
    ~ArchiveGraph() { release(); }
    ArchiveGraph(const ArchiveGraph&) = delete;
    ArchiveGraph& operator=(const ArchiveGraph&) = delete;

    // Builds the graph for one output file. source must be in no other
    // graph. A failure logs the Part's line, shows "Set output file failed!"
    // or "Some component(s) are missing!" where the step says so, releases
    // what was built and returns E_FAIL (or the failing call's result).
    HRESULT build(IBaseFilter* source, int channel, int file_type, bool double_height, bool audio,
                  const std::string& path);
    // Stops nothing (stop() first); removes every filter and releases them.
    void release();

    // Run and Stop of the graph. stop() returns the multiplexer's verdict
    // on the file: a failure when a write failed.
    HRESULT run();
    HRESULT stop();
    // True when the graph reported the end (EC_COMPLETE) or an abort
    // (EC_ERRORABORT, *aborted set); waits up to timeout_ms for it.
    bool wait_end(uint32_t timeout_ms, bool* aborted);
    // What the multiplexer said about its last failure ("" when none).
    std::string mux_error() const;

    bool built() const { return static_cast<bool>(graph_); }
    IGraphBuilder* graph() const { return graph_.get(); }

private:
    HRESULT add_decoder(IBaseFilter* source, int channel, bool double_height);
    HRESULT add_encoder();
    HRESULT fail(HRESULT hr, const char* box);

    ComRef<IGraphBuilder> graph_;
    ComRef<ICaptureGraphBuilder2> capture_;
    ComRef<IMediaControl> control_;
    ComRef<IMediaEvent> events_;
    ComRef<IBaseFilter> mux_;
    ComRef<IBaseFilter> decoder_;
    ComRef<IBaseFilter> encoder_;
};

// Makes the stock writers and the compressor category creatable (once).
void register_archive_classes();

}  // namespace player
