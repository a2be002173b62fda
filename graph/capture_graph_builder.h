// The capture-graph builder, as far as AVI output goes: SetOutputFileName
// puts the stock multiplexer and file writer (stock_registry.h) into the
// graph and connects them. Application thread only.
#pragma once

#include "com/unknown.h"
#include "graph/control_interfaces.h"

namespace graph {

class CCaptureGraphBuilder : public ICaptureGraphBuilder2, public com::CUnknown {
public:
    CCaptureGraphBuilder();
    ~CCaptureGraphBuilder() override;

    static HRESULT create(REFIID iid, void** object);

    LUMBRA_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT SetFiltergraph(IGraphBuilder* graph) override;
    HRESULT GetFiltergraph(IGraphBuilder** graph) override;
    // E_INVALIDARG for an output type other than MEDIASUBTYPE_Avi;
    // REGDB_E_CLASSNOTREG when the stock parts are not registered.
    HRESULT SetOutputFileName(const GUID* type, const char* file_name, IBaseFilter** mux,
                              IFileSinkFilter** sink) override;

private:
    IGraphBuilder* graph_ = nullptr;  // AddRef'd
};

}  // namespace graph
