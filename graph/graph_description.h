// A readable description of a graph, for diagnostics: the player saves one
// as "BuildVideoWindow.grf" after building its playback graph. One line per
// filter, then one per connected output pin with its media type:
//
//   filter "Video Renderer Filter" {clsid}
//   connect "source"."Video00" -> "RE VAVU4 Dozirer"."In" major {...} subtype {...} format {...} 88 bytes
//
// Application thread (it enumerates the graph).
#pragma once

#include "graph/interfaces.h"

namespace graph {

HRESULT save_graph_description(IFilterGraph* graph, const char* path);

}  // namespace graph
