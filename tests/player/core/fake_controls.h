// A media control and a source-filter control interface that only write
// down what they were asked, in one trace, so a test reads the order of the
// player's calls: "Run", "Pause", "Stop", "SetSpeed(250,-1,1)", "Step(1)",
// "Seek(100)", "Edge(0)".
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "graph/control_interfaces.h"
#include "lumbra/hv_source_filter.h"

namespace test_support {

// Collects call names in order. text() joins them with single spaces, so Run then Pause reads "Run
// Pause", and an empty trace reads as an empty string.
struct Trace {
    std::vector<std::string> calls;
    void add(std::string call) { calls.push_back(std::move(call)); }
    std::string text() const
    {
        std::string s;
        for (const auto& c : calls)
            s += (s.empty() ? "" : " ") + c;
        return s;
    }
};

// AddRef and Release count nothing and return 1, so the fake lives exactly as long as the test
// object that holds it. QueryInterface hands out no other interface.
class FakeMediaControl : public IMediaControl {
public:
    explicit FakeMediaControl(Trace* trace)
        : trace_(trace)
    {
    }
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Run() override { return note("Run"); }
    HRESULT Pause() override { return note("Pause"); }
    HRESULT Stop() override { return note("Stop"); }
    // Always reports stopped, whatever state the recorded calls would imply.
    HRESULT GetState(LONG, OAFilterState* state) override
    {
        *state = State_Stopped;
        return S_OK;
    }

private:
    // Every recorded call succeeds.
    HRESULT note(const char* call)
    {
        trace_->add(call);
        return S_OK;
    }
    Trace* trace_;
};

// Records the speed, step, seek and edge calls in the shared trace. The other methods answer
// without recording anything.
class FakeSourceControl : public IHVSourceFilter {
public:
    explicit FakeSourceControl(Trace* trace)
        : trace_(trace)
    {
    }
    // This is what SeekTime returns, so a test can make a seek fail.
    HDA_STATUS seek_result = HDA_OK;
    uint32_t end_time = 5000;
    std::atomic<uint32_t> at_end{0};  // GetInfo(kHVInfoAtEnd); a test thread may set it

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    // kHVInfoEnd answers end_time, kHVInfoAtEnd answers the current at_end, and any other code
    // answers 0.
    HDA_STATUS GetInfo(uint8_t code, uint32_t* value) override
    {
        *value = code == kHVInfoEnd ? end_time : code == kHVInfoAtEnd ? at_end.load() : 0;
        return 0;
    }
    HDA_STATUS SetSpeed(int32_t speed, int32_t direction, uint8_t follow) override
    {
        // follow is a uint8_t, which std::to_string widens to a number. So 1 is written as the
        // digit 1, not as a character, giving SetSpeed(250,-1,1).
        trace_->add("SetSpeed(" + std::to_string(speed) + "," + std::to_string(direction) + "," +
                    std::to_string(follow) + ")");
        return HDA_OK;
    }
    HDA_STATUS SetSingleStep(uint8_t on) override
    {
        trace_->add("Step(" + std::to_string(on) + ")");
        return HDA_OK;
    }
    HDA_STATUS SeekTime(uint32_t time) override
    {
        trace_->add("Seek(" + std::to_string(time) + ")");
        return seek_result;
    }
    HDA_STATUS SeekToEdge(uint32_t to_end) override
    {
        trace_->add("Edge(" + std::to_string(to_end) + ")");
        return HDA_OK;
    }
    // From here on the methods return at once and write nothing to their out-parameters, so a
    // caller reads back whatever it put there. Subclasses such as a test's event source override
    // the ones they need.
    HDA_STATUS SetOverlay(uint8_t) override { return HDA_OK; }
    HDA_STATUS ReservedA(uint32_t, uint32_t) override { return HDA_OK; }
    HDA_STATUS DiskImage(const char*) override { return HDA_OK; }
    HDA_STATUS ResumePlayback() override { return HDA_OK; }
    HDA_STATUS ExportLog(const char*) override { return HDA_OK; }
    HDA_STATUS ReservedB(uint32_t) override { return HDA_OK; }
    HDA_STATUS FormatDrive() override { return HDA_OK; }
    HDA_STATUS GetEventCount(uint32_t*) override { return HDA_OK; }
    HDA_STATUS GetEvents(uint8_t*) override { return HDA_OK; }
    HDA_STATUS GetAudioType(uint8_t*) override { return HDA_OK; }
    HDA_STATUS GetReservedValue(uint32_t*) override { return HDA_OK; }
    HDA_STATUS GetMeta(uint8_t*) override { return 0; }
    HDA_STATUS GetLimits(uint32_t*, uint32_t*) override { return HDA_OK; }
    HDA_STATUS GetFrameRate(uint32_t*, uint8_t) override { return HDA_OK; }
    HDA_STATUS ReadStatusBlock(uint8_t*, uint32_t) override { return HDA_OK; }
    HDA_STATUS GetImageSize(uint32_t*, uint32_t*) override { return HDA_OK; }
    HDA_STATUS GetOneFrame(uint8_t*) override { return 0; }
    HDA_STATUS GetPos(uint32_t*, uint32_t, uint32_t*) override { return HDA_OK; }
    HDA_STATUS GetSegmentCount(uint32_t*) override { return HDA_OK; }
    HDA_STATUS GetSegments(uint8_t*) override { return HDA_OK; }
    HDA_STATUS GetProgress(uint32_t*, uint32_t) override { return HDA_OK; }
    HDA_STATUS TrackInit(uint32_t, uint32_t) override { return HDA_OK; }
    HDA_STATUS ArchiveChannel(uint8_t*, uint8_t) override { return HDA_OK; }
    HDA_STATUS SetArchiveBegin(uint32_t*) override { return HDA_OK; }
    HDA_STATUS SetArchiveEnd(uint32_t*) override { return HDA_OK; }
    HDA_STATUS SetActivePins(uint32_t) override { return HDA_OK; }
    HDA_STATUS SetActiveAudioChannel(uint8_t) override { return HDA_OK; }
    HDA_STATUS ReservedC(uint32_t) override { return HDA_OK; }
    HDA_STATUS SeekPos(uint32_t) override { return HDA_OK; }
    HDA_STATUS ReservedD(uint32_t) override { return HDA_OK; }
    HDA_STATUS EnablePlayback(uint32_t) override { return HDA_OK; }
    HDA_STATUS SearchEvents(uint32_t, uint32_t, uint8_t, uint32_t, uint32_t*) override { return HDA_OK; }
    HDA_STATUS GetSearchResults(uint8_t*) override { return HDA_OK; }
    HDA_STATUS OpenDrive(lumbra::DriveRecord*) override { return HDA_OK; }

private:
    // Not owned: the trace must outlive the fake.
    Trace* trace_;
};

}  // namespace test_support
