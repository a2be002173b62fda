// Sources are read-only by construction: every lumbra-cli command but format
// runs, as the program itself, on recordings of both families made
// read-only (mode 0444): a ZUZ drive image and archive, an MZR drive image
// and ".mzr" image. Their SHA-256 is the same after every command, and no
// command so much as opens one for writing (inotify reports every close of
// a file opened for writing, even one never written to; running as root,
// the mode alone would not stop a write).
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "player/evidence/file_hash.h"
#include "support/scratch.h"

namespace {

const std::string kBuild = LUMBRA_TEST_BUILD_DIR;
const std::string kCli = kBuild + "/tools/cli/lumbra-cli";
const std::string kDvrgen = kBuild + "/tools/dvrgen/dvrgen";

int shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Watches files for any write and for any open for writing.
class WriteWatch {
public:
    WriteWatch()
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
    }
    ~WriteWatch()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool watch(const std::string& path)
    {
        const int wd = inotify_add_watch(fd_, path.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB);
        if (wd < 0)
            return false;
        names_[wd] = path;
        return true;
    }
    // What happened since the last call, one text per event.
    std::vector<std::string> events()
    {
        std::vector<std::string> out;
        alignas(inotify_event) char buf[4096];
        for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) {
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                const char* what = (e->mask & IN_MODIFY)        ? "written"
                                   : (e->mask & IN_CLOSE_WRITE) ? "opened for writing"
                                                                : "changed";
                out.push_back(names_[e->wd] + " " + what);
                p += sizeof(inotify_event) + e->len;
            }
        }
        return out;
    }

private:
    int fd_;
    std::map<int, std::string> names_;
};

struct Source {
    std::string path;
    std::string sha256;
};

}  // namespace

TEST(ReadOnlySources, NoCommandButFormatWritesToASource)
{
    ASSERT_TRUE(std::filesystem::exists(kCli) && std::filesystem::exists(kDvrgen));
    test_support::ScratchDir dir;
    const std::string in = dir.file("sources"), out = dir.file("out");
    std::filesystem::create_directories(in);
    std::filesystem::create_directories(out);
    const std::string zuz = " --seconds 30 --channels 2 --fps 5 --gop 5 --reuse --block-kb 64 --disk-mb 64 ";
    const std::string mzr = " --size-gib 2 --seconds 20 --channels 2 --fps 5 --gop 5 ";
    ASSERT_EQ(shell(kDvrgen + " zuz" + zuz + in + "/zuz.dd"), 0);
    ASSERT_EQ(shell(kDvrgen + " zuz" + zuz + "--avr " + in + "/zuz.avr"), 0);
    ASSERT_EQ(shell(kDvrgen + " mzr" + mzr + in + "/mzr.dd"), 0);
    ASSERT_EQ(shell(kDvrgen + " mzr" + mzr + "--image 2 12 " + in + "/mzr.mzr"), 0);

    WriteWatch watch;
    std::vector<Source> sources;
    for (const char* name : {"zuz.dd", "zuz.avr", "mzr.dd", "mzr.mzr"}) {
        Source s{in + "/" + name, ""};
        ASSERT_EQ(::chmod(s.path.c_str(), 0444), 0);
        s.sha256 = evidence::sha256_of_file(s.path);
        ASSERT_FALSE(s.sha256.empty());
        ASSERT_TRUE(watch.watch(s.path));
        sources.push_back(s);
    }
    watch.events();

    for (const Source& s : sources) {
        const bool is_zuz = s.path.find("zuz") != std::string::npos;
        const uint32_t start = is_zuz ? 1797069600 : 1773475200;
        const std::string from = std::to_string(start + 3), to = std::to_string(start + 9);
        const std::string o = out + "/" + std::filesystem::path(s.path).filename().string();
        const std::vector<std::string> commands = {
            "info " + s.path,
            "frames " + s.path + " --count 50",
            "segments " + s.path,
            "events " + s.path,
            "search " + s.path + " --from " + from + " --to " + to,
            "logdump " + s.path + " " + o + ".log",
            "archive " + s.path + " --from " + from + " --to " + to + " " + o + (is_zuz ? "-copy.avr" : "-copy.mzr"),
            "play " + s.path + " --seconds 1",
            "snapshot " + s.path + " --channel 0 --at " + from + " " + o + ".jpg",
            "export " + s.path + " --channel 0 --from " + from + " --to " + to + " " + o + ".avi",
            "export " + s.path + " --channel all --from " + from + " --to " + to + " " + o + ".mkv",
            "verify " + o + ".mkv.manifest.json --source " + s.path,
            "hash " + s.path,
            "clock " + s.path,
        };
        for (const std::string& c : commands) {
            shell("QT_QPA_PLATFORM=offscreen " + kCli + " " + c);  // some do not apply to every family
            for (const std::string& e : watch.events())
                ADD_FAILURE() << "lumbra-cli " << c << ": " << e;
        }
        struct stat st {};
        ASSERT_EQ(::stat(s.path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u) << s.path;
        EXPECT_EQ(evidence::sha256_of_file(s.path), s.sha256) << s.path;
    }
    // The runs did make their outputs: the checks above saw real work.
    EXPECT_TRUE(std::filesystem::exists(out + "/zuz.dd.mkv"));
    EXPECT_TRUE(std::filesystem::exists(out + "/mzr.mzr.mkv"));
    EXPECT_EQ(shell(kCli + " verify " + out + "/zuz.dd.mkv.manifest.json --source " + in + "/zuz.dd"), 0);
    for (const Source& s : sources)
        ::chmod(s.path.c_str(), 0644);  // so that the scratch folder can go
}
