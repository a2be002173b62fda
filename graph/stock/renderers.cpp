#include "graph/stock/renderers.h"

#include "graph/stock/filter_factory.h"
#include "graph/stock/video_renderer.h"
#include "graph/stock_registry.h"

namespace graph::stock {

void register_renderers()
{
    register_stock_filter(CLSID_VideoRenderer, &create_filter<CVideoRenderer>);
}

}  // namespace graph::stock
