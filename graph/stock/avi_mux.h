// The AVI multiplexer (CLSID_AviMux) of archive graphs: compressed video and
// the source filter's audio in, an AVI file out.
//
// Pins: "AVI Out" connects to the file writer (file_writer.h), whose
// IFileSinkFilter names the file; "Input 01" takes the first stream, and
// "Input 02" appears once it is connected (one video and one audio stream at
// most). Video samples are copied as they come (AviMuxCore places them by
// their times); audio bytes are appended.
//
// libavformat writes the file, so the multiplexer writes it itself: it
// creates the file when the graph pauses (an unwritable path makes Pause, and
// so the graph's Run, fail with AVIMUX_E_CANNOT_WRITE) and completes it (index,
// header counts) when every connected input has ended, then tells the writer
// (which reports EC_COMPLETE), or at the latest on Stop. A write error posts
// EC_ERRORABORT and makes Stop fail too.
//
// Threads: connection and state changes on the application thread under the
// filter lock; each input's Receive and EndOfStream on its upstream streaming
// thread, serialised by mux_mutex_ (which Stop takes after the pins are
// inactive, so a late sample finds the file closed and is refused).
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "graph/base_filter.h"
#include "graph/control_interfaces.h"
#include "graph/input_pin.h"
#include "graph/output_pin.h"
#include "graph/stock/avi_mux_core.h"

// STG_E_CANTSAVE: the file could not be created or written.
inline constexpr HRESULT AVIMUX_E_CANNOT_WRITE = make_hresult(0x80030103u);

namespace graph::stock {

class CAviMux;

class CAviMuxInputPin : public CBaseInputPin {
public:
    CAviMuxInputPin(CAviMux* mux, HRESULT* hr, const char* name);
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT CompleteConnect(IPin* receiver) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;

    // Fixed while connected.
    bool is_video() const { return video_; }
    // guarded by the multiplexer's mux_mutex_:
    bool ended = false;

private:
    CAviMux* const mux_;
    bool video_ = false;  // guarded by the filter lock
};

class CAviMuxOutputPin : public CBaseOutputPin {
public:
    CAviMuxOutputPin(CAviMux* mux, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
};

class CAviMux : public CBaseFilter {
public:
    static constexpr int kMaxInputs = 2;

    CAviMux();
    ~CAviMux() override;

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;
    HRESULT Pause() override;
    HRESULT Stop() override;

    // Input pins (their streaming threads).
    HRESULT receive(CAviMuxInputPin* pin, IMediaSample* sample);
    HRESULT end_of_stream(CAviMuxInputPin* pin);
    // Input pins, under the filter lock.
    bool kind_taken(const CAviMuxInputPin* by_other_than, bool video) const;
    void input_connected();

    // The last failure's text (empty when none); for diagnostics and tests.
    std::string last_error() const;

private:
    HRESULT start_file();
    HRESULT finish_file();
    HRESULT output_file_name(std::string* name);
    void report_failure(HRESULT hr);

    platform::CriticalSection lock_;
    std::unique_ptr<CAviMuxOutputPin> output_;
    std::vector<std::unique_ptr<CAviMuxInputPin>> inputs_;  // guarded by lock_; fixed while active

    mutable std::mutex mux_mutex_;
    AviMuxCore core_;         // guarded by mux_mutex_
    bool file_open_ = false;  // guarded by mux_mutex_
    bool failed_ = false;     // guarded by mux_mutex_: this run failed, EC_ERRORABORT posted
    std::string last_error_;  // guarded by mux_mutex_
};

}  // namespace graph::stock
