#include "graph/stock/video_renderer.h"

#include <chrono>
#include <cstring>

#include "graph/errors.h"

namespace graph::stock {
namespace {

// Far beyond the recorders' pictures; keeps width * height * 4 inside an int.
constexpr int kMaxSide = 8192;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

bool read_video_format(const AM_MEDIA_TYPE& mt, VideoFormat* format)
{
    if (!(mt.majortype == MEDIATYPE_Video) || !(mt.subtype == MEDIASUBTYPE_RGB32) ||
        !(mt.formattype == FORMAT_VideoInfo) || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER))
        return false;
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, mt.pbFormat, sizeof vih);
    const BITMAPINFOHEADER& bmi = vih.bmiHeader;
    if (bmi.biBitCount != 32 || (bmi.biCompression != kBiRgb && bmi.biCompression != kBiBitfields))
        return false;
    if (bmi.biWidth <= 0 || bmi.biWidth > kMaxSide || bmi.biHeight == 0 || bmi.biHeight > kMaxSide ||
        bmi.biHeight < -kMaxSide)
        return false;
    format->width = bmi.biWidth;
    format->height = bmi.biHeight < 0 ? -bmi.biHeight : bmi.biHeight;
    format->bottom_up = bmi.biHeight > 0;
    return true;
}

// The picture in a sample, top row first. The decoder doubles the height of
// interlaced pictures without a new media type, so the rows are counted from
// the sample's length rather than taken from the type.
bool copy_picture(const BYTE* data, size_t length, const VideoFormat& format, RenderedPicture* out)
{
    const size_t stride = static_cast<size_t>(format.width) * 4;
    if (stride == 0)
        return false;
    const size_t rows = std::min(length / stride, static_cast<size_t>(kMaxSide));
    if (rows == 0)
        return false;
    out->width = format.width;
    out->height = static_cast<int>(rows);
    out->pixels.resize(rows * stride);
    if (!format.bottom_up) {
        std::memcpy(out->pixels.data(), data, rows * stride);
        return true;
    }
    for (size_t y = 0; y < rows; ++y)
        std::memcpy(out->pixels.data() + y * stride, data + (rows - 1 - y) * stride, stride);
    return true;
}

// The decoder's stand-in for a channel without recordings is solid blue
// (0xFF0000FF: bytes B, G, R = FF, 00, 00); the fourth byte is not looked at.
bool is_blue(const RenderedPicture& picture)
{
    const uint8_t* p = picture.pixels.data();
    const size_t size = picture.pixels.size();
    if (size < 4)
        return false;
    for (size_t i = 0; i + 3 < size; i += 4) {
        if (p[i] != 0xFF || p[i + 1] != 0 || p[i + 2] != 0)
            return false;
    }
    return true;
}

}  // namespace

CVideoRenderer::CVideoRenderer()
    : CBaseRenderer("video renderer", CLSID_VideoRenderer, nullptr)
{
}

HRESULT CVideoRenderer::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (iid == IID_IVideoWindow)
        return com::get_interface(static_cast<IVideoWindow*>(this), object);
    if (iid == IID_IRenderedPictures)
        return com::get_interface(static_cast<IRenderedPictures*>(this), object);
    return CBaseRenderer::NonDelegatingQueryInterface(iid, object);
}

HRESULT CVideoRenderer::Stop()
{
    const HRESULT hr = CBaseRenderer::Stop();
    std::lock_guard lock(stats_mutex_);
    since_stop_ = 0;
    return hr;
}

HRESULT CVideoRenderer::Pause()
{
    if (IsStopped()) {
        // A new run: its statistics start afresh (the last picture stays for
        // a snapshot), and the window may show itself again.
        std::lock_guard lock(stats_mutex_);
        stats_ = RenderedPictureStats{};
        window_.rearm_auto_show();
    }
    return CBaseRenderer::Pause();
}

