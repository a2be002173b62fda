// Where a reader's work area comes from. A reader takes calloc's memory
// unless it is built with a source: a process that builds and drops a
// reader many times a second (a fuzz target builds one per input) lends
// its readers areas it keeps, so that each reader does not map, fault in
// and unmap megabytes afresh.
#pragma once

#include <cstddef>
#include <cstdint>

class WorkAreaSource {
public:
    virtual ~WorkAreaSource() = default;
    // An area of `bytes` zeros, or nullptr when there is no memory. A reader
    // starts from such an area whatever the source, so that it behaves the
    // same with or without one.
    virtual uint8_t* take(size_t bytes) = 0;
    // Takes back an area take(bytes) handed out; the reader no longer uses it.
    virtual void give_back(uint8_t* area, size_t bytes) = 0;
};
