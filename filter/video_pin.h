// CHVVideoPin: carries one channel's MPEG-4 units to a decoder. Its only
// media type is the recorder stream type with a video-info block naming the
// picture size, the channel (bit-rate field) and the product tag (bit-error
// rate field), so that the decoder knows what it is given.
#pragma once

#include "filter/hv_pin.h"

// {700E8189-15FC-44FD-94B0-2484A1CDEFB8}: MPEG-4 units with the 64-byte header.
inline constexpr GUID MEDIASUBTYPE_HVUnits = make_guid("{700E8189-15FC-44FD-94B0-2484A1CDEFB8}");

class CHVVideoPin : public CHV_PIN {
public:
    CHVVideoPin(HRESULT* hr, CHV_LVT* filter, lvt::Engine& engine, const char* name, int channel);

    void SetFormat(uint16_t width, uint16_t height, uint8_t res) override;

    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT OnThreadStartPlay() override;
    HRESULT OnThreadDestroy() override;

    int channel() const { return core_.channel(); }

protected:
    lvt::FillResult fill_unit(uint8_t* buffer, size_t size) override { return core_.fill(buffer, size); }
    void skip_unit() override { core_.skip(); }
    platform::Event& data_ready() override { return core_.data_ready(); }
    void log_name(char* out, size_t size) const override;

private:
    lvt::VideoPinCore& core_;
};
