/*
 * Each CSourceStream joins its filter's pin list and shares the filter's state lock; Active and
 * Inactive, under that lock, drive its CAMThread by request and reply, and ThreadProc and
 * DoBufferProcessingLoop answer on the streaming thread.
 */
#include "graph/source_stream.h"

#include "graph/errors.h"
#include "graph/source.h"

namespace graph {

CSourceStream::CSourceStream(const char* object_name, HRESULT* hr, CSource* filter, const char* pin_name)
    : CBaseOutputPin(object_name, filter, filter != nullptr ? filter->state_lock() : nullptr, hr, pin_name),
      source_(filter)
{
    // Without a filter the pin has no lock and no list; source_ stays null, so the destructor
    // skips RemovePin.
    if (filter == nullptr)
        return;
    const HRESULT added = filter->AddPin(this);
    if (hr != nullptr && FAILED(added))
        *hr = added;
}

CSourceStream::~CSourceStream()
{
    if (source_ != nullptr)
        source_->RemovePin(this);
}

bool CSourceStream::CheckRequest(Command* command)
{
    DWORD request = 0;
    // Does not block; command is left unchanged when no request is pending.
    if (!CAMThread::CheckRequest(&request))
        return false;
    if (command != nullptr)
        *command = static_cast<Command>(request);
    return true;
}

HRESULT CSourceStream::CheckMediaType(const CMediaType* type)
{
    if (type == nullptr)
        return E_POINTER;
    CMediaType mine;
    // Lists GetMediaType from index 0 until it stops returning S_OK; no match gives S_FALSE.
    for (int i = 0; GetMediaType(i, &mine) == S_OK; ++i) {
        if (mine == *type)
            return S_OK;
    }
    return S_FALSE;
}

HRESULT CSourceStream::Active()
{
    platform::ScopedLock lock(*lock_);
    // An unconnected pin gets no thread and no allocator.
    if (!IsConnected())
        return S_OK;
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr))
        return hr;
    // A thread still there from an earlier run is an error.
    if (ThreadExists())
        return E_UNEXPECTED;
    if (!Create())
        return E_FAIL;
    hr = Init();
    if (FAILED(hr)) {
        // Exit ends the thread and Close joins it before the failure is returned.
        Exit();
        Close();
        return hr;
    }
    return Pause();
}

HRESULT CSourceStream::Inactive()
{
    platform::ScopedLock lock(*lock_);
    if (!IsConnected())
        return S_OK;
    // Decommit first: a streaming thread waiting for a buffer wakes up with
    // a failure and then takes the stop request.
    const HRESULT hr = CBaseOutputPin::Inactive();
    // Stop takes the loop out, Exit ends the thread, Close joins it.
    if (ThreadExists()) {
        Stop();
        Exit();
        Close();
    }
    return hr;
}

DWORD CSourceStream::ThreadProc()
{
    for (;;) {
        const Command command = GetRequest();
        if (command == CMD_INIT)
            break;
        if (command == CMD_EXIT) {
            Reply(S_OK);
            return 0;
        }
        // Only CMD_EXIT may end the thread before CMD_INIT.
        Reply(E_UNEXPECTED);
    }
    const HRESULT created = OnThreadCreate();
    Reply(created);
    if (FAILED(created)) {
        // On failure the hook still runs and the thread ends with 1.
        OnThreadDestroy();
        return 1;
    }
    for (;;) {
        const Command command = GetRequest();
        if (command == CMD_EXIT) {
            Reply(S_OK);
            break;
        }
        if (command == CMD_PAUSE || command == CMD_RUN) {
            Reply(S_OK);
            OnThreadStartPlay();
            DoBufferProcessingLoop();
            // The loop already answered CMD_EXIT, so the thread must not wait for another request.
            if (last_request() == CMD_EXIT)
                break;
        } else if (command == CMD_STOP) {
            Reply(S_OK);
        } else {
            Reply(E_NOTIMPL);
        }
    }
    OnThreadDestroy();
    return 0;
}

HRESULT CSourceStream::DoBufferProcessingLoop()
{
    for (;;) {
        Command command;
        if (CheckRequest(&command)) {
            Reply(S_OK);
            if (command == CMD_STOP || command == CMD_EXIT)
                return S_OK;
            continue;  // pause or run: keep streaming
        }
        IMediaSample* sample = nullptr;
        HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;  // decommitted: a stop is on its way
        hr = FillBuffer(sample);
        if (hr == S_OK) {
            hr = Deliver(sample);
            // The sample is released whatever Deliver returns.
            sample->Release();
            if (hr != S_OK)
                return hr;  // downstream wants no more for now
            continue;
        }
        sample->Release();
        // Both S_FALSE and a failure end the stream downstream; only a failure posts
        // EC_ERRORABORT.
        DeliverEndOfStream();
        if (hr == S_FALSE)
            return S_OK;
        filter_->NotifyEvent(EC_ERRORABORT, hr, 0);
        return hr;
    }
}

}  // namespace graph
