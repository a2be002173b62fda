// The seam through which the stock parts (graph/stock: AVI multiplexer, file
// writer, the video compressors) reach the framework without the framework
// depending on them: the stock library registers a creation function per
// class, and per category member, at the program's start; the
// capture-graph builder and the device enumerator look them up here.
// Thread-safe; registration normally happens once, before any graph exists.
#pragma once

#include <string>
#include <vector>

#include "graph/interfaces.h"

namespace graph {

// Creates a filter with one reference.
using FilterFactory = HRESULT (*)(IBaseFilter** filter);

// Adds or replaces the factory of clsid (e.g. CLSID_AviMux, CLSID_FileWriter).
void register_stock_filter(REFCLSID clsid, FilterFactory create);
// REGDB_E_CLASSNOTREG when nothing registered clsid.
HRESULT create_stock_filter(REFCLSID clsid, IBaseFilter** filter);

struct CategoryMember {
    std::string friendly_name;
    FilterFactory create;
};

// Adds a member to a device category (e.g. "Microsoft MPEG-4 Video Codec V3"
// under CLSID_VideoCompressorCategory); a member of the same name is replaced.
void register_category_member(REFCLSID category, const std::string& friendly_name, FilterFactory create);
std::vector<CategoryMember> category_members(REFCLSID category);

}  // namespace graph