HRESULT CVideoRenderer::CheckMediaType(const CMediaType* type)
{
    VideoFormat format;
    return type && read_video_format(*type, &format) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CVideoRenderer::SetMediaType(const CMediaType* type)
{
    if (!type || !read_video_format(*type, &format_))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CVideoRenderer::DoRenderSample(IMediaSample* sample)
{
    // Shown already when it arrived in a paused graph.
    if (RenderingFirstSample())
        return S_OK;
    return show(sample);
}

void CVideoRenderer::OnReceiveFirstSample(IMediaSample* sample) { show(sample); }

HRESULT CVideoRenderer::show(IMediaSample* sample)
{
    AM_MEDIA_TYPE* changed = nullptr;
    if (sample->GetMediaType(&changed) == S_OK && changed) {
        VideoFormat format;
        if (read_video_format(*changed, &format))
            format_ = format;
        delete_media_type(changed);
    }
    BYTE* data = nullptr;
    const LONG length = sample->GetActualDataLength();
    if (FAILED(sample->GetPointer(&data)) || !data || length <= 0 ||
        !copy_picture(data, static_cast<size_t>(length), format_, &scratch_))
        return S_OK;  // nothing to show; the stream goes on
    REFERENCE_TIME start = 0, stop = 0;
    if (FAILED(sample->GetTime(&start, &stop)))
        start = 0;
    scratch_.start = start;
    const bool blue = is_blue(scratch_);

    window_.present(scratch_);
    {
        std::lock_guard lock(stats_mutex_);
        if (stats_.pictures == 0)
            stats_.first_start = start;
        stats_.last_start = start;
        ++stats_.pictures;
        if (blue)
            ++stats_.blue;
        ++since_stop_;
        // The old picture's buffer is the next scratch: no allocation per picture.
        std::swap(last_, scratch_);
        have_last_ = true;
    }
    shown_.notify_all();
    return S_OK;
}

HRESULT CVideoRenderer::put_Owner(PictureHost host)
{
    window_.set_owner(std::move(host));
    return S_OK;
}

HRESULT CVideoRenderer::put_Visible(BOOL visible)
{
    window_.set_visible(visible != 0);
    return S_OK;
}

HRESULT CVideoRenderer::get_Visible(BOOL* visible)
{
    if (!visible)
        return E_POINTER;
    *visible = window_.visible() ? 1 : 0;
    return S_OK;
}

HRESULT CVideoRenderer::put_AutoShow(BOOL auto_show)
{
    window_.set_auto_show(auto_show != 0);
    return S_OK;
}

HRESULT CVideoRenderer::get_AutoShow(BOOL* auto_show)
{
    if (!auto_show)
        return E_POINTER;
    *auto_show = window_.auto_show() ? 1 : 0;
    return S_OK;
}

HRESULT CVideoRenderer::SetWindowPosition(LONG left, LONG top, LONG width, LONG height)
{
    return window_.set_position(left, top, width, height);
}

HRESULT CVideoRenderer::GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height)
{
    if (!left || !top || !width || !height)
        return E_POINTER;
    window_.position(left, top, width, height);
    return S_OK;
}

// The window hands pictures to its host as they come and queues nothing, so
// there is nothing to drain.
HRESULT CVideoRenderer::NotifyOwnerMessage() { return S_OK; }

HRESULT CVideoRenderer::GetStats(RenderedPictureStats* stats)
{
    if (!stats)
        return E_POINTER;
    std::lock_guard lock(stats_mutex_);
    *stats = stats_;
    return S_OK;
}

HRESULT CVideoRenderer::CopyLastPicture(RenderedPicture* picture)
{
    if (!picture)
        return E_POINTER;
    std::lock_guard lock(stats_mutex_);
    if (!have_last_)
        return E_FAIL;
    *picture = last_;
    return S_OK;
}

HRESULT CVideoRenderer::WaitForPictures(uint64_t count, LONG timeout_ms)
{
    std::unique_lock lock(stats_mutex_);
    auto enough = [&] { return since_stop_ >= count; };
    if (timeout_ms < 0) {
        shown_.wait(lock, enough);
        return S_OK;
    }
    return shown_.wait_for(lock, std::chrono::milliseconds(timeout_ms), enough) ? S_OK : E_ABORT;
}

}  // namespace graph::stock
