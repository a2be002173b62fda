// Pin look-ups the graph builders share (any thread that may enumerate the
// filter's pins, normally the application's).
#pragma once

#include "graph/interfaces.h"

namespace graph {

// The first pin of filter in direction that is not connected, AddRef'd in
// *pin. VFW_E_NOT_FOUND when every such pin is connected (or none exists).
HRESULT find_unconnected_pin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin);

// The filter that owns pin (AddRef'd), or null.
IBaseFilter* pin_filter(IPin* pin);

}  // namespace graph
