/*
 * Builds the graph side of AVI file output. It holds one graph, either handed in once or created
 * on first request. SetOutputFileName adds a stock multiplexer and file writer to that graph,
 * names the file and connects the multiplexer's output to the writer's input. Each step runs only
 * if the previous one succeeded, and a failure removes the new filters again.
 */
#include "graph/capture_graph_builder.h"

#include <new>

#include "graph/errors.h"
#include "graph/filter_graph.h"
#include "graph/pin_helpers.h"
#include "graph/stock_registry.h"

namespace graph {

CCaptureGraphBuilder::CCaptureGraphBuilder()
    : CUnknown("capture graph builder")
{
}

CCaptureGraphBuilder::~CCaptureGraphBuilder()
{
    if (graph_ != nullptr)
        graph_->Release();
}

HRESULT CCaptureGraphBuilder::create(REFIID iid, void** object)
{
    // No object is built when object is null; hand_out_new then receives a null pointer.
    return com::hand_out_new(object ? new (std::nothrow) CCaptureGraphBuilder : nullptr, iid, object);
}

HRESULT CCaptureGraphBuilder::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (iid == IID_ICaptureGraphBuilder2 || iid == IID_IUnknown) {
        return com::get_interface(static_cast<ICaptureGraphBuilder2*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CCaptureGraphBuilder::SetFiltergraph(IGraphBuilder* graph)
{
    if (graph == nullptr)
        return E_POINTER;
    // The graph can be set only once; a second call leaves the first graph in place and returns
    // E_UNEXPECTED.
    if (graph_ != nullptr)
        return E_UNEXPECTED;
    graph_ = graph;
    graph_->AddRef();
    return S_OK;
}

HRESULT CCaptureGraphBuilder::GetFiltergraph(IGraphBuilder** graph)
{
    if (graph == nullptr)
        return E_POINTER;
    if (graph_ == nullptr) {
        // Made on demand, as the application may leave it to us.
        const HRESULT hr = CFilterGraph::create(IID_IGraphBuilder, reinterpret_cast<void**>(&graph_));
        if (FAILED(hr))
            return hr;
    }
    *graph = graph_;
    graph_->AddRef();
    return S_OK;
}

HRESULT CCaptureGraphBuilder::SetOutputFileName(const GUID* type, const char* file_name, IBaseFilter** mux,
                                                IFileSinkFilter** sink)
{
    if (type == nullptr || file_name == nullptr)
        return E_POINTER;
    // The outputs are cleared first, so they are null on any failure, including a wrong type.
    if (mux != nullptr)
        *mux = nullptr;
    if (sink != nullptr)
        *sink = nullptr;
    if (!(*type == MEDIASUBTYPE_Avi))
        return E_INVALIDARG;
    IGraphBuilder* graph = nullptr;
    HRESULT hr = GetFiltergraph(&graph);
    if (FAILED(hr))
        return hr;

    IBaseFilter* muxer = nullptr;
    IBaseFilter* writer = nullptr;
    IFileSinkFilter* file = nullptr;
    IPin* out = nullptr;
    IPin* in = nullptr;
    hr = create_stock_filter(CLSID_AviMux, &muxer);
    if (SUCCEEDED(hr))
        hr = create_stock_filter(CLSID_FileWriter, &writer);
    if (SUCCEEDED(hr))
        hr = writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(hr))
        hr = file->SetFileName(file_name, nullptr);
    if (SUCCEEDED(hr))
        hr = graph->AddFilter(muxer, "AVI Mux");
    if (SUCCEEDED(hr))
        hr = graph->AddFilter(writer, "File writer");
    if (SUCCEEDED(hr))
        hr = find_unconnected_pin(muxer, PINDIR_OUTPUT, &out);
    if (SUCCEEDED(hr))
        hr = find_unconnected_pin(writer, PINDIR_INPUT, &in);
    if (SUCCEEDED(hr))
        hr = graph->ConnectDirect(out, in, nullptr);
    // Whichever filters were created are removed. RemoveFilter's own result is ignored, so the
    // first error is the one returned.
    if (FAILED(hr) && muxer != nullptr)
        graph->RemoveFilter(muxer);
    if (FAILED(hr) && writer != nullptr)
        graph->RemoveFilter(writer);
    // The outputs need references of their own because every local reference, the graph's
    // included, is released below.
    if (SUCCEEDED(hr) && mux != nullptr) {
        *mux = muxer;
        muxer->AddRef();
    }
    if (SUCCEEDED(hr) && sink != nullptr) {
        *sink = file;
        file->AddRef();
    }
    for (IUnknown* u : {static_cast<IUnknown*>(out), static_cast<IUnknown*>(in), static_cast<IUnknown*>(file),
                        static_cast<IUnknown*>(writer), static_cast<IUnknown*>(muxer), static_cast<IUnknown*>(graph)}) {
        if (u != nullptr)
            u->Release();
    }
    // Success codes other than S_OK are reported as S_OK.
    return FAILED(hr) ? hr : S_OK;
}

}  // namespace graph
