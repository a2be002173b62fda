// The file writer (CLSID_FileWriter) at the end of an archive graph. It names
// the output file (IFileSinkFilter, set by the capture-graph builder's
// SetOutputFileName) and is the graph's renderer: the AVI multiplexer
// upstream writes the file through libavformat and, once the file is
// complete, sends end-of-stream here, which the writer reports to the graph
// as EC_COMPLETE. Samples are not part of this hand-off and are refused.
//
// Threads: IFileSinkFilter, connection and state changes on the application
// thread under the filter lock; EndOfStream on the multiplexer's streaming
// thread.
#pragma once

#include <memory>
#include <string>

#include "graph/base_filter.h"
#include "graph/control_interfaces.h"
#include "graph/input_pin.h"

namespace graph::stock {

class CFileWriter;

class CFileWriterInputPin : public CBaseInputPin {
public:
    CFileWriterInputPin(CFileWriter* writer, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;

private:
    CFileWriter* const writer_;
};

class CFileWriter : public CBaseFilter, public IFileSinkFilter {
public:
    CFileWriter();
    ~CFileWriter() override;

    LUMBRA_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override;
    HRESULT Stop() override;
    HRESULT Run(REFERENCE_TIME start) override;

    // IFileSinkFilter. The name may change only while stopped.
    HRESULT SetFileName(const char* file_name, const AM_MEDIA_TYPE* type) override;
    HRESULT GetCurFile(char* file_name, ULONG size) override;

    // The input pin's end of stream (streaming thread).
    void end_of_stream();

private:
    platform::CriticalSection lock_;
    std::unique_ptr<CFileWriterInputPin> input_;
    std::string file_name_;  // guarded by lock_
    std::mutex end_mutex_;
    bool ended_ = false;      // guarded by end_mutex_: end came before Run
    bool completed_ = false;  // guarded by end_mutex_: EC_COMPLETE posted this run
};

}  // namespace graph::stock
