// The 32-bit picture type the decoder offers the video filters after it,
// with biHeight as given: its sign tells the row order.
#pragma once

#include "graph/media_type.h"

inline CMediaType rgb32_media_type(int width, int height)
{
    CMediaType mt(MEDIATYPE_Video);
    mt.SetSubtype(MEDIASUBTYPE_RGB32);
    mt.SetFormatType(FORMAT_VideoInfo);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = width;
    vih->bmiHeader.biHeight = height;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = 32;
    return mt;
}
