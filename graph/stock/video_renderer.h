// The stock video renderer: 32-bit pictures from a decoder, each shown when
// its time comes on the graph's clock (the renderer base schedules them),
// handed to the video window and kept for the headless interface: the last
// picture, the counts (blue stream-description pictures apart) and the
// stream times of the first and last picture.
//
// Threads: DoRenderSample and OnReceiveFirstSample on the decoder's
// streaming thread; the interfaces on the application's thread (the picture
// interface on any thread). The statistics and the last picture are guarded
// by stats_mutex_, which no callee is called with.
#pragma once

#include <condition_variable>
#include <mutex>

#include "graph/renderer_base.h"
#include "graph/stock/renderers.h"
#include "graph/stock/video_window.h"

namespace graph::stock {

// The layout of the connected pictures.
struct VideoFormat {
    int width = 0;
    int height = 0;
    bool bottom_up = false;  // a positive biHeight: the last row comes first
};

class CVideoRenderer : public CBaseRenderer, public IVideoWindow, public IRenderedPictures {
public:
    // Made by create_filter<CVideoRenderer> (graph/stock/filter_factory.h).
    CVideoRenderer();

    LUMBRA_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT Stop() override;
    HRESULT Pause() override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    void OnReceiveFirstSample(IMediaSample* sample) override;

    // IVideoWindow
    HRESULT put_Owner(PictureHost host) override;
    HRESULT put_Visible(BOOL visible) override;
    HRESULT get_Visible(BOOL* visible) override;
    HRESULT put_AutoShow(BOOL auto_show) override;
    HRESULT get_AutoShow(BOOL* auto_show) override;
    HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;
    HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
    HRESULT NotifyOwnerMessage() override;

    // IRenderedPictures
    HRESULT GetStats(RenderedPictureStats* stats) override;
    HRESULT CopyLastPicture(RenderedPicture* picture) override;
    HRESULT WaitForPictures(uint64_t count, LONG timeout_ms) override;
    HRESULT PictureWaiting() override { return SampleWaiting() ? S_OK : S_FALSE; }
    HRESULT ShowWaitingPicture() override { return RenderWaitingSample(); }

private:
    // Streaming thread: converts and shows one sample.
    HRESULT show(IMediaSample* sample);

    VideoWindow window_;
    // Set at connection, while stopped; a sample that carries a new type
    // changes it on the streaming thread, which alone reads it while active.
    VideoFormat format_;
    RenderedPicture scratch_;  // streaming thread only: the picture being shown

    std::mutex stats_mutex_;
    std::condition_variable shown_;
    // guarded by stats_mutex_:
    RenderedPictureStats stats_;  // of the current (or last) run
    uint64_t since_stop_ = 0;     // pictures shown since the last Stop
    RenderedPicture last_;
    bool have_last_ = false;
};

}  // namespace graph::stock
