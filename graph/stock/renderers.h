// What the player and the command line see of the stock renderers: the video
// renderer's window and its headless statistics, and the sound renderer's
// statistics. The filters themselves are created by class identifier
// (graph::create_stock_filter with CLSID_VideoRenderer / CLSID_DSoundRender,
// after the stock library registered them) and queried for these interfaces.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "graph/control_interfaces.h"

inline constexpr CLSID CLSID_VideoRenderer = make_guid("{6F3B8A52-1C4D-4E0B-9A7E-2D5C81F40B63}");
inline constexpr CLSID CLSID_DSoundRender = make_guid("{0C9E57A4-B2D8-4F61-8E3A-7A14C6D2E915}");

inline constexpr IID IID_IVideoWindow = make_guid("{B7E0C3D1-5A92-4C8F-A6D4-13F9E2B7C058}");
inline constexpr IID IID_IRenderedPictures = make_guid("{4D2A9F6E-8C31-47B5-B0E7-9A6C5D3E2F14}");
inline constexpr IID IID_IRenderedSound = make_guid("{E81C4B7A-3F5D-4A29-9D6B-C0E2A7F35B81}");

// A converted picture: 32-bit BGRX rows, top row first, stride = width * 4.
struct RenderedPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    REFERENCE_TIME start = 0;  // the sample's stream time
};

// Whatever hosts the window (the player's video box) takes its pictures
// through this callback, on the renderer's thread; it must not block long.
using PictureHost = std::function<void(const RenderedPicture& picture)>;

// The window a video renderer draws into. Without a host the window is
// headless: it still keeps the last picture and its counts. The host is
// called only while the window is visible; put_Owner waits for a call in
// flight, so the old host is never called after it returns (and must not
// call put_Owner itself). The window starts invisible with auto-show on.
struct IVideoWindow : IUnknown {
    virtual HRESULT put_Owner(PictureHost host) = 0;  // an empty host detaches
    virtual HRESULT put_Visible(BOOL visible) = 0;
    virtual HRESULT get_Visible(BOOL* visible) = 0;
    virtual HRESULT put_AutoShow(BOOL auto_show) = 0;  // show on the first picture
    virtual HRESULT get_AutoShow(BOOL* auto_show) = 0;
    virtual HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) = 0;
    virtual HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;
    // Pictures are scaled to the window's size when it has one (width and
    // height > 0), else handed over at the stream's size.
    // Message drain: drops what the window queued for a host that is going away.
    virtual HRESULT NotifyOwnerMessage() = 0;

protected:
    ~IVideoWindow() = default;
};

// Of the current run, or of the last one once stopped: a run (Pause from
// Stopped) starts them afresh.
struct RenderedPictureStats {
    uint64_t pictures = 0;           // every picture shown, blue ones included
    uint64_t blue = 0;               // pictures that were wholly the stream-description blue
    REFERENCE_TIME first_start = 0;  // stream times of the first and last picture shown
    REFERENCE_TIME last_start = 0;
};

// The headless side of the video renderer, for the command line and tests.
struct IRenderedPictures : IUnknown {
    virtual HRESULT GetStats(RenderedPictureStats* stats) = 0;
    // The last picture at the stream's size (kept across runs); E_FAIL when
    // none was shown yet.
    virtual HRESULT CopyLastPicture(RenderedPicture* picture) = 0;
    // Returns S_OK once at least count pictures were shown since the last
    // Stop, E_ABORT after timeout_ms (a negative time-out waits without end).
    virtual HRESULT WaitForPictures(uint64_t count, LONG timeout_ms) = 0;
    // S_OK while a picture that came in waits to be shown (for its time, or,
    // paused, for Run); S_FALSE when none does.
    virtual HRESULT PictureWaiting() = 0;
    // Paused: shows the waiting picture at once rather than at Run (or the
    // next to come, when one is still on its way), so that a pause meant to
    // stand with the last pictures delivered shows them. A state change
    // cancels it. S_FALSE when not paused.
    virtual HRESULT ShowWaitingPicture() = 0;

protected:
    ~IRenderedPictures() = default;
};

struct RenderedSoundStats {
    uint64_t bytes = 0;             // bytes the device took in the current (or last) run
    uint32_t bytes_per_second = 0;  // of the connected format, 0 before a connection
    uint16_t encoding = 0;          // AudioFormat::Encoding of the connected format
};

struct IRenderedSound : IUnknown {
    virtual HRESULT GetStats(RenderedSoundStats* stats) = 0;
    // For a renderer that writes a file (create_wav_sound_renderer): ends
    // it (header sizes, flush, final name). S_OK with *error 0 when the file
    // is whole under its name, S_OK with the errno of the first failure when
    // nothing could be kept; S_FALSE when no file was begun (a renderer
    // that writes none, or a pin never connected). Only while stopped
    // (VFW_E_NOT_STOPPED otherwise); later runs write nothing more.
    virtual HRESULT FinishFile(int32_t* error) = 0;

protected:
    ~IRenderedSound() = default;
};

namespace graph::stock {

// Registers CLSID_VideoRenderer and CLSID_DSoundRender with graph/stock_registry.h.
void register_renderers();

// A sound renderer that writes a WAV file of what it renders instead of
// playing it (for the command line and tests); it paces like the null device
// when paced is true, else takes samples as fast as they come. A path that
// cannot be written is refused here: E_FAIL with the errno in *error (when
// not null). The file is written under a temporary name from the pin's
// connection on and gets its name, its header sizes written, at FinishFile
// or once the pin is disconnected or the renderer released. A write that
// fails (a full disk) neither stalls nor stops the playback: the renderer
// goes on taking samples at its pace, removes the file, and FinishFile
// reports the error.
HRESULT create_wav_sound_renderer(const char* path, bool paced, IBaseFilter** filter, int* error = nullptr);

}  // namespace graph::stock
