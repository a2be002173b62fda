// Scratch files for tests: a fresh folder per test inside the build tree,
// and disk images whose every sector says which sector it is.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace test_support {

// A folder named after the running test, emptied on creation and removed
// when the test ends.
class ScratchDir {
public:
    ScratchDir()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::path(LUMBRA_TEST_STATE_DIR) / "scratch" /
                (std::string(info->test_suite_name()) + "." + info->name());
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // A file of the folder holding bytes; its path.
    std::string write(const std::string& name, const std::string& bytes) const
    {
        const std::string path = file(name);
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_TRUE(f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size()) << path;
        if (f)
            std::fclose(f);
        return path;
    }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// The content of sector s in a patterned image: s as a little-endian u32,
// repeated over its 512 bytes.
inline std::vector<uint8_t> pattern_sector(uint32_t s)
{
    std::vector<uint8_t> sector(512);
    for (size_t i = 0; i < sector.size(); i += 4)
        for (int b = 0; b < 4; ++b)
            sector[i + b] = static_cast<uint8_t>(s >> (8 * b));
    return sector;
}

// Writes an image of `sectors` patterned sectors plus `extra` trailing bytes.
inline std::string make_image(const std::string& path, uint32_t sectors, size_t extra = 0)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_TRUE(f) << path;
    if (!f)
        return path;
    for (uint32_t s = 0; s < sectors; ++s) {
        auto sector = pattern_sector(s);
        std::fwrite(sector.data(), 1, sector.size(), f);
    }
    std::vector<uint8_t> tail(extra, 0xEE);
    if (extra)
        std::fwrite(tail.data(), 1, tail.size(), f);
    std::fclose(f);
    return path;
}

// A sparse file of the given size: large drives cost no disk space.
inline std::string make_sparse(const std::string& path, uint64_t bytes)
{
    std::error_code ec;
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f)
            std::fclose(f);
    }
    std::filesystem::resize_file(path, bytes, ec);
    EXPECT_FALSE(ec) << ec.message();
    return path;
}

// Writes data at a byte offset of an existing file.
inline void poke(const std::string& path, uint64_t offset, const std::vector<uint8_t>& data)
{
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_TRUE(f) << path;
    ASSERT_EQ(fseeko(f, static_cast<off_t>(offset), SEEK_SET), 0);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

inline std::vector<uint8_t> le32_bytes(uint32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

}  // namespace test_support
