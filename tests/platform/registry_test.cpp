/*
 * Tests the registry functions, which keep every hive's keys and values in the one text file named
 * by registry_.file(). Names and key paths ignore case and stray backslashes, and failed reads
 * leave their output alone. Keys are made with their parents and deleted with their children.
 * Damaged lines are skipped while the rest loads, and concurrent writers lose no update. raw()
 * hands back the file's text so a test can check how a value was stored.
 */
#include "platform/registry.h"

#include "platform/fs_util.h"
#include "support/case_registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

using namespace platform;
using namespace platform::registry;

namespace {

const char* kQmt = "software\\Halvarin\\QMT7";

class RegistryTest : public ::testing::Test {
protected:
    std::string raw() const
    {
        std::string text;
        read_text_file(registry_.file(), &text);
        return text;
    }
    test_support::CaseRegistry registry_;
};

TEST_F(RegistryTest, ValuesRoundTripAndNamesIgnoreCase)
{
    EXPECT_TRUE(set_dword(Hive::CurrentUser, kQmt, "HDD", 3));
    // The backslash, quotes and newline must survive being written to the text file and read back.
    EXPECT_TRUE(set_string(Hive::CurrentUser, kQmt, "Path", "C:\\dvr \"main\"\nline2"));
    uint32_t n = 0;
    std::string s;
    EXPECT_TRUE(get_dword(Hive::CurrentUser, "SOFTWARE\\halvarin\\qmt7", "hdd", &n));
    EXPECT_EQ(n, 3u);
    // Leading, trailing and doubled backslashes in the path still reach the same key.
    EXPECT_TRUE(get_string(Hive::CurrentUser, "\\software\\Halvarin\\\\QMT7\\", "PATH", &s));
    EXPECT_EQ(s, "C:\\dvr \"main\"\nline2");
    // Rewriting under another spelling keeps one value with the first name.
    EXPECT_TRUE(set_dword(Hive::CurrentUser, kQmt, "hdd", 5));
    EXPECT_TRUE(get_dword(Hive::CurrentUser, kQmt, "HDD", &n));
    EXPECT_EQ(n, 5u);
    EXPECT_NE(raw().find("\"HDD\"=dword:00000005"), std::string::npos) << raw();
    EXPECT_EQ(raw().find("\"hdd\""), std::string::npos);
}

TEST_F(RegistryTest, MissingValuesWrongTypesAndNullPointersFail)
{
    // n and s start with marker values, so the later checks show that the failed reads did not
    // write to them.
    uint32_t n = 77;
    std::string s = "keep";
    EXPECT_FALSE(get_dword(Hive::CurrentUser, kQmt, "HDD", &n));
    ASSERT_TRUE(set_string(Hive::CurrentUser, kQmt, "Text", "x"));
    ASSERT_TRUE(set_dword(Hive::CurrentUser, kQmt, "Number", 1));
    EXPECT_FALSE(get_dword(Hive::CurrentUser, kQmt, "Text", &n));
    EXPECT_FALSE(get_string(Hive::CurrentUser, kQmt, "Number", &s));
    EXPECT_EQ(n, 77u);
    EXPECT_EQ(s, "keep");
    EXPECT_FALSE(get_dword(Hive::CurrentUser, kQmt, "Number", nullptr));
    EXPECT_FALSE(get_string(Hive::CurrentUser, kQmt, "Text", nullptr));
}

TEST_F(RegistryTest, KeysAreCreatedWithParentsAndDeletedWithChildren)
{
    const std::string clsid = "CLSID\\{1234}";
    // Writing the default value, which has an empty name, of a deep key creates CLSID and {1234}
    // on the way. An empty path names the hive root, which is reported as existing.
    ASSERT_TRUE(set_string(Hive::ClassesRoot, clsid + "\\InprocServer32", "", "/usr/lib/lumbra/libHV_LVT.so"));
    ASSERT_TRUE(create_key(Hive::ClassesRoot, clsid + "\\Instance"));
    EXPECT_TRUE(key_exists(Hive::ClassesRoot, "clsid"));
    EXPECT_TRUE(key_exists(Hive::ClassesRoot, ""));
    EXPECT_FALSE(key_exists(Hive::CurrentUser, "CLSID"));  // hives are apart in the one file
    EXPECT_EQ(subkeys(Hive::ClassesRoot, clsid), (std::vector<std::string>{"InprocServer32", "Instance"}));
    std::string path;
    EXPECT_TRUE(get_string(Hive::ClassesRoot, clsid + "\\InprocServer32", "", &path));
    EXPECT_EQ(path, "/usr/lib/lumbra/libHV_LVT.so");

    EXPECT_TRUE(delete_value(Hive::ClassesRoot, clsid + "\\InprocServer32", ""));
    EXPECT_FALSE(delete_value(Hive::ClassesRoot, clsid + "\\InprocServer32", ""));
    // The key goes together with its Instance child, though it is named here in another case. Its
    // parent CLSID stays, and a second delete or a delete of the hive root fails.
    EXPECT_TRUE(delete_key(Hive::ClassesRoot, "clsid\\{1234}"));
    EXPECT_FALSE(key_exists(Hive::ClassesRoot, clsid + "\\Instance"));
    EXPECT_TRUE(key_exists(Hive::ClassesRoot, "CLSID"));
    EXPECT_FALSE(delete_key(Hive::ClassesRoot, clsid));
    EXPECT_FALSE(delete_key(Hive::ClassesRoot, ""));
}

TEST_F(RegistryTest, DamagedLinesAreDroppedAndTheRestIsKept)
{
    // Garbage before the first header, a bad dword, an unterminated string and an unclosed header
    // are each dropped, while the CRLF and LF lines around them still load.
    ASSERT_TRUE(replace_file(registry_.file(), "garbage before any key\n"
                                               "[HKEY_CURRENT_USER\\software\\Halvarin\\QMT7]\r\n"
                                               "\"A\"=dword:0000000a\r\n"
                                               "\"B\"=dword:xyz\n"
                                               "\"C\"=\"unterminated\n"
                                               "\"D\"=\"fine\"\n"
                                               "[unclosed\n"
                                               "[HKEY_CURRENT_USER\\deep\\only\\child]\n"));
    uint32_t n = 0;
    std::string s;
    EXPECT_TRUE(get_dword(Hive::CurrentUser, kQmt, "A", &n));
    EXPECT_EQ(n, 10u);
    EXPECT_FALSE(get_dword(Hive::CurrentUser, kQmt, "B", &n));
    EXPECT_FALSE(get_string(Hive::CurrentUser, kQmt, "C", &s));
    EXPECT_TRUE(get_string(Hive::CurrentUser, kQmt, "D", &s));
    EXPECT_EQ(s, "fine");
    // A header for deep\only\child on its own is enough for its ancestors to exist.
    EXPECT_TRUE(key_exists(Hive::CurrentUser, "deep\\only"));
}

TEST_F(RegistryTest, ConcurrentWritersLoseNoUpdate)
{
    std::vector<std::thread> threads;
    // Four threads write 25 values each under distinct names; for example, t = 2 and i = 3 give
    // v203 = 3. An update lost between writers would show as a missing name or a wrong value
    // below.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i)
                set_dword(Hive::CurrentUser, kQmt, "v" + std::to_string(t * 100 + i), static_cast<uint32_t>(i));
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i) {
            uint32_t n = 999;
            ASSERT_TRUE(get_dword(Hive::CurrentUser, kQmt, "v" + std::to_string(t * 100 + i), &n));
            EXPECT_EQ(n, static_cast<uint32_t>(i));
        }
}

}  // namespace
