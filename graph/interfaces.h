// The interfaces of the filter graph. Filters of a module and the graph of
// the program talk only through these (never through a cast to a class), so
// each side may carry its own copy of the base classes.
//
// Threads, in general: graph commands (Run, Pause, Stop, connection) come
// from the application's thread with the graph's lock held; samples
// (Receive, GetBuffer, Deliver) and end-of-stream travel on the upstream
// filter's streaming thread. Each base class's header says which of its
// methods run where.
//
// Names are narrow UTF-8 text. Media types handed out by EnumMediaTypes and
// ConnectionMediaType are freed with delete_media_type / free_media_type
// (graph/media_type.h).
#pragma once

#include "graph/media_type.h"
#include "lumbra/com.h"

using LONGLONG = int64_t;

struct IBaseFilter;
struct IFilterGraph;
struct IMemAllocator;
struct IMediaSample;
struct IPin;
struct IReferenceClock;

enum FILTER_STATE : LONG { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
enum PIN_DIRECTION : LONG { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

inline constexpr size_t kMaxFilterName = 128;

struct PIN_INFO {
    IBaseFilter* pFilter;  // AddRef'd: the caller releases it
    PIN_DIRECTION dir;
    char achName[kMaxFilterName];
};

struct FILTER_INFO {
    char achName[kMaxFilterName];
    IFilterGraph* pGraph;  // AddRef'd when not null: the caller releases it
};

struct ALLOCATOR_PROPERTIES {
    LONG cBuffers;
    LONG cbBuffer;
    LONG cbAlign;
    LONG cbPrefix;
};

inline constexpr IID IID_IPersist = make_guid("{33DBFFEB-15E9-486B-ABE8-976D2B7B88FD}");
inline constexpr IID IID_IMediaFilter = make_guid("{FE344C4E-F426-47C5-9CC7-1735D4B06BB1}");
inline constexpr IID IID_IBaseFilter = make_guid("{4CFCB136-108E-452F-9B61-981F2FB8BD74}");
inline constexpr IID IID_IEnumPins = make_guid("{F540DEB1-6D4D-4E52-9F3E-D346B28C90AD}");
inline constexpr IID IID_IEnumFilters = make_guid("{0EB02216-117C-45F6-BC79-4A03757FBF0B}");
inline constexpr IID IID_IEnumMediaTypes = make_guid("{81CD2F89-8D2A-4B77-8D7D-EE5B90C4DE2C}");
inline constexpr IID IID_IPin = make_guid("{57E1BDE5-417C-4EBF-BA59-0C38E6659832}");
inline constexpr IID IID_IMemInputPin = make_guid("{8E7AC146-1402-4545-8443-5DA433C0BC3E}");
inline constexpr IID IID_IMemAllocator = make_guid("{2A976744-F5B7-433F-94BC-C0CCCEB1D44D}");
inline constexpr IID IID_IMediaSample = make_guid("{41A741D8-9B78-4568-86E3-3B9EACCF401D}");
inline constexpr IID IID_IReferenceClock = make_guid("{77FE08C4-E3D4-46E1-BB46-76291E9C9F94}");
inline constexpr IID IID_IFilterGraph = make_guid("{FD3A6679-F25F-443F-8827-91C7857E40B3}");
inline constexpr IID IID_IMediaEventSink = make_guid("{28B8CF32-21D6-4916-B47B-63C9F131EABB}");

struct IPersist : IUnknown {
    virtual HRESULT GetClassID(CLSID* clsid) = 0;

protected:
    ~IPersist() = default;
};

// Called with the graph's lock held, on the application's thread. The graph
// calls downstream filters first, so a renderer is ready (and, on Stop, has
// let go of its sample) before its source acts.
struct IMediaFilter : IPersist {
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    // start: the reference-clock time that stream time 0 corresponds to.
    virtual HRESULT Run(REFERENCE_TIME start) = 0;
    // VFW_S_STATE_INTERMEDIATE while a transition is not complete after
    // timeout_ms (a paused renderer still waiting for its first sample).
    virtual HRESULT GetState(DWORD timeout_ms, FILTER_STATE* state) = 0;
    virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;
    virtual HRESULT GetSyncSource(IReferenceClock** clock) = 0;

protected:
    ~IMediaFilter() = default;
};

struct IEnumPins : IUnknown {
    // S_FALSE when fewer than count were left; VFW_E_ENUM_OUT_OF_SYNC when
    // the filter's pins changed since the enumerator was made (Reset again).
    virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumPins** clone) = 0;

protected:
    ~IEnumPins() = default;
};

struct IBaseFilter : IMediaFilter {
    virtual HRESULT EnumPins(IEnumPins** pins) = 0;
    virtual HRESULT FindPin(const char* name, IPin** pin) = 0;
    virtual HRESULT QueryFilterInfo(FILTER_INFO* info) = 0;
    // The graph calls this in AddFilter (graph, name) and RemoveFilter
    // (null, null). The filter keeps the graph without a reference.
    virtual HRESULT JoinFilterGraph(IFilterGraph* graph, const char* name) = 0;

protected:
    ~IBaseFilter() = default;
};

struct IEnumMediaTypes : IUnknown {
    // Each type is made with create_media_type; the caller deletes it.
    virtual HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMediaTypes** clone) = 0;

protected:
    ~IEnumMediaTypes() = default;
};

