// The stock parts of archive graphs: the AVI multiplexer, the file writer and
// the MPEG-4 V3 compressor.
#pragma once

namespace graph::stock {

// Registers CLSID_AviMux and CLSID_FileWriter (which the capture-graph
// builder's SetOutputFileName creates) and the compressor under
// "Microsoft MPEG-4 Video Codec V3" in CLSID_VideoCompressorCategory, with
// graph/stock_registry.h. Call once at the program's start; again is harmless.
void register_writers();

}  // namespace graph::stock
