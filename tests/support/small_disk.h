// A small file system of its own for the tests of full disks: a tmpfs of a
// few hundred KiB mounted on a folder (only root may mount; a test skips
// when the mount is refused), filled to leave as many bytes free as a test
// wants, and unmounted when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace test_support {

class SmallDisk {
public:
    SmallDisk(const std::string& folder, uint32_t kib)
        : folder_(folder)
    {
        std::error_code ec;
        std::filesystem::create_directories(folder_, ec);
        const std::string options = "size=" + std::to_string(kib) + "k";
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    std::string file(const std::string& name) const { return folder_ + "/" + name; }

    // Fills the disk with a file "filler" until about `left` bytes are free.
    void leave_free(uint64_t left) const
    {
        const std::string path = file("filler");
        std::remove(path.c_str());
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f) << path;
        const uint64_t have = free_bytes();
        const std::vector<char> block(4096, 'f');
        for (uint64_t put = 0; have > left && put < have - left; put += block.size())
            if (std::fwrite(block.data(), 1, block.size(), f) != block.size())
                break;
        std::fclose(f);
    }

    uint64_t free_bytes() const
    {
        struct statvfs st {};
        return ::statvfs(folder_.c_str(), &st) == 0 ? uint64_t(st.f_bavail) * st.f_frsize : 0;
    }

    // The names in the folder, the filler left out.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder_, ec))
            if (e.path().filename() != "filler")
                out.push_back(e.path().filename().string());
        return out;
    }

private:
    std::string folder_;
    bool mounted_ = false;
};

// Skips the test when the small disk could not be mounted (not root).
#define LUMBRA_NEED_SMALL_DISK(disk)                                                                                   \
    if (!(disk).mounted())                                                                                             \
    GTEST_SKIP() << "no tmpfs could be mounted (needs root)"

}  // namespace test_support
