/*
 * Implements the AVI multiplexer filter. Input pins accept compressed video or wave audio and pass
 * their samples and end-of-stream notices to the filter, which serialises them under mux_mutex_
 * and feeds them to an AviMuxCore. Pause from stopped asks the connected writer for its file name
 * through IFileSinkFilter and starts the core, so the file exists before streaming begins. The end
 * of the last connected input, or else Stop, finishes the file. A write failure is reported once
 * per run as EC_ERRORABORT and decides Stop's result.
 */
#include "graph/stock/avi_mux.h"

#include <cstdio>

#include "graph/errors.h"
#include "graph/pin_helpers.h"
#include "graph/stock/compressed_types.h"
#include "platform/debug_output.h"

namespace graph::stock {

namespace {

// Buffer size in chars handed to GetCurFile; the name read back is cut at its first null.
constexpr ULONG kMaxFileName = 4096;

// The only output type offered: an AVI byte stream with no format block, which is exactly what
// CAviMuxOutputPin::CheckMediaType accepts.
CMediaType avi_stream_type()
{
    CMediaType type(MEDIATYPE_Stream);
    type.SetSubtype(MEDIASUBTYPE_Avi);
    type.SetFormatType(FORMAT_None);
    return type;
}

}  // namespace

CAviMuxInputPin::CAviMuxInputPin(CAviMux* mux, HRESULT* hr, const char* name)
    : CBaseInputPin("AVI mux input pin", mux, mux->filter_lock(), hr, name),
      mux_(mux)
{
}

HRESULT CAviMuxInputPin::CheckMediaType(const CMediaType* type)
{
    if (!type)
        return E_POINTER;
    AviMuxCore::Video video;
    AudioFormat audio;
    // A type is tried as compressed video first and as wave audio only when that fails, so an
    // accepted type is of exactly one kind; the parsed formats are discarded here and only the yes
    // or no counts.
    const bool is_video = read_compressed_video(*type, &video);
    if (!is_video && !read_wave_audio(*type, &audio))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // One stream of each kind: the file has one video and one audio track.
    return mux_->kind_taken(this, is_video) ? VFW_E_TYPE_NOT_ACCEPTED : S_OK;
}

HRESULT CAviMuxInputPin::CompleteConnect(IPin* receiver)
{
    const HRESULT hr = CBaseInputPin::CompleteConnect(receiver);
    if (FAILED(hr))
        return hr;
    AviMuxCore::Video video;
    // The base class has accepted the connection, and CheckMediaType admitted only video or audio,
    // so false here means audio. video_ is set before input_connected, so kind_taken sees this
    // pin's kind in any later CheckMediaType.
    video_ = read_compressed_video(mt_, &video);
    mux_->input_connected();
    return S_OK;
}

HRESULT CAviMuxInputPin::Receive(IMediaSample* sample)
{
    const HRESULT hr = CBaseInputPin::Receive(sample);
    // Only samples the base Receive accepts with S_OK reach the multiplexer, which answers S_FALSE
    // once this pin has ended.
    return hr == S_OK ? mux_->receive(this, sample) : hr;
}

HRESULT CAviMuxInputPin::EndOfStream()
{
    const HRESULT hr = CheckStreaming();
    // The multiplexer sees the end only when CheckStreaming returns S_OK; otherwise its result is
    // passed back unchanged.
    return hr == S_OK ? mux_->end_of_stream(this) : hr;
}

CAviMuxOutputPin::CAviMuxOutputPin(CAviMux* mux, HRESULT* hr)
    : CBaseOutputPin("AVI mux output pin", mux, mux->filter_lock(), hr, "AVI Out")
{
}

HRESULT CAviMuxOutputPin::CheckMediaType(const CMediaType* type)
{
    if (!type)
        return E_POINTER;
    return type->majortype == MEDIATYPE_Stream && type->subtype == MEDIASUBTYPE_Avi ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAviMuxOutputPin::GetMediaType(int position, CMediaType* type)
{
    if (const HRESULT hr = single_type_position(position, type); hr != S_OK)
        return hr;
    *type = avi_stream_type();
    return S_OK;
}

HRESULT CAviMuxOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    if (!allocator || !props)
        return E_POINTER;
    // The multiplexer writes the file itself; the writer only hears of the
    // stream's end, so one small buffer satisfies the connection.
    ALLOCATOR_PROPERTIES want{1, 16, 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(&want, &actual);
}

CAviMux::CAviMux()
    : CBaseFilter("AVI mux", CLSID_AviMux, &lock_)
{
    HRESULT hr = S_OK;
    output_ = std::make_unique<CAviMuxOutputPin>(this, &hr);
    inputs_.push_back(std::make_unique<CAviMuxInputPin>(this, &hr, "Input 01"));
}

CAviMux::~CAviMux()
{
    // Taking mux_mutex_ keeps finish from overlapping a streaming call; it closes a file still
    // open, and a core that never started only reports its failure state.
    std::lock_guard guard(mux_mutex_);
    core_.finish();
}

int CAviMux::GetPinCount() { return 1 + static_cast<int>(inputs_.size()); }

CBasePin* CAviMux::GetPin(int index)
{
    // Index 0 is the output and 1..N are the inputs in creation order; with two inputs, index 2 is
    // "Input 02" and index 3 gives null.
    if (index == 0)
        return output_.get();
    if (index < 1 || index > static_cast<int>(inputs_.size()))
        return nullptr;
    return inputs_[static_cast<size_t>(index - 1)].get();
}

bool CAviMux::kind_taken(const CAviMuxInputPin* by_other_than, bool video) const
{
    // The asking pin is skipped so it cannot block itself; unconnected pins are never counted,
    // whatever their is_video says.
    for (const auto& pin : inputs_)
        if (pin.get() != by_other_than && pin->IsConnected() && pin->is_video() == video)
            return true;
    return false;
}

void CAviMux::input_connected()
{
    platform::ScopedLock lock(lock_);
    // A pin is added only when fewer than kMaxInputs exist and every existing input is connected:
    // one connected input yields "Input 02", while two inputs add nothing. increment_pin_version
    // tells the graph the pin set changed.
    if (static_cast<int>(inputs_.size()) >= kMaxInputs)
        return;
    for (const auto& pin : inputs_)
        if (!pin->IsConnected())
            return;
    char name[24];
    std::snprintf(name, sizeof name, "Input %02d", static_cast<int>(inputs_.size()) + 1);
    HRESULT hr = S_OK;
    inputs_.push_back(std::make_unique<CAviMuxInputPin>(this, &hr, name));
    increment_pin_version();
}

HRESULT CAviMux::output_file_name(std::string* name)
{
    IBaseFilter* writer = pin_filter(output_->GetConnected());
    if (!writer)
        return VFW_E_NOT_CONNECTED;
    IFileSinkFilter* sink = nullptr;
    HRESULT hr = writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink));
    // The writer's reference is released as soon as QueryInterface has run, and the sink is
    // released right after GetCurFile.
    writer->Release();
    if (FAILED(hr))
        return hr;
    std::string text(kMaxFileName, '\0');
    hr = sink->GetCurFile(text.data(), kMaxFileName);
    sink->Release();
    if (FAILED(hr))
        return hr;
    text.resize(text.find('\0'));
    *name = text;
    // An empty name counts as failure, so start_file never tries to create a file without a path.
    return text.empty() ? E_FAIL : S_OK;
}

