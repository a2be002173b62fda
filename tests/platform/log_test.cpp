#include "platform/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string read_file(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("lumbra_log_" + std::to_string(::getpid())) / "nested";
        fs::remove_all(dir_.parent_path());
        old_ = std::getenv("LUMBRA_LOG_DIR") ? std::getenv("LUMBRA_LOG_DIR") : "";
        setenv("LUMBRA_LOG_DIR", dir_.c_str(), 1);
    }
    void TearDown() override
    {
        setenv("LUMBRA_LOG_DIR", old_.c_str(), 1);
        fs::remove_all(dir_.parent_path());
    }
    fs::path dir_;
    std::string old_;
};

}  // namespace

TEST_F(LogTest, WritesLinesUpToItsLevelAndCreatesTheFolder)
{
    platform::Log log("LVT.log", 3);
    log.log(64, 1, "ReadSector ---- DeviceIo pending");
    log.log(1111, 9, "HDA dtor() ---- close handle");  // above the module's level
    log.log(2222, 3, "ZUZ worker2() ---- completed arg = %d\n", 5);
    // Lines of any length are written whole (a path, an export's file list).
    const std::string long_text(3000, 'x');
    log.log(1357, 3, "%s|%d", long_text.c_str(), 7);
    EXPECT_EQ(read_file((dir_ / "LVT.log").string()),
              "64 || ReadSector ---- DeviceIo pending\n2222 || ZUZ worker2() ---- completed arg = 5\n\n"
              "1357 || " +
                  long_text + "|7\n");
}

TEST_F(LogTest, TruncatesAtStartAndStaysSilentWhenTheFileCannotBeOpened)
{
    fs::create_directories(dir_);
    std::ofstream(dir_ / "HDD.log") << "old run\n";
    {
        platform::Log log("HDD.log", 5);
        log.log(3456, 0, "x");
    }
    EXPECT_EQ(read_file((dir_ / "HDD.log").string()), "3456 || x\n");

    // A folder where the file should be: the open fails, logging goes on quietly.
    fs::create_directories(dir_ / "blocked.log");
    platform::Log blocked("blocked.log", 5);
    blocked.log(1, 0, "lost");
    EXPECT_TRUE(fs::is_directory(dir_ / "blocked.log"));
}
