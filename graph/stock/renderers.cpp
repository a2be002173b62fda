#include "graph/stock/renderers.h"

#include <new>
#include <string>

#include "graph/stock/filter_factory.h"
#include "graph/stock/sound_renderer.h"
#include "graph/stock/video_renderer.h"
#include "graph/stock_registry.h"
#include "platform/output_file.h"

namespace graph::stock {

void register_renderers()
{
    register_stock_filter(CLSID_VideoRenderer, &create_filter<CVideoRenderer>);
    register_stock_filter(CLSID_DSoundRender, &create_filter<CSoundRenderer>);
}

HRESULT create_wav_sound_renderer(const char* path, bool paced, IBaseFilter** filter, int* error)
{
    if (error)
        *error = 0;
    if (!filter || !path)
        return E_POINTER;
    *filter = nullptr;
    // The file is made only at the connection, when its format is known; a
    // target that cannot be written is refused now, with its reason, instead
    // of as a connection that fails for no reason given.
    if (const int e = platform::probe_output(path)) {
        if (error)
            *error = e;
        return E_FAIL;
    }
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
