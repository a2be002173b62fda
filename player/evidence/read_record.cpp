#include "player/evidence/read_record.h"

namespace evidence {

void ReadRecord::on_read(uint64_t offset, uint64_t bytes)
{
    if (bytes == 0 || offset > UINT64_MAX - bytes)
        return;
    uint64_t first = offset / kSectorBytes;
    uint64_t end = (offset + bytes - 1) / kSectorBytes + 1;
    std::lock_guard lock(mutex_);
    // Swallow every range that starts inside or right after [first, end),
    // and the one before when it reaches first.
    auto it = sectors_.upper_bound(first);
    if (it != sectors_.begin()) {
        auto before = std::prev(it);
        if (before->second >= first) {
            if (before->second >= end)
                return;  // read before: most reads of a reader repeat or extend one
            first = before->first;
            it = before;
        }
    }
    while (it != sectors_.end() && it->first <= end) {
        if (it->second > end)
            end = it->second;
        it = sectors_.erase(it);
    }
    sectors_.emplace(first, end);
}

std::vector<SectorRange> ReadRecord::ranges() const
{
    std::lock_guard lock(mutex_);
    std::vector<SectorRange> out;
    out.reserve(sectors_.size());
    for (const auto& [first, end] : sectors_)
        out.push_back({first, end - first});
    return out;
}

}  // namespace evidence
