/*
 * Writes a text description of a graph to a file. It writes a line per filter with its name and
 * class id, then a line per connection with the media type's major type, subtype, format type and
 * format size. One enumerator walks the filters twice and is reset between the passes, so all
 * filter lines come before any connection line. Only output pins are followed, so each connection
 * is written once.
 */
#include "graph/graph_description.h"

#include <cstdio>
#include <string>

#include "com/guid.h"
#include "graph/pin_helpers.h"

namespace graph {
namespace {

std::string filter_name(IBaseFilter* filter)
{
    FILTER_INFO info{};
    // A filter that can't report its info is written as "?". The graph reference the info carries
    // is released because only the name is wanted.
    if (FAILED(filter->QueryFilterInfo(&info)))
        return "?";
    if (info.pGraph != nullptr)
        info.pGraph->Release();
    return info.achName;
}

void describe_connections(FILE* out, IBaseFilter* filter)
{
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins)))
        return;
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION dir;
        IPin* other = nullptr;
        if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_OUTPUT && SUCCEEDED(pin->ConnectedTo(&other))) {
            PIN_INFO mine{}, theirs{};
            pin->QueryPinInfo(&mine);
            other->QueryPinInfo(&theirs);
            AM_MEDIA_TYPE type{};
            pin->ConnectionMediaType(&type);
            std::fprintf(out, "connect \"%s\".\"%s\" -> \"%s\".\"%s\" major %s subtype %s format %s %u bytes\n",
                         filter_name(filter).c_str(), mine.achName,
                         theirs.pFilter != nullptr ? filter_name(theirs.pFilter).c_str() : "?", theirs.achName,
                         com::guid_to_string(type.majortype).c_str(), com::guid_to_string(type.subtype).c_str(),
                         com::guid_to_string(type.formattype).c_str(), type.cbFormat);
            // The copied connection type owns its format block, which is freed once the line is
            // printed.
            free_media_type(type);
            if (mine.pFilter != nullptr)
                mine.pFilter->Release();
            if (theirs.pFilter != nullptr)
                theirs.pFilter->Release();
            other->Release();
        }
        pin->Release();
    }
    pins->Release();
}

}  // namespace

HRESULT save_graph_description(IFilterGraph* graph, const char* path)
{
    if (graph == nullptr || path == nullptr)
        return E_POINTER;
    IEnumFilters* filters = nullptr;
    HRESULT hr = graph->EnumFilters(&filters);
    if (FAILED(hr))
        return hr;
    FILE* out = std::fopen(path, "w");
    if (out == nullptr) {
        filters->Release();
        return E_FAIL;
    }
    std::fprintf(out, "# Lumbra filter graph\n");
    IBaseFilter* f = nullptr;
    while (filters->Next(1, &f, nullptr) == S_OK) {
        CLSID clsid{};
        f->GetClassID(&clsid);
        std::fprintf(out, "filter \"%s\" %s\n", filter_name(f).c_str(), com::guid_to_string(clsid).c_str());
        f->Release();
    }
    filters->Reset();
    while (filters->Next(1, &f, nullptr) == S_OK) {
        describe_connections(out, f);
        f->Release();
    }
    filters->Release();
    // A failing close is reported as E_FAIL, since buffered lines may not have reached the file.
    return std::fclose(out) == 0 ? S_OK : E_FAIL;
}

}  // namespace graph
