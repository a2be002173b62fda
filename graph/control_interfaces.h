// The interfaces the application uses to build and drive graphs: graph
// builder, media control, media events, basic audio, the capture-graph
// builder (AVI output), the system device enumerator and the filter mapper.
// All are called on the application's thread unless they say otherwise.
#pragma once

#include "graph/interfaces.h"
#include "platform/sync.h"

struct IFileSinkFilter;
struct IMoniker;

inline constexpr IID IID_IGraphBuilder = make_guid("{3B56A0A3-7E97-4A88-9E11-F93876AC3380}");
inline constexpr IID IID_IMediaControl = make_guid("{88651D72-8974-43FE-AF71-D4A0FE269775}");
inline constexpr IID IID_IMediaEvent = make_guid("{D5C29BB6-396B-4718-AB9C-4C49F93A88D3}");
inline constexpr IID IID_IBasicAudio = make_guid("{2FDD9ACE-84B8-47B3-9F4F-907E19311791}");
inline constexpr IID IID_ICaptureGraphBuilder2 = make_guid("{78828DC3-4477-47B5-A746-FF8E789485E2}");
inline constexpr IID IID_IFileSinkFilter = make_guid("{94D4FA8E-B79B-4361-9D3C-30FB4B0ACB85}");
inline constexpr IID IID_ICreateDevEnum = make_guid("{294A5818-3CDD-4707-9218-14D9588B606C}");
inline constexpr IID IID_IEnumMoniker = make_guid("{63263448-6D6C-49DD-A21D-16B1FB4E2D36}");
inline constexpr IID IID_IMoniker = make_guid("{1D1B7B69-3216-4365-BC92-CE12BED0DB79}");
inline constexpr IID IID_IFilterMapper2 = make_guid("{449BCC63-79A8-4D3A-87C4-E3C241C520F0}");

// Classes the framework serves in process (graph::register_framework_classes).
inline constexpr CLSID CLSID_FilterGraph = make_guid("{E436EBB3-524F-11CE-9F53-0020AF0BA770}");
inline constexpr CLSID CLSID_CaptureGraphBuilder2 = make_guid("{C987C9DE-FE8C-4AC8-AE27-CD21171208E3}");
inline constexpr CLSID CLSID_SystemDeviceEnum = make_guid("{B3A3BA28-9169-45A8-BD04-12399385DF17}");
inline constexpr CLSID CLSID_FilterMapper2 = make_guid("{487D4271-C7F4-4639-B509-B7F72421F62B}");
// Categories.
inline constexpr CLSID CLSID_VideoCompressorCategory = make_guid("{3EEAEC93-42A7-4189-8D85-E56D784D46B3}");
inline constexpr CLSID CLSID_LegacyAmFilterCategory = make_guid("{0FA8A0CF-8298-4918-9063-8DA77EC829EE}");
// The stock multiplexer and file writer SetOutputFileName asks for.
inline constexpr CLSID CLSID_AviMux = make_guid("{94609551-9AD9-481D-99B7-47C712EDBD50}");
inline constexpr CLSID CLSID_FileWriter = make_guid("{C660656C-58A1-4AF3-BE09-5DF6CA13C696}");

using OAFilterState = LONG;  // a FILTER_STATE

struct IGraphBuilder : IFilterGraph {
    // ConnectDirect with the first type both pins agree on. No filters are
    // inserted between them: the caller builds the chain.
    virtual HRESULT Connect(IPin* output, IPin* input) = 0;

protected:
    ~IGraphBuilder() = default;
};

struct IMediaControl : IUnknown {
    // Downstream filters first. From Stopped, Run pauses every filter before
    // running them; a failure is returned after the filters already changed
    // are put back to Stopped.
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    // S_OK, or VFW_S_STATE_INTERMEDIATE while a filter is still changing.
    virtual HRESULT GetState(LONG timeout_ms, OAFilterState* state) = 0;

protected:
    ~IMediaControl() = default;
};

struct IMediaEvent : IUnknown {
    // Set (manual reset) while an event waits in the queue. The event belongs
    // to the program's copy of the platform library: wait on it only from
    // code linked into the program that created the graph.
    virtual HRESULT GetEventHandle(platform::Event** handle) = 0;
    // Takes the oldest event; E_ABORT when none came within timeout_ms.
    virtual HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeout_ms) = 0;
    virtual HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
    // Waits for EC_COMPLETE, EC_ERRORABORT or EC_USERABORT (left in the
    // queue); *code receives it. E_ABORT on time-out.
    virtual HRESULT WaitForCompletion(LONG timeout_ms, LONG* code) = 0;

protected:
    ~IMediaEvent() = default;
};

// Volume in hundredths of a decibel, -10000 (silent) to 0 (full).
struct IBasicAudio : IUnknown {
    virtual HRESULT put_Volume(LONG volume) = 0;
    virtual HRESULT get_Volume(LONG* volume) = 0;

protected:
    ~IBasicAudio() = default;
};

struct IFileSinkFilter : IUnknown {
    virtual HRESULT SetFileName(const char* file_name, const AM_MEDIA_TYPE* type) = 0;
    // Copies the name (truncated to size bytes, zero-terminated).
    virtual HRESULT GetCurFile(char* file_name, ULONG size) = 0;

protected:
    ~IFileSinkFilter() = default;
};

struct ICaptureGraphBuilder2 : IUnknown {
    virtual HRESULT SetFiltergraph(IGraphBuilder* graph) = 0;
    virtual HRESULT GetFiltergraph(IGraphBuilder** graph) = 0;
    // type MEDIASUBTYPE_Avi: adds the stock AVI multiplexer ("AVI Mux") and
    // file writer ("File writer") to the graph, connects them and names the
    // file. *mux and *sink (either may be null) receive them.
    virtual HRESULT SetOutputFileName(const GUID* type, const char* file_name, IBaseFilter** mux,
                                      IFileSinkFilter** sink) = 0;

protected:
    ~ICaptureGraphBuilder2() = default;
};

struct IMoniker : IUnknown {
    // Creates the object the moniker names.
    virtual HRESULT BindToObject(REFIID iid, void** object) = 0;
    virtual HRESULT GetFriendlyName(char* name, ULONG size) = 0;

protected:
    ~IMoniker() = default;
};

struct IEnumMoniker : IUnknown {
    virtual HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMoniker** clone) = 0;

protected:
    ~IEnumMoniker() = default;
};

struct ICreateDevEnum : IUnknown {
    // S_FALSE and a null enumerator when the category is empty.
    virtual HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** monikers, DWORD flags) = 0;

protected:
    ~ICreateDevEnum() = default;
};

struct REGPINTYPES {
    const GUID* major;
    const GUID* minor;
};

struct REGFILTERPINS {
    const char* name;
    BOOL rendered;
    BOOL output;
    BOOL zero;
    BOOL many;
    const CLSID* connects_to_filter;
    const char* connects_to_pin;
    ULONG type_count;
    const REGPINTYPES* types;
};

inline constexpr DWORD MERIT_UNLIKELY = 0x200000;
inline constexpr DWORD MERIT_NORMAL = 0x600000;

struct IFilterMapper2 : IUnknown {
    virtual HRESULT RegisterFilter(REFCLSID clsid, const char* name, DWORD merit, ULONG pin_count,
                                   const REGFILTERPINS* pins) = 0;
    virtual HRESULT UnregisterFilter(REFCLSID clsid) = 0;

protected:
    ~IFilterMapper2() = default;
};
