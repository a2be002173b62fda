#include "player/export/session_archive_host.h"

#include "player/core/hdd_log.h"

namespace player {

void SessionArchiveHost::release_playback_graph()
{
    session_.play().stop();
    session_.play().detach();
    session_.graph().release();
}

HRESULT SessionArchiveHost::rebuild_playback_graph()
{
    IHVSourceFilter* source = session_.source();
    if (!source)
        return E_FAIL;
    ComRef<IBaseFilter> filter;
    if (FAILED(source->QueryInterface(IID_IBaseFilter, filter.put_void())))
        return E_NOINTERFACE;
    const HRESULT hr = session_.graph().build(filter.get(), session_.audio_type() != 0, graph_);
    if (FAILED(hr))
        return hr;
    session_.play().attach(session_.graph().control(), source, session_.audio_type(), 1);
    session_.play().apply_speed(kNormalSpeedIndex, 1);
    return S_OK;
}

void SessionArchiveHost::restore_display()
{
    if (IHVSourceFilter* source = session_.source()) {
        source->SetOverlay(overlay_);
        hdd_log().log(kTagOpen, 1, "Skivra ---- playback overlay flag = %d ... \n", overlay_);
    }
}

}  // namespace player
