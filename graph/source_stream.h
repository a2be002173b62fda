// An output pin of a CSource with its own streaming thread (a CAMThread).
//
// The filter's Pause (from Stopped) calls Active: the allocator is
// committed, the thread is created and sent CMD_INIT (OnThreadCreate runs on
// it) and then CMD_PAUSE, which starts the processing loop. Run changes
// nothing for the thread: its deliveries block downstream while the graph is
// paused. Stop calls Inactive: the allocator is decommitted first (so a
// thread blocked in GetDeliveryBuffer wakes), then CMD_STOP and CMD_EXIT are
// sent and the thread is joined.
//
// Thread procedure: until CMD_INIT every request is answered E_UNEXPECTED
// (CMD_EXIT ends it); then CMD_PAUSE / CMD_RUN are answered S_OK and run
// OnThreadStartPlay and DoBufferProcessingLoop; CMD_STOP is answered S_OK;
// CMD_EXIT is answered S_OK and ends the thread (OnThreadDestroy); anything
// else is answered E_NOTIMPL. DoBufferProcessingLoop answers the requests it
// takes itself; when it took CMD_EXIT the thread ends after it.
//
// The default loop, between requests: GetDeliveryBuffer, FillBuffer,
// Deliver. FillBuffer S_FALSE ends the stream (end-of-stream downstream);
// a failure ends it too and posts EC_ERRORABORT with the failure code.
// A delivery refused downstream, or no buffer, ends the loop until the next
// request.
#pragma once

#include "graph/am_thread.h"
#include "graph/output_pin.h"

namespace graph {

class CSource;

enum Command : DWORD { CMD_INIT = 0, CMD_PAUSE = 1, CMD_RUN = 2, CMD_STOP = 3, CMD_EXIT = 4 };

class CSourceStream : public CBaseOutputPin, public CAMThread {
public:
    // Joins filter's pin list; hr receives a failure when that fails.
    CSourceStream(const char* object_name, HRESULT* hr, CSource* filter, const char* pin_name);
    // Leaves the pin list. The thread has ended by now (Stop or never run).
    ~CSourceStream() override;

    // Streaming thread: fill one sample. S_OK delivers it, S_FALSE ends the
    // stream, a failure ends it with EC_ERRORABORT.
    virtual HRESULT FillBuffer(IMediaSample* sample) = 0;

    // Streaming thread hooks.
    virtual HRESULT OnThreadCreate() { return S_OK; }
    virtual HRESULT OnThreadDestroy() { return S_OK; }
    virtual HRESULT OnThreadStartPlay() { return S_OK; }
    virtual HRESULT DoBufferProcessingLoop();

    // The default accepts exactly the types GetMediaType lists.
    HRESULT CheckMediaType(const CMediaType* type) override;

    HRESULT Active() override;
    HRESULT Inactive() override;

    // Requests to the thread (controlling threads).
    HRESULT Init() { return CallWorker(CMD_INIT); }
    HRESULT Exit() { return CallWorker(CMD_EXIT); }
    HRESULT Run() { return CallWorker(CMD_RUN); }
    HRESULT Pause() { return CallWorker(CMD_PAUSE); }
    HRESULT Stop() { return CallWorker(CMD_STOP); }

    // Worker side, typed.
    Command GetRequest() { return static_cast<Command>(CAMThread::GetRequest()); }
    bool CheckRequest(Command* command);

    // The IPin Run, distinct from the request above.
    HRESULT Run(REFERENCE_TIME start) override { return CBaseOutputPin::Run(start); }

protected:
    DWORD ThreadProc() override;
    CSource* const source_;
};

}  // namespace graph
