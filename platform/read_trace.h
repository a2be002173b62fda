// The seam through which an export learns which bytes of its source were
// read to make it. The readers' read paths (the sector primitives and the
// ZUZ archive file) report every read that succeeded; whoever wants to know
// installs a trace for the length of its run.
//
// This lives in a small shared library of its own: the source filter module
// carries its own copy of the readers, and only a library both load once
// gives them one trace to report to.
//
// Reads are reported on the thread that made them (the playback thread, a
// reader's preload worker), so a trace must be thread-safe. With no trace
// installed a report costs one atomic load.
#pragma once

#include <cstdint>

namespace platform {

class ReadTrace {
public:
    virtual ~ReadTrace() = default;
    // bytes bytes at byte offset offset of the source arrived whole.
    virtual void on_read(uint64_t offset, uint64_t bytes) = 0;
};

// Installs trace (null: none) for the whole process and returns the one
// installed before. The caller keeps the trace alive until it is replaced.
ReadTrace* set_read_trace(ReadTrace* trace);

// Called by the read paths after a successful read.
void report_read(uint64_t offset, uint64_t bytes);

// While one lives, reads made on its thread are not reported: a reader that
// walks a recording for a report of its own, and makes no output, keeps its
// reads out of what an output's record lists. Nests.
class ReadTraceMute {
public:
    ReadTraceMute();
    ~ReadTraceMute();
    ReadTraceMute(const ReadTraceMute&) = delete;
    ReadTraceMute& operator=(const ReadTraceMute&) = delete;
};

}  // namespace platform
