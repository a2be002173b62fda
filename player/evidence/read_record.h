// The record of which sectors of a source were read while an output was
// made: a platform::ReadTrace that keeps the byte ranges it is told of,
// merged, and hands them out as whole 512-byte sectors.
//
// Installed for the length of one run (ReadRecording below); reads of every
// reader in the process count, so a run records one source at a time.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "platform/read_trace.h"

namespace evidence {

inline constexpr uint64_t kSectorBytes = 512;

struct SectorRange {
    uint64_t first = 0;  // first sector
    uint64_t count = 0;  // sectors
    bool operator==(const SectorRange&) const = default;
};

class ReadRecord : public platform::ReadTrace {
public:
    // Any thread.
    void on_read(uint64_t offset, uint64_t bytes) override;
    // The sectors touched, ascending; ranges that meet or overlap are one.
    std::vector<SectorRange> ranges() const;

private:
    mutable std::mutex mutex_;
    std::map<uint64_t, uint64_t> sectors_;  // guarded by mutex_: first sector -> one past the last
};

// Installs a record as the process's read trace for its lifetime.
class ReadRecording {
public:
    ReadRecording() { previous_ = platform::set_read_trace(&record_); }
    ~ReadRecording() { platform::set_read_trace(previous_); }
    ReadRecording(const ReadRecording&) = delete;
    ReadRecording& operator=(const ReadRecording&) = delete;

    const ReadRecord& record() const { return record_; }

private:
    ReadRecord record_;
    platform::ReadTrace* previous_ = nullptr;
};

}  // namespace evidence
