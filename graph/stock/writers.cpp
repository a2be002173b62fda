#include "graph/stock/writers.h"

#include "graph/control_interfaces.h"
#include "graph/stock/avi_mux.h"
#include "graph/stock/file_writer.h"
#include "graph/stock/mpeg4v3_compressor.h"
#include "graph/stock_registry.h"

namespace graph::stock {

void register_writers()
{
    register_stock_filter(CLSID_AviMux, &CAviMux::create);
    register_stock_filter(CLSID_FileWriter, &CFileWriter::create);
    register_category_member(CLSID_VideoCompressorCategory, kMpeg4V3FriendlyName, &CMpeg4V3Compressor::create);
}

}  // namespace graph::stock
