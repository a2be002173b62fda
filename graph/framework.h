// Makes the framework's own classes creatable by class identifier
// (com::co_create_instance): the filter graph, the capture-graph builder,
// the system device enumerator and the filter mapper. The program calls it
// once at start (idempotent); modules need not.
#pragma once

namespace graph {

void register_framework_classes();

}  // namespace graph
