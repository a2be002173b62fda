#include "player/core/picture_watch.h"

#include "player/core/snapshot.h"

namespace player {

bool PictureWatch::attach(const PlaybackGraph& graph, int channel)
{
    detach();
    IVideoWindow* window = graph.window(channel);
    IBaseFilter* decoder = graph.decoder(channel);
    if (!window || !decoder)
        return false;
    if (FAILED(decoder->QueryInterface(IID_IDecoderPicture, reinterpret_cast<void**>(&picture_))))
        return false;
    // A decoder that cannot tell its picture's time leaves first/last unknown
    // and captures nothing by time.
    if (FAILED(decoder->QueryInterface(IID_IDecoderPictureTime, reinterpret_cast<void**>(&time_))))
        time_ = nullptr;
    window_ = window;
    window_->put_Owner([this](const RenderedPicture&) { on_picture(); });
    return true;
}

void PictureWatch::detach()
{
    if (window_)
        window_->put_Owner(PictureHost{});
    window_ = nullptr;
    if (picture_)
        picture_->Release();
    picture_ = nullptr;
    if (time_)
        time_->Release();
    time_ = nullptr;
}

void PictureWatch::notify(platform::Event* event)
{
    std::lock_guard lock(mutex_);
    notify_ = event;
}

void PictureWatch::capture_from(uint32_t time, platform::Event* done)
{
    std::lock_guard lock(mutex_);
    capture_time_ = time;
    capture_done_ = done;
    captured_ = false;
    captured_bmp_.clear();
}

bool PictureWatch::captured(std::vector<uint8_t>* bmp, uint32_t* seconds) const
{
    std::lock_guard lock(mutex_);
    if (!captured_)
        return false;
    if (bmp)
        *bmp = captured_bmp_;
    if (seconds)
        *seconds = captured_seconds_;
    return true;
}

// The renderer shows the picture the decoder handed it last: the decoder
// waits in its delivery while the renderer calls its host, so the decoder's
// current picture is the one being shown.
void PictureWatch::on_picture()
{
    uint32_t seconds = 0;
    const bool recorded = time_ && time_->GetPictureTime(&seconds) == S_OK;
    if (recorded) {
        if (recorded_.load() == 0)
            first_.store(seconds);
        last_.store(seconds);
        recorded_.fetch_add(1);
    }
    std::lock_guard lock(mutex_);
    if (recorded && capture_done_ && !captured_ && seconds >= capture_time_) {
        if (SUCCEEDED(copy_decoder_picture(picture_, &captured_bmp_, &captured_seconds_))) {
            captured_ = true;
            capture_done_->set();
        }
    }
    if (notify_)
        notify_->set();
}

bool PictureWatch::first(uint32_t* seconds) const
{
    if (recorded_.load() == 0)
        return false;
    *seconds = first_.load();
    return true;
}

bool PictureWatch::last(uint32_t* seconds) const
{
    if (recorded_.load() == 0)
        return false;
    *seconds = last_.load();
    return true;
}

}  // namespace player
