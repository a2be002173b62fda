// Open files and threads of the running process, for tests that check a
// component leaves none behind.
#pragma once

#include <cstddef>
#include <filesystem>

namespace test_support {

inline size_t folder_entries(const char* folder)
{
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++n;
    }
    return n;
}

inline size_t open_file_count() { return folder_entries("/proc/self/fd"); }
inline size_t thread_count() { return folder_entries("/proc/self/task"); }

}  // namespace test_support
