// An open file, block device or driver device as a reader holds it. The
// sector primitives tell the kinds apart by the reader's access mode.
#pragma once

namespace platform {

class Handle {
public:
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    virtual ~Handle() = default;
};

}  // namespace platform
