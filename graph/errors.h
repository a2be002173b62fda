// Result codes of the filter graph and the event codes filters post to it.
#pragma once

#include "lumbra/com.h"

inline constexpr HRESULT VFW_S_NO_MORE_ITEMS = 0x00040103;
inline constexpr HRESULT VFW_S_DUPLICATE_NAME = 0x0004022D;
inline constexpr HRESULT VFW_S_STATE_INTERMEDIATE = 0x00040237;
inline constexpr HRESULT VFW_S_NO_STOP_TIME = 0x00040270;

inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = make_hresult(0x80040200u);
inline constexpr HRESULT VFW_E_NEED_OWNER = make_hresult(0x80040202u);
inline constexpr HRESULT VFW_E_ENUM_OUT_OF_SYNC = make_hresult(0x80040203u);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = make_hresult(0x80040204u);
inline constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = make_hresult(0x80040207u);
inline constexpr HRESULT VFW_E_INVALID_DIRECTION = make_hresult(0x80040208u);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = make_hresult(0x80040209u);
inline constexpr HRESULT VFW_E_NO_ALLOCATOR = make_hresult(0x8004020Au);
inline constexpr HRESULT VFW_E_NOT_COMMITTED = make_hresult(0x80040211u);
inline constexpr HRESULT VFW_E_SIZENOTSET = make_hresult(0x80040212u);
inline constexpr HRESULT VFW_E_NOT_FOUND = make_hresult(0x80040216u);
inline constexpr HRESULT VFW_E_CANNOT_CONNECT = make_hresult(0x80040217u);
inline constexpr HRESULT VFW_E_NOT_STOPPED = make_hresult(0x80040224u);
inline constexpr HRESULT VFW_E_WRONG_STATE = make_hresult(0x80040227u);
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = make_hresult(0x8004022Au);
inline constexpr HRESULT VFW_E_DUPLICATE_NAME = make_hresult(0x8004022Bu);
inline constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = make_hresult(0x80040249u);
inline constexpr HRESULT VFW_E_NOT_IN_GRAPH = make_hresult(0x8004025Fu);

// Events (IMediaEventSink::Notify / IMediaEvent::GetEvent).
inline constexpr LONG EC_COMPLETE = 0x01;  // p1 = S_OK; posted once by the graph when every renderer is done
inline constexpr LONG EC_USERABORT = 0x02;
inline constexpr LONG EC_ERRORABORT = 0x03;  // p1 = the failure code; playback cannot go on
inline constexpr LONG EC_STREAM_ERROR_STOPPED = 0x06;
