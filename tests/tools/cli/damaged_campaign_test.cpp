// Damaged inputs through every lumbra-cli command but format, as the program
// itself: small recordings of both families made by dvrgen, then cut short,
// bit-flipped in their headers and indexes, zeroed in places, replaced by
// noise, emptied, made a folder or left missing. Whatever a command makes of
// them, it is not killed by a signal, its exit status matches what it
// leaves (0: every output there and whole; otherwise nothing under an
// output's name unless the command lists it as incomplete), and a refusal
// names the path and says in words what is wrong.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

const std::string kBuild = LUMBRA_TEST_BUILD_DIR;
const std::string kCli = kBuild + "/tools/cli/lumbra-cli";
const std::string kDvrgen = kBuild + "/tools/dvrgen/dvrgen";
constexpr uint32_t kZuzStart = 1797069600;
constexpr uint32_t kMzrStart = 1773475200;

struct CliRun {
    int status = -1;  // as waitpid gives it
    std::string out, err;
};

std::string slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

CliRun run(const std::string& args, const std::string& scratch)
{
    const std::string out = scratch + "/stdout", err = scratch + "/stderr";
    CliRun r;
    r.status = std::system(("QT_QPA_PLATFORM=offscreen " + kCli + " " + args + " >" + out + " 2>" + err).c_str());
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

void xor_byte(const std::string& path, uint64_t at, uint8_t mask)
{
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekg(std::streamoff(at));
    const char c = char(f.get() ^ mask);
    f.seekp(std::streamoff(at));
    f.put(c);
}

void zero(const std::string& path, uint64_t at, uint64_t bytes)
{
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(std::streamoff(at));
    const std::string zeros(bytes, '\0');
    f.write(zeros.data(), std::streamsize(bytes));
}

void noise(const std::string& path, size_t bytes)
{
    std::ofstream f(path, std::ios::binary);
    uint32_t x = 0x9E3779B9u;
    for (size_t i = 0; i < bytes; ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        f.put(char(x));
    }
}

void cut(const std::string& path, uint64_t size) { fs::resize_file(path, size); }

// ZUZ drive: the header in sector 1; an archive keeps it in its last 512
// bytes. Offsets of the header words as the recorder lays them out.
constexpr uint64_t kZuzHeader = 512;
uint64_t zuz_v_start(const std::string& dd) { return test_support::file_le(dd, kZuzHeader + 156, 8); }
uint64_t zuz_mini_start(const std::string& dd) { return test_support::file_le(dd, kZuzHeader + 116, 8); }
uint64_t avr_header(const std::string& avr) { return fs::file_size(avr) - 512; }

struct Variant {
    std::string name;  // file name in the scratch folder; its extension picks the family
    std::string from;  // the clean source it starts from ("" for none)
    std::function<void(const std::string& path)> damage;
};

std::vector<Variant> variants()
{
    return {
        // ZUZ drive images.
        {"zuz-short.dd", "zuz.dd", [](const std::string& p) { cut(p, fs::file_size(p) - 1); }},
        {"zuz-cut-video.dd", "zuz.dd", [](const std::string& p) { cut(p, zuz_v_start(p) + 65536); }},
        {"zuz-half.dd", "zuz.dd", [](const std::string& p) { cut(p, fs::file_size(p) / 2); }},
        {"zuz-cut-table.dd", "zuz.dd", [](const std::string& p) { cut(p, zuz_mini_start(p) + 8); }},
        {"zuz-magic.dd", "zuz.dd", [](const std::string& p) { xor_byte(p, kZuzHeader + 1, 0x10); }},
        {"zuz-blocksize.dd", "zuz.dd", [](const std::string& p) { xor_byte(p, kZuzHeader + 141, 0x04); }},
        {"zuz-tablesize.dd", "zuz.dd", [](const std::string& p) { xor_byte(p, kZuzHeader + 138, 0x40); }},
        {"zuz-vstart.dd", "zuz.dd", [](const std::string& p) { xor_byte(p, kZuzHeader + 158, 0x01); }},
        {"zuz-product.dd", "zuz.dd", [](const std::string& p) { xor_byte(p, kZuzHeader + 12, 0x40); }},
        {"zuz-camera.dd", "zuz.dd", [](const std::string& p) { xor_byte(p, zuz_mini_start(p) + 16 + 1, 0x80); }},
        {"zuz-entry-time.dd", "zuz.dd", [](const std::string& p) { xor_byte(p, zuz_mini_start(p) + 7, 0x40); }},
        {"zuz-zero-video.dd", "zuz.dd", [](const std::string& p) { zero(p, zuz_v_start(p), 65536); }},
        {"zuz-zero-table.dd", "zuz.dd", [](const std::string& p) { zero(p, zuz_mini_start(p), 4096); }},
        // ZUZ archives.
        {"zuz-short.avr", "zuz.avr", [](const std::string& p) { cut(p, fs::file_size(p) - 1); }},
        {"zuz-half.avr", "zuz.avr", [](const std::string& p) { cut(p, fs::file_size(p) / 2); }},
        {"zuz-blocks.avr", "zuz.avr", [](const std::string& p) { xor_byte(p, avr_header(p) + 113, 0x20); }},
        {"zuz-ministart.avr", "zuz.avr", [](const std::string& p) { xor_byte(p, avr_header(p) + 118, 0x08); }},
        {"zuz-size.avr", "zuz.avr", [](const std::string& p) { zero(p, 14, 2); }},
        {"zuz-zero-first.avr", "zuz.avr", [](const std::string& p) { zero(p, 0, 4096); }},
        // MZR drive images and ".mzr" images.
        {"mzr-short.dd", "mzr.dd", [](const std::string& p) { cut(p, fs::file_size(p) - 1); }},
        {"mzr-half.dd", "mzr.dd", [](const std::string& p) { cut(p, fs::file_size(p) / 2); }},
        {"mzr-index.dd", "mzr.dd", [](const std::string& p) { xor_byte(p, 2008 * 512 + 1, 0x20); }},
        {"mzr-zero-block.dd", "mzr.dd", [](const std::string& p) { zero(p, 0, 1 << 20); }},
        {"mzr-short.mzr", "mzr.mzr", [](const std::string& p) { cut(p, fs::file_size(p) - 1); }},
        {"mzr-half.mzr", "mzr.mzr", [](const std::string& p) { cut(p, fs::file_size(p) / 2); }},
        {"mzr-header.mzr", "mzr.mzr", [](const std::string& p) { xor_byte(p, 4 * 4 + 1, 0x10); }},
        {"mzr-segment.mzr", "mzr.mzr", [](const std::string& p) { xor_byte(p, 11 * 512 + 2, 0x08); }},
        {"mzr-zero.mzr", "mzr.mzr", [](const std::string& p) { zero(p, 11 * 512, 64 * 1024); }},
        // Neither family.
        {"noise.dd", "", [](const std::string& p) { noise(p, 300000); }},
        {"noise.avr", "", [](const std::string& p) { noise(p, 70000); }},
        {"noise.mzr", "", [](const std::string& p) { noise(p, 70000); }},
        {"empty.avr", "", [](const std::string& p) { std::ofstream{p}; }},
        {"folder.dd", "", [](const std::string& p) { fs::create_directory(p); }},
        {"missing.mzr", "", nullptr},
    };
}

struct Command {
    std::string args;
    std::vector<std::string> outputs;  // files it is to write
};

std::vector<Command> commands(const std::string& in, const std::string& out)
{
    const bool zuz = in.find("zuz") != std::string::npos || in.ends_with(".avr");
    const uint32_t start = zuz ? kZuzStart : kMzrStart;
    const std::string from = std::to_string(start + 3), to = std::to_string(start + 7);
    const std::string copy = out + (zuz ? "/copy.avr" : "/copy.mzr");
    return {
        {"info " + in, {}},
        {"frames " + in + " --count 40", {}},
        {"segments " + in, {}},
        {"events " + in, {}},
        {"search " + in + " --from " + from + " --to " + to, {}},
        {"logdump " + in + " " + out + "/log.txt", {out + "/log.txt"}},
        {"archive " + in + " --from " + from + " --to " + to + " " + copy, {copy}},
        {"play " + in + " --seconds 1", {}},
        {"snapshot " + in + " --channel 0 --at " + from + " " + out + "/shot.jpg", {out + "/shot.jpg"}},
        {"export " + in + " --channel 0 --from " + from + " --to " + to + " " + out + "/clip.avi", {out + "/clip.avi"}},
        {"export " + in + " --channel all --from " + from + " --to " + to + " " + out + "/clip.mkv",
         {out + "/clip.mkv"}},
        {"hash " + in + " --algo sha256", {}},
        {"clock " + in, {}},
    };
}

// A line of err that names the path and, once the path and any status codes
// are taken out, still says something in words.
bool names_path_and_reason(const std::string& err, const std::string& path)
{
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(path);
        if (at == std::string::npos)
            continue;
        std::string rest = line.substr(0, at) + line.substr(at + path.size());
        rest = std::regex_replace(rest, std::regex("\\(?status 0x[0-9a-f]+\\)?|lumbra-cli:|0x[0-9a-f]+"), "");
        if (std::regex_search(rest, std::regex("[A-Za-z]{3,}[^A-Za-z]+[A-Za-z]{3,}")))
            return true;
    }
    return false;
}

}  // namespace

