// The media type the source filter's video pins offer the decoder: units of
// a width x height channel, the channel number in the bit-rate field and the
// product tag in the bit-error-rate field.
#pragma once

#include "graph/media_type.h"
#include "lumbra/decoder_picture.h"

inline CMediaType unit_media_type(int width, int height, uint32_t channel, uint32_t product_tag)
{
    CMediaType mt(MEDIATYPE_Stream);
    mt.SetSubtype(MEDIASUBTYPE_HVUnit);
    mt.SetFormatType(FORMAT_VideoInfo);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    vih->dwBitRate = channel;
    vih->dwBitErrorRate = product_tag;
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = width;
    vih->bmiHeader.biHeight = height;
    return mt;
}