HRESULT CAviMux::start_file()
{
    // The name and the input formats are read before mux_mutex_ is taken. Video is required; audio
    // is optional and is left out of the file when its type cannot be read.
    std::string name;
    HRESULT hr = output_file_name(&name);
    const CAviMuxInputPin* video = nullptr;
    const CAviMuxInputPin* audio = nullptr;
    for (const auto& pin : inputs_)
        if (pin->IsConnected())
            (pin->is_video() ? video : audio) = pin.get();
    AviMuxCore::Video video_format;
    AudioFormat audio_format;
    if (SUCCEEDED(hr) && (!video || !read_compressed_video(video->CurrentMediaType(), &video_format)))
        hr = VFW_E_NOT_CONNECTED;
    const bool with_audio = audio && read_wave_audio(audio->CurrentMediaType(), &audio_format);

    std::lock_guard guard(mux_mutex_);
    failed_ = false;
    last_error_.clear();
    // Clearing every pin's ended flag lets this run's end notices count from zero.
    for (const auto& pin : inputs_)
        pin->ended = false;
    if (FAILED(hr)) {
        last_error_ = "the multiplexer needs a video input and a file writer with a file name";
        platform::debug_output("AVI Mux ---- " + last_error_);
        return hr;
    }
    // core_.start truncates the file at once, so an unwritable path makes Pause fail here rather
    // than at the end.
    if (!core_.start(name, video_format, with_audio ? &audio_format : nullptr)) {
        last_error_ = core_.error();
        platform::debug_output("AVI Mux ---- " + last_error_);
        return AVIMUX_E_CANNOT_WRITE;
    }
    file_open_ = true;
    return S_OK;
}

