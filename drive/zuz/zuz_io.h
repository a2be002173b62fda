// Where the ZUZ reader's bytes come from: a drive read in whole sectors, an
// archive file read at byte offsets, or (tests and the fuzz target) a buffer.
// Reads name their own offsets, so worker threads may read at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zuz {

class Io {
public:
    virtual ~Io() = default;
    // Reads len bytes at byte offset off into buf. Returns how many arrived:
    // fewer at the end of a file, 0 when the read failed. Drive sources need
    // off and len in whole sectors.
    virtual size_t read(uint64_t off, uint8_t* buf, size_t len) = 0;
    // Bytes the source holds.
    virtual uint64_t size() const = 0;
};

// A buffer as a source (the bytes are copied).
class MemoryIo : public Io {
public:
    explicit MemoryIo(std::vector<uint8_t> bytes)
        : bytes_(std::move(bytes))
    {
    }
    size_t read(uint64_t off, uint8_t* buf, size_t len) override;
    uint64_t size() const override { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace zuz