TEST(DamagedCampaign, EveryCommandOnEveryDamagedSourceEndsSoundly)
{
    ASSERT_TRUE(fs::exists(kCli) && fs::exists(kDvrgen));
    test_support::ScratchDir dir;
    const std::string clean = dir.file("clean"), in = dir.file("in"), out = dir.file("out");
    fs::create_directories(clean);
    fs::create_directories(in);
    const std::string zuz = " --seconds 20 --channels 2 --fps 5 --gop 5 --reuse --block-kb 64 --disk-mb 16 ";
    const std::string mzr = " --size-gib 1 --seconds 15 --channels 2 --fps 5 --gop 5 ";
    const std::string quiet = " >/dev/null 2>&1";
    ASSERT_EQ(std::system((kDvrgen + " zuz" + zuz + clean + "/zuz.dd" + quiet).c_str()), 0);
    ASSERT_EQ(std::system((kDvrgen + " zuz" + zuz + "--avr " + clean + "/zuz.avr" + quiet).c_str()), 0);
    ASSERT_EQ(std::system((kDvrgen + " mzr" + mzr + clean + "/mzr.dd" + quiet).c_str()), 0);
    ASSERT_EQ(std::system((kDvrgen + " mzr" + mzr + "--image 2 10 " + clean + "/mzr.mzr" + quiet).c_str()), 0);

    for (const Variant& v : variants()) {
        SCOPED_TRACE(v.name);
        const std::string path = in + "/" + v.name;
        if (!v.from.empty())
            fs::copy_file(clean + "/" + v.from, path);
        if (v.damage)
            v.damage(path);
        for (const Command& c : commands(path, out)) {
            SCOPED_TRACE(c.args);
            fs::remove_all(out);
            fs::create_directories(out);
            const CliRun r = run(c.args, dir.file("."));
            ASSERT_TRUE(WIFEXITED(r.status)) << "killed by signal " << WTERMSIG(r.status) << "\n" << r.err;
            const int code = WEXITSTATUS(r.status);
            EXPECT_EQ(r.err.find("Components required"), std::string::npos) << r.err;
            // Nothing is ever left under a temporary name.
            for (const auto& e : fs::directory_iterator(out))
                EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
            if (code == 0) {
                // Success only for outputs that are there and whole.
                for (const std::string& o : c.outputs)
                    EXPECT_TRUE(fs::exists(o) && fs::file_size(o) > 0) << o << "\n" << r.out << r.err;
                if (!c.outputs.empty())
                    EXPECT_EQ(r.out.find("\"complete\":false"), std::string::npos) << r.out;
                continue;
            }
            // A refusal names the path it refused (the source, or the output
            // it could not write) and says why in words.
            bool named = names_path_and_reason(r.err, path);
            for (const std::string& o : c.outputs)
                named = named || names_path_and_reason(r.err, o);
            EXPECT_TRUE(named) << r.err;
            // An output that fails leaves nothing under its name, unless the
            // command lists it as kept but incomplete.
            const bool kept_incomplete = r.out.find("\"complete\":false") != std::string::npos;
            for (const std::string& o : c.outputs)
                EXPECT_TRUE(!fs::exists(o) || kept_incomplete) << o << "\n" << r.out << r.err;
        }
    }
}

