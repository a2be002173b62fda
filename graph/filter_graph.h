// The filter graph manager: the filters of one graph, their connections,
// their state, the clock, the event queue and the graph-wide volume.
//
// Threads and locks: every IFilterGraph, IGraphBuilder, IMediaControl and
// IBasicAudio call comes from the application's thread and runs under
// graph_lock_. Filters post events from any thread (IMediaEventSink), which
// only touches the event queue (its own lock), so a streaming thread can post
// while the application thread holds graph_lock_ and waits for it.
//
// The graph holds one reference on each filter; filters keep the graph
// without one (JoinFilterGraph), and the graph detaches them when it goes.
#pragma once

#include <string>
#include <vector>

#include "com/unknown.h"
#include "graph/control_interfaces.h"
#include "graph/media_event_queue.h"

namespace graph {

class CFilterGraph : public IGraphBuilder,
                     public IMediaControl,
                     public IMediaEvent,
                     public IMediaEventSink,
                     public IBasicAudio,
                     public com::CUnknown {
public:
    CFilterGraph();
    ~CFilterGraph() override;

    // The in-process creation function of CLSID_FilterGraph.
    static HRESULT create(REFIID iid, void** object);

    LUMBRA_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IFilterGraph / IGraphBuilder
    HRESULT AddFilter(IBaseFilter* filter, const char* name) override;
    HRESULT RemoveFilter(IBaseFilter* filter) override;
    HRESULT EnumFilters(IEnumFilters** filters) override;
    HRESULT FindFilterByName(const char* name, IBaseFilter** filter) override;
    HRESULT ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) override;
    HRESULT Connect(IPin* output, IPin* input) override;
    HRESULT Reconnect(IPin* pin) override;
    HRESULT Disconnect(IPin* pin) override;
    HRESULT SetDefaultSyncSource() override;
    HRESULT SetSyncSource(IReferenceClock* clock) override;
    HRESULT GetSyncSource(IReferenceClock** clock) override;

    // IMediaControl
    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT GetState(LONG timeout_ms, OAFilterState* state) override;

    // IMediaEvent / IMediaEventSink
    HRESULT GetEventHandle(platform::Event** handle) override;
    HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeout_ms) override;
    HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }
    HRESULT WaitForCompletion(LONG timeout_ms, LONG* code) override;
    HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override;

    // IBasicAudio: passed to every filter that has it.
    HRESULT put_Volume(LONG volume) override;
    HRESULT get_Volume(LONG* volume) override;

private:
    struct Member {
        IBaseFilter* filter;  // AddRef'd
        std::string name;
    };
    // The filters, each after every filter downstream of it.
    std::vector<IBaseFilter*> downstream_first();
    bool contains(IBaseFilter* filter);
    std::string unique_name(const char* wanted, bool* renamed);
    HRESULT change_state(FILTER_STATE target);
    int count_renderers();

    platform::CriticalSection graph_lock_;
    // guarded by graph_lock_:
    std::vector<Member> filters_;
    IReferenceClock* clock_ = nullptr;  // AddRef'd
    bool clock_chosen_ = false;         // SetSyncSource was called (possibly with null)
    FILTER_STATE state_ = State_Stopped;
    REFERENCE_TIME start_ = 0;      // clock time of stream time 0
    REFERENCE_TIME paused_at_ = 0;  // clock time of the last Pause from Running
    int next_name_ = 1;
    CMediaEventQueue events_;
};

}  // namespace graph
