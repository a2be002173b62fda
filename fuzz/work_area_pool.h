// The work areas of the readers a fuzz target builds, one per input, kept
// for the process. A fresh MZR reader's 4 MB came from mmap and went back
// to it with every input, and the sanitizer poisons and unpoisons the
// shadow of each such area as well: faulting the pages in and that
// bookkeeping were half of an input's time. A kept area is lent out again
// filled with zeros, as calloc would hand it out, so an input runs the same
// way whichever input ran before it. Areas are kept by their exact size,
// so that a read past a reader's area still meets the sanitizer's redzone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drive/work_area.h"

namespace fuzzing {

class WorkAreaPool : public WorkAreaSource {
public:
    WorkAreaPool() = default;
    WorkAreaPool(const WorkAreaPool&) = delete;
    WorkAreaPool& operator=(const WorkAreaPool&) = delete;
    ~WorkAreaPool() override
    {
        for (const Area& a : kept_)
            std::free(a.data);
    }

    uint8_t* take(size_t bytes) override
    {
        for (size_t i = 0; i < kept_.size(); ++i) {
            if (kept_[i].bytes != bytes)
                continue;
            uint8_t* data = kept_[i].data;
            kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(i));
            std::memset(data, 0, bytes);
            return data;
        }
        return static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
    }

    void give_back(uint8_t* area, size_t bytes) override
    {
        // A reader holds one area at a time; the oldest kept one goes when
        // the sizes a reader asks for vary (a ZUZ area follows its tables).
        if (kept_.size() == kKeep) {
            std::free(kept_.front().data);
            kept_.erase(kept_.begin());
        }
        kept_.push_back(Area{area, bytes});
    }

private:
    static constexpr size_t kKeep = 4;
    struct Area {
        uint8_t* data;
        size_t bytes;
    };
    std::vector<Area> kept_;
};

}  // namespace fuzzing
