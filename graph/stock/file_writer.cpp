/*
 * A sink filter that only supplies the output file name through IFileSinkFilter and turns its
 * input's end of stream into EC_COMPLETE; it takes no bytes, since the multiplexer upstream writes
 * the file itself. An end arriving while paused is remembered in ended_ and reported when Run
 * follows. completed_ limits EC_COMPLETE to once per run, and Stop clears both flags.
 */
#include "graph/stock/file_writer.h"

#include <cstdio>

#include "graph/errors.h"

namespace graph::stock {

CFileWriterInputPin::CFileWriterInputPin(CFileWriter* writer, HRESULT* hr)
    : CBaseInputPin("file writer input pin", writer, writer->filter_lock(), hr, "in"),
      writer_(writer)
{
}

HRESULT CFileWriterInputPin::CheckMediaType(const CMediaType* type)
{
    if (!type)
        return E_POINTER;
    // Any stream major type is accepted, whatever its subtype.
    return type->majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CFileWriterInputPin::Receive(IMediaSample* sample)
{
    const HRESULT hr = CBaseInputPin::Receive(sample);
    // The multiplexer writes the file itself; bytes sent here would be lost,
    // so say so instead of taking them.
    return hr == S_OK ? E_NOTIMPL : hr;
}

HRESULT CFileWriterInputPin::EndOfStream()
{
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    // Called only when CheckStreaming returns S_OK, which is then returned.
    writer_->end_of_stream();
    return S_OK;
}

CFileWriter::CFileWriter()
    : CBaseFilter("file writer", CLSID_FileWriter, &lock_)
{
    HRESULT hr = S_OK;
    input_ = std::make_unique<CFileWriterInputPin>(this, &hr);
}

CFileWriter::~CFileWriter() = default;

HRESULT CFileWriter::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (iid == IID_IFileSinkFilter)
        return com::get_interface(static_cast<IFileSinkFilter*>(this), object);
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
}

CBasePin* CFileWriter::GetPin(int index) { return index == 0 ? input_.get() : nullptr; }

HRESULT CFileWriter::Stop()
{
    platform::ScopedLock lock(lock_);
    const HRESULT hr = CBaseFilter::Stop();
    std::lock_guard guard(end_mutex_);
    // Clearing both flags after the base Stop makes the next run wait for a new end.
    ended_ = false;
    completed_ = false;
    return hr;
}

HRESULT CFileWriter::Run(REFERENCE_TIME start)
{
    platform::ScopedLock lock(lock_);
    const HRESULT hr = CBaseFilter::Run(start);
    if (FAILED(hr))
        return hr;
    std::lock_guard guard(end_mutex_);
    // An end that came while paused is reported here, and only once.
    if (ended_ && !completed_) {
        completed_ = true;
        NotifyEvent(EC_COMPLETE, S_OK, 0);
    }
    return hr;
}

void CFileWriter::end_of_stream()
{
    // end_mutex_ orders this against Run and Stop, so an end racing a state change is reported
    // exactly once.
    std::lock_guard guard(end_mutex_);
    ended_ = true;
    // A renderer reports its end while running; an end that comes while
    // paused is reported when the graph runs.
    if (state() == State_Running && !completed_) {
        completed_ = true;
        NotifyEvent(EC_COMPLETE, S_OK, 0);
    }
}

HRESULT CFileWriter::SetFileName(const char* file_name, const AM_MEDIA_TYPE*)
{
    if (!file_name)
        return E_POINTER;
    if (!*file_name)
        return E_INVALIDARG;
    platform::ScopedLock lock(lock_);
    // The name can change only while stopped, so a running multiplexer never sees it change.
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    file_name_ = file_name;
    return S_OK;
}

HRESULT CFileWriter::GetCurFile(char* file_name, ULONG size)
{
    if (!file_name)
        return E_POINTER;
    if (size == 0)
        return E_INVALIDARG;
    platform::ScopedLock lock(lock_);
    // An empty name yields an empty string and E_FAIL, which the multiplexer turns into a start
    // error.
    if (file_name_.empty()) {
        file_name[0] = '\0';
        return E_FAIL;
    }
    // snprintf cuts a longer name to size - 1 characters and always ends it with a null.
    std::snprintf(file_name, size, "%s", file_name_.c_str());
    return S_OK;
}

}  // namespace graph::stock
