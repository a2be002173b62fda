#include "player/export/session_archive_host.h"

#include "platform/sync.h"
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

namespace {

// How long playing to a marked time may take before it is stopped where
// it stands.
constexpr uint32_t kReachMs = 5000;
constexpr uint32_t kPollMs = 20;

bool play_to(PlaybackSession& s, uint32_t time)
{
    if (!s.play().seek_time(time)) {
        s.play().stop();
        return false;
    }
    platform::Event never(true, false);
    const uint32_t start = platform::tick_count();
    uint32_t now = 0;
    while (s.current_time(&now) && now < time && platform::tick_count() - start < kReachMs)
        platform::wait_for(never, kPollMs);
    s.play().stop();
    // The worker reads ahead of the picture shown, so by the time the graph
    // has stopped the reader may stand frames past the time: past the
    // I-frame a copied export must begin with, whose units up to the next
    // one (sound included) would then be dropped. Seeking again while
    // stopped puts the mark where the time is; nothing moves the reader now.
    return !HDA_FAILED(s.source()->SeekTime(time));
}

}  // namespace

bool mark_archive_range(PlaybackSession& session, uint32_t from, uint32_t to, ArchiveMarks* marks)
{
    IHVSourceFilter* source = session.source();
    if (!source || !marks || !play_to(session, from) || HDA_FAILED(marks->mark_in(source)))
        return false;
    return play_to(session, to) && !HDA_FAILED(marks->mark_out(source));
}

}  // namespace player