struct IPin : IUnknown {
    // On an output pin: connect to receiver, with type if it is complete,
    // else with the first type both agree on (ours first, then the receiver's).
    virtual HRESULT Connect(IPin* receiver, const AM_MEDIA_TYPE* type) = 0;
    // On an input pin, called by the connecting output pin.
    virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT ConnectedTo(IPin** pin) = 0;
    virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT QueryPinInfo(PIN_INFO* info) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;
    virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT EnumMediaTypes(IEnumMediaTypes** types) = 0;
    virtual HRESULT QueryInternalConnections(IPin** pins, ULONG* count) = 0;
    // Streaming thread of the upstream filter.
    virtual HRESULT EndOfStream() = 0;
    // Application thread; BeginFlush makes Receive refuse and return at once.
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;

protected:
    ~IPin() = default;
};

// The input side of a sample hand-off, implemented by input pins.
struct IMemInputPin : IUnknown {
    virtual HRESULT GetAllocator(IMemAllocator** allocator) = 0;
    virtual HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL read_only) = 0;
    // E_NOTIMPL when the pin has no requirements.
    virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) = 0;
    // Upstream streaming thread. May block (a renderer holds the sample until
    // its time; Stop or BeginFlush releases it). S_FALSE: send no more.
    virtual HRESULT Receive(IMediaSample* sample) = 0;
    virtual HRESULT ReceiveCanBlock() = 0;

protected:
    ~IMemInputPin() = default;
};

struct IMemAllocator : IUnknown {
    // Only while decommitted with no sample out; actual receives what was granted.
    virtual HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
    virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) = 0;
    virtual HRESULT Commit() = 0;
    // Wakes every GetBuffer waiter with VFW_E_NOT_COMMITTED; memory is freed
    // once the last sample is back.
    virtual HRESULT Decommit() = 0;
    // Blocks until a sample is free (or the allocator is decommitted).
    // The sample comes with one reference; releasing it returns it.
    virtual HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) = 0;
    virtual HRESULT ReleaseBuffer(IMediaSample* sample) = 0;

protected:
    ~IMemAllocator() = default;
};

// One buffer in flight. Used by one thread at a time: the one holding it.
struct IMediaSample : IUnknown {
    virtual HRESULT GetPointer(BYTE** buffer) = 0;
    virtual LONG GetSize() = 0;
    // VFW_E_SAMPLE_TIME_NOT_SET when the sample has no times;
    // VFW_S_NO_STOP_TIME when it has a start time only (stop = start + 1).
    virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
    // start null: the sample has no times; stop null: start only.
    virtual HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
    virtual HRESULT IsSyncPoint() = 0;  // S_OK or S_FALSE
    virtual HRESULT SetSyncPoint(BOOL sync) = 0;
    virtual HRESULT IsPreroll() = 0;
    virtual HRESULT SetPreroll(BOOL preroll) = 0;
    virtual LONG GetActualDataLength() = 0;
    // E_INVALIDARG for a negative length or one past the buffer size.
    virtual HRESULT SetActualDataLength(LONG length) = 0;
    // S_FALSE and null when the type did not change since the last sample.
    virtual HRESULT GetMediaType(AM_MEDIA_TYPE** type) = 0;
    virtual HRESULT SetMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT IsDiscontinuity() = 0;
    virtual HRESULT SetDiscontinuity(BOOL discontinuity) = 0;
    virtual HRESULT GetMediaTime(LONGLONG* start, LONGLONG* stop) = 0;
    virtual HRESULT SetMediaTime(LONGLONG* start, LONGLONG* stop) = 0;

protected:
    ~IMediaSample() = default;
};

// Told by a clock when an advised time has come. Called on the clock's
// thread (or the thread that moved a test clock) without any clock lock
// held; it must be short and must not call Unadvise.
struct IReferenceClockSink {
    virtual void ClockTimeReached(DWORD_PTR cookie) = 0;

protected:
    ~IReferenceClockSink() = default;
};

// Monotonic time in 100-ns units. Any thread.
struct IReferenceClock : IUnknown {
    virtual HRESULT GetTime(REFERENCE_TIME* time) = 0;
    // Calls sink->ClockTimeReached(*cookie) once when the clock reaches
    // base + offset. When it already has, the sink is called before
    // AdviseTime returns: do not hold a lock the sink takes.
    virtual HRESULT AdviseTime(REFERENCE_TIME base, REFERENCE_TIME offset, IReferenceClockSink* sink,
                               DWORD_PTR* cookie) = 0;
    // After Unadvise returns the sink is not called for cookie any more, nor
    // still running for it. S_FALSE when the advice had already fired.
    virtual HRESULT Unadvise(DWORD_PTR cookie) = 0;

protected:
    ~IReferenceClock() = default;
};

struct IEnumFilters : IUnknown {
    virtual HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFilters** clone) = 0;

protected:
    ~IEnumFilters() = default;
};

struct IFilterGraph : IUnknown {
    // A null or empty name gets a made-up one; a taken name gets " 0001"
    // appended (VFW_S_DUPLICATE_NAME). The graph holds a reference.
    virtual HRESULT AddFilter(IBaseFilter* filter, const char* name) = 0;
    // Disconnects the filter's pins, stops it if needed, releases it.
    virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
    virtual HRESULT EnumFilters(IEnumFilters** filters) = 0;
    virtual HRESULT FindFilterByName(const char* name, IBaseFilter** filter) = 0;
    // Connects output to input with exactly type (or any agreed type when null).
    virtual HRESULT ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT Reconnect(IPin* pin) = 0;
    virtual HRESULT Disconnect(IPin* pin) = 0;
    // Uses the system clock (CSystemClock).
    virtual HRESULT SetDefaultSyncSource() = 0;
    // The clock every filter gets (null: none; samples are then rendered at once).
    virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;
    virtual HRESULT GetSyncSource(IReferenceClock** clock) = 0;

protected:
    ~IFilterGraph() = default;
};

// Filters post events to the graph through this (any thread).
struct IMediaEventSink : IUnknown {
    virtual HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;

protected:
    ~IMediaEventSink() = default;
};