// The damage a reader lives with: the part that is there opens, plays and
// exports, and `info` says what is missing.
TEST(DamagedCampaign, TruncatedSourcesOpenWhatIsWhole)
{
    ASSERT_TRUE(fs::exists(kCli) && fs::exists(kDvrgen));
    test_support::ScratchDir dir;
    const std::string zuz = " --seconds 20 --channels 2 --fps 5 --gop 5 --reuse --block-kb 64 --disk-mb 16 ";
    const std::string quiet = " >/dev/null 2>&1";
    const std::string avr = dir.file("short.avr"), dd = dir.file("cut.dd"), mzr = dir.file("short_mzr.dd");
    ASSERT_EQ(std::system((kDvrgen + " zuz" + zuz + "--avr " + avr + quiet).c_str()), 0);
    ASSERT_EQ(std::system((kDvrgen + " zuz" + zuz + dd + quiet).c_str()), 0);
    ASSERT_EQ(
        std::system((kDvrgen + " mzr --size-gib 1 --seconds 15 --channels 2 --fps 5 --gop 5 " + mzr + quiet).c_str()),
        0);
    cut(avr, fs::file_size(avr) - 1);
    cut(dd, zuz_v_start(dd) + 3 * 65536);
    cut(mzr, fs::file_size(mzr) - 1);
    const struct {
        std::string path;
        uint32_t start;
        bool truncated;
        bool whole_copy;  // every block the copy needs is there
    } cases[] = {
        {avr, kZuzStart, true, true},
        {dd, kZuzStart, true, false},
        {mzr, kMzrStart, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CliRun r = run("info " + c.path, dir.file("."));
        ASSERT_EQ(WEXITSTATUS(r.status), 0) << r.err;
        EXPECT_NE(r.out.find(std::string("\"truncated\":") + (c.truncated ? "true" : "false")), std::string::npos)
            << r.out;
        if (c.truncated) {
            EXPECT_EQ(r.out.find("\"missing_bytes\":0,"), std::string::npos) << r.out;
            EXPECT_NE(r.err.find("truncated"), std::string::npos) << r.err;
        }
        r = run("frames " + c.path + " --count 10", dir.file("."));
        EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;
        EXPECT_NE(r.out.find("\"ch\":0"), std::string::npos) << r.out;
        r = run("snapshot " + c.path + " --channel 0 --at " + std::to_string(c.start + 1) + " " + dir.file("s.jpg"),
                dir.file("."));
        EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;
        EXPECT_TRUE(fs::exists(dir.file("s.jpg")));
        fs::remove(dir.file("s.jpg"));
        const std::string copy = dir.file(c.start == kZuzStart ? "copy.avr" : "copy.mzr");
        r = run("archive " + c.path + " --from " + std::to_string(c.start) + " --to " + std::to_string(c.start + 2) +
                    " " + copy,
                dir.file("."));
        EXPECT_EQ(WEXITSTATUS(r.status), c.whole_copy ? 0 : 1) << r.out << r.err;
        EXPECT_TRUE(fs::exists(copy)) << r.out << r.err;
        if (!c.whole_copy) {
            EXPECT_NE(r.out.find("\"complete\":false"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("\"skipped_blocks\":0"), std::string::npos) << r.out;
        }
        fs::remove(copy);
    }
}

// What the index leaves out is counted and named, and makes an archive of
// the range incomplete; a frame header without a picture size takes it from
// the stream; an MZR recording lists its channels and the events it holds.
TEST(DamagedCampaign, SkippedBlocksPictureSizeAndChannels)
{
    ASSERT_TRUE(fs::exists(kCli) && fs::exists(kDvrgen));
    test_support::ScratchDir dir;
    const std::string zuz = " --seconds 20 --channels 2 --fps 5 --gop 5 --reuse --block-kb 64 --disk-mb 16 ";
    const std::string quiet = " >/dev/null 2>&1";
    const std::string dd = dir.file("camera.dd"), avr = dir.file("sizeless.avr"), mzr = dir.file("mzr.dd");
    ASSERT_EQ(std::system((kDvrgen + " zuz" + zuz + dd + quiet).c_str()), 0);
    ASSERT_EQ(std::system((kDvrgen + " zuz" + zuz + "--avr " + avr + quiet).c_str()), 0);
    ASSERT_EQ(std::system((kDvrgen + " mzr --size-gib 1 --seconds 130 --stub --channels 3 " + mzr + quiet).c_str()), 0);
    xor_byte(dd, zuz_mini_start(dd) + 16 + 1, 0x80);  // the second block names camera 129
    zero(avr, 14, 2);                                 // the first frame's width and height: 0 x 0

    CliRun r = run("info " + dd, dir.file("."));
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;
    EXPECT_NE(r.out.find("\"skipped_blocks\":1,\"complete\":false"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("camera beyond 15 and are left out: block 1 (sectors "), std::string::npos) << r.out;
    const std::string copy = dir.file("copy.avr");
    r = run("archive " + dd + " --from " + std::to_string(kZuzStart) + " --to " + std::to_string(kZuzStart + 19) + " " +
                copy,
            dir.file("."));
    EXPECT_EQ(WEXITSTATUS(r.status), 1) << r.out << r.err;
    EXPECT_NE(r.out.find("\"complete\":false"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"skipped_blocks\":1"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("1 block(s) of the source are not in it"), std::string::npos) << r.err;

    r = run("info " + avr, dir.file("."));
    EXPECT_NE(r.out.find("\"width\":352,\"height\":288"), std::string::npos) << r.out;
    r = run("snapshot " + avr + " --channel 0 --at " + std::to_string(kZuzStart + 2) + " " + dir.file("s.bmp"),
            dir.file("."));
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;

    r = run("info " + mzr, dir.file("."));
    EXPECT_NE(r.out.find("\"channels\":[0,1,2],\"ch_mask\":7"), std::string::npos) << r.out;
    const size_t at = r.out.find("\"events\":");
    ASSERT_NE(at, std::string::npos) << r.out;
    const unsigned announced = std::stoul(r.out.substr(at + 9));
    r = run("events " + mzr, dir.file("."));
    size_t listed = 0;
    for (size_t p = 0; (p = r.out.find("\"time\"", p)) != std::string::npos; ++p)
        ++listed;
    EXPECT_EQ(announced, listed) << r.out;
    EXPECT_GT(listed, 0u) << r.out;
}
