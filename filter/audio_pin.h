// CHVAudioPin: the filter's single audio pin. It takes one audio unit of
// the selected channel when signalled (AudioDelv in playback, the archive
// loop), decodes it to what it announced and delivers it to the sound
// renderer or the archive graph.
#pragma once

#include <atomic>

#include "filter/hv_pin.h"

class CHVAudioPin : public CHV_PIN {
public:
    CHVAudioPin(HRESULT* hr, CHV_LVT* filter, lvt::Engine& engine, const char* name);

    void SetAudioType(uint8_t code) override;
    void SetAudioChannel(uint8_t channel) override;

    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT OnThreadStartPlay() override;
    HRESULT OnThreadDestroy() override;

protected:
    lvt::FillResult fill_unit(uint8_t* buffer, size_t size) override;
    void skip_unit() override { core_.skip(); }
    platform::Event& data_ready() override { return core_.data_ready(); }
    void log_name(char* out, size_t size) const override;
    bool on_delivery_failed(HRESULT hr) override;

private:
    lvt::AudioPinCore& core_;
    // After a refused delivery the pin still takes its units, so that the
    // filter's hand-over goes on, but sends nothing until the next start of
    // play. Streaming thread only.
    bool muted_ = false;
};
