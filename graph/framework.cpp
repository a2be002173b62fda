/*
 * Maps four class identifiers to their creation functions through com::register_inproc_class. Each
 * create takes the requested interface ID and an out pointer.
 */
#include "graph/framework.h"

#include "com/create_instance.h"
#include "graph/capture_graph_builder.h"
#include "graph/device_enum.h"
#include "graph/filter_graph.h"
#include "graph/filter_mapper.h"

namespace graph {

void register_framework_classes()
{
    com::register_inproc_class(CLSID_FilterGraph, &CFilterGraph::create);
    com::register_inproc_class(CLSID_CaptureGraphBuilder2, &CCaptureGraphBuilder::create);
    com::register_inproc_class(CLSID_SystemDeviceEnum, &CSystemDeviceEnum::create);
    com::register_inproc_class(CLSID_FilterMapper2, &CFilterMapper::create);
}

}  // namespace graph
