// A stand-in for the graph as filters see it: it answers IMediaEventSink and
// records what filters post (from any thread), and refuses the rest of
// IFilterGraph. A filter under test joins it instead of a real graph.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "com/unknown.h"
#include "graph/interfaces.h"

namespace graph::testing {

struct PostedEvent {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
};

class CEventRecorder : public IFilterGraph, public IMediaEventSink, public com::CUnknown {
public:
    CEventRecorder();

    LUMBRA_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override;

    HRESULT AddFilter(IBaseFilter*, const char*) override { return E_NOTIMPL; }
    HRESULT RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
    HRESULT EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
    HRESULT FindFilterByName(const char*, IBaseFilter**) override { return E_NOTIMPL; }
    HRESULT ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT Reconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT Disconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT SetDefaultSyncSource() override { return E_NOTIMPL; }
    HRESULT SetSyncSource(IReferenceClock*) override { return E_NOTIMPL; }
    HRESULT GetSyncSource(IReferenceClock**) override { return E_NOTIMPL; }

    // True once an event with code was posted within timeout_ms; *event gets it.
    bool wait_for(LONG code, uint32_t timeout_ms, PostedEvent* event = nullptr);
    std::vector<PostedEvent> events();

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::vector<PostedEvent> events_;  // guarded by mutex_
};

}  // namespace graph::testing
