#include "graph/stock/renderers.h"

#include <new>
#include <string>

#include "graph/stock/filter_factory.h"
#include "graph/stock/sound_renderer.h"
#include "graph/stock/video_renderer.h"
#include "graph/stock_registry.h"

namespace graph::stock {

void register_renderers()
{
    register_stock_filter(CLSID_VideoRenderer, &create_filter<CVideoRenderer>);
    register_stock_filter(CLSID_DSoundRender, &create_filter<CSoundRenderer>);
}

HRESULT create_wav_sound_renderer(const char* path, bool paced, IBaseFilter** filter)
{
    if (!filter || !path)
        return E_POINTER;
    *filter = nullptr;
    auto open = [file = std::string(path), paced](const AudioFormat& format) {
        return open_wav_sound_device(format, file, paced);
    };
    auto* made = new (std::nothrow) CSoundRenderer(open);
    if (!made)
        return E_OUTOFMEMORY;
    *filter = static_cast<IBaseFilter*>(made);
    (*filter)->AddRef();
    return S_OK;
}

}  // namespace graph::stock
