// Wall and process CPU time read together, for benchmarks that compare two
// ways of doing the same work in one process (a reader's worker threads
// count in the process's CPU time).
#pragma once

#include <chrono>
#include <ctime>

namespace test_support {

struct WallCpu {
    double wall = 0, cpu = 0;  // seconds

    static WallCpu now()
    {
        timespec c{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c);
        return {std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(),
                double(c.tv_sec) + double(c.tv_nsec) / 1e9};
    }
    WallCpu operator-(const WallCpu& o) const { return {wall - o.wall, cpu - o.cpu}; }
    WallCpu& operator+=(const WallCpu& o)
    {
        wall += o.wall;
        cpu += o.cpu;
        return *this;
    }
};

}  // namespace test_support