void CAviMux::report_failure(HRESULT hr)
{
    // Only the first failure of a run is reported. failed_ stays set until start_file, so later
    // errors neither replace last_error_ nor post another EC_ERRORABORT. Every caller holds
    // mux_mutex_.
    if (failed_)
        return;
    failed_ = true;
    last_error_ = core_.error();
    platform::debug_output("AVI Mux ---- " + last_error_);
    NotifyEvent(EC_ERRORABORT, hr, 0);
}

HRESULT CAviMux::finish_file()
{
    std::lock_guard guard(mux_mutex_);
    // When end_of_stream has already finished the file, file_open_ is false and only the run's
    // failure state is returned, so Stop still fails after an earlier write error.
    if (file_open_) {
        file_open_ = false;
        if (!core_.finish())
            report_failure(AVIMUX_E_CANNOT_WRITE);
    }
    return failed_ ? AVIMUX_E_CANNOT_WRITE : S_OK;
}

HRESULT CAviMux::Pause()
{
    platform::ScopedLock lock(lock_);
    // Only the stopped-to-paused change creates the file; pausing from running leaves it open. If
    // the base Pause then fails, the new file is finished again.
    const bool starting = IsStopped();
    if (starting) {
        const HRESULT hr = start_file();
        if (FAILED(hr))
            return hr;
    }
    const HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr) && starting)
        finish_file();
    return hr;
}

HRESULT CAviMux::Stop()
{
    platform::ScopedLock lock(lock_);
    const bool was_active = !IsStopped();
    // The base Stop runs before finish_file takes mux_mutex_, so a sample arriving after this
    // finds file_open_ false and is refused. A finishing error replaces a successful Stop result
    // but never an earlier failure.
    HRESULT hr = CBaseFilter::Stop();
    if (was_active) {
        const HRESULT finished = finish_file();
        if (SUCCEEDED(hr))
            hr = finished;
    }
    return hr;
}

HRESULT CAviMux::receive(CAviMuxInputPin* pin, IMediaSample* sample)
{
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)))
        return E_POINTER;
    const LONG length = sample->GetActualDataLength();
    if (length < 0 || (!data && length > 0))
        return E_INVALIDARG;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    const HRESULT times = sample->GetTime(&start, &stop);
    // Only S_OK or VFW_S_NO_STOP_TIME give a usable start time; with any other result the frame is
    // untimed, and the core writes it in the next free slot.
    const bool timed = times == S_OK || times == VFW_S_NO_STOP_TIME;

    std::lock_guard guard(mux_mutex_);
    // Once the file is closed, a run that failed keeps returning the write error; otherwise the
    // sample is refused as coming in the wrong state.
    if (!file_open_)
        return failed_ ? AVIMUX_E_CANNOT_WRITE : VFW_E_WRONG_STATE;
    if (pin->ended)
        return S_FALSE;
    const size_t size = static_cast<size_t>(length);
    // Audio carries no key flag or time: the core appends its bytes.
    const bool ok = pin->is_video() ? core_.add_video(data, size, sample->IsSyncPoint() == S_OK, timed, start)
                                    : core_.add_audio(data, size);
    if (!ok) {
        report_failure(AVIMUX_E_CANNOT_WRITE);
        return AVIMUX_E_CANNOT_WRITE;
    }
    return S_OK;
}

HRESULT CAviMux::end_of_stream(CAviMuxInputPin* pin)
{
    {
        // Marks the pin ended and finishes the file only when every connected input has ended;
        // with video ended and audio still running it returns S_OK and the file stays open.
        std::lock_guard guard(mux_mutex_);
        if (!file_open_)
            return S_OK;
        pin->ended = true;
        for (const auto& input : inputs_)
            if (input->IsConnected() && !input->ended)
                return S_OK;
        file_open_ = false;
        // On a finishing failure the end is not delivered, so the writer never reports EC_COMPLETE
        // for this run, and DeliverEndOfStream otherwise runs outside mux_mutex_.
        if (!core_.finish()) {
            report_failure(AVIMUX_E_CANNOT_WRITE);
            return S_OK;
        }
    }
    // The file is complete: the writer reports the end to the graph.
    return output_->DeliverEndOfStream();
}

std::string CAviMux::last_error() const
{
    // Copied under mux_mutex_, since streaming threads may change the text while it is read.
    std::lock_guard guard(mux_mutex_);
    return last_error_;
}

}  // namespace graph::stock
