// Hashes through libcrypto against the system's own sha256sum, md5sum and
// sha1sum of the same files.
#include "player/evidence/file_hash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "support/scratch.h"

namespace {

using evidence::Algorithm;

// The first word of a checksum tool's line, "" when the tool is missing.
std::string tool_hash(const std::string& tool, const std::string& path)
{
    FILE* p = ::popen((tool + " '" + path + "' 2>/dev/null").c_str(), "r");
    if (!p)
        return "";
    char buf[256] = "";
    const bool got = std::fgets(buf, sizeof buf, p) != nullptr;
    ::pclose(p);
    std::string line = got ? buf : "";
    return line.substr(0, line.find(' '));
}

std::string random_bytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen());
    return s;
}

}  // namespace

TEST(FileHash, MatchesTheSystemTools)
{
    test_support::ScratchDir dir;
    // Sizes around the 4 MiB block the reader hands to the digests: none,
    // less than one, exactly one, and several with a ragged end.
    const struct {
        const char* name;
        size_t size;
    } rows[] = {{"empty", 0}, {"small", 1000}, {"one_block", 4u << 20}, {"ragged", (9u << 20) + 123}};
    for (const auto& row : rows) {
        const std::string path = dir.write(row.name, random_bytes(row.size, unsigned(row.size)));
        const evidence::HashResult r =
            evidence::hash_file(path, {Algorithm::kSha256, Algorithm::kMd5, Algorithm::kSha1});
        ASSERT_EQ(r.error, 0) << row.name;
        EXPECT_EQ(r.bytes, row.size) << row.name;
        ASSERT_EQ(r.hex.size(), 3u);
        EXPECT_EQ(r.hex[0], tool_hash("sha256sum", path)) << row.name;
        EXPECT_EQ(r.hex[1], tool_hash("md5sum", path)) << row.name;
        EXPECT_EQ(r.hex[2], tool_hash("sha1sum", path)) << row.name;
    }
}

TEST(FileHash, ProgressReachesTheSizeAndFailuresSayWhy)
{
    test_support::ScratchDir dir;
    const std::string path = dir.write("data", random_bytes((5u << 20) + 7, 3));
    uint64_t last = 0, total = 0;
    const evidence::HashResult r = evidence::hash_file(path, {Algorithm::kSha1}, [&](uint64_t done, uint64_t all) {
        EXPECT_GT(done, last);
        last = done;
        total = all;
    });
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(last, (5u << 20) + 7u);
    EXPECT_EQ(total, last);

    EXPECT_EQ(evidence::hash_file(dir.file("missing"), {Algorithm::kSha256}).error, ENOENT);
    EXPECT_EQ(evidence::sha256_of_file(dir.file("missing")), "");
    EXPECT_EQ(evidence::hash_file(dir.str(), {Algorithm::kSha256}).error, EISDIR);
}
