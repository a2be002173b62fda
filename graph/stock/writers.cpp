/*
 * Adds the AVI multiplexer and the file writer to the stock registry by class ID, and adds the
 * compressor as a named member of the video-compressor category.
 */
#include "graph/stock/writers.h"

#include "graph/control_interfaces.h"
#include "graph/stock/avi_mux.h"
#include "graph/stock/file_writer.h"
#include "graph/stock/filter_factory.h"
#include "graph/stock/mpeg4v3_compressor.h"
#include "graph/stock_registry.h"

namespace graph::stock {

void register_writers()
{
    register_stock_filter(CLSID_AviMux, &create_filter<CAviMux>);
    register_stock_filter(CLSID_FileWriter, &create_filter<CFileWriter>);
    register_category_member(CLSID_VideoCompressorCategory, kMpeg4V3FriendlyName, &create_filter<CMpeg4V3Compressor>);
}

}  // namespace graph::stock
