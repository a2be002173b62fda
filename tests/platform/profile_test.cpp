/*
 * Checks the Profile reader against INI-style text, and the free profile functions against a file
 * on disk. Lookups ignore case and surrounding blanks in section and key names. The first of a
 * repeated key or section wins. get_int reads the leading number of a value, and strings are cut
 * to a buffer size. The string and integer tests share kSkin, and the file test writes under the
 * folder named by LUMBRA_LOG_DIR.
 */
#include "platform/profile.h"

#include "platform/fs_util.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform;

namespace {

// Each line tests one rule: CRLF endings, blanks around the section name, key and value, a number
// followed by text, a hex number, an empty value, matched and mismatched quotes, a semicolon
// inside a value, a line with no '=', a repeated key, and a section repeated in another case.
const char* kSkin = "\xEF\xBB\xBF; skin file\r\n"
                    "[ IDC_Button_Close ]\r\n"
                    "  Normal =  img\\close.jpg  \r\n"
                    "left=12px\r\n"
                    "top= -7\r\n"
                    "hex=0x1F\r\n"
                    "empty=\r\n"
                    "quoted=\"  spaced  \"\r\n"
                    "single='a'\r\n"
                    "mismatched=\"a'\r\n"
                    "comment=value ; not a comment\r\n"
                    "bare\r\n"
                    "left=99\r\n"
                    "[idc_button_close]\r\n"
                    "hover=second section is ignored\r\n"
                    "[Other]\r\n"
                    "tooltip=Close\r\n";

struct StringCase {
    const char* section;
    const char* key;
    const char* def;
    const char* expected;
};

TEST(Profile, StringsFollowTheProfileRules)
{
    Profile p;
    p.parse(kSkin);
    // The bare row shows that a line without '=' counts as present with an empty value, so its
    // default d is not used.
    const StringCase cases[] = {
        {"IDC_BUTTON_CLOSE", "normal", "", "img\\close.jpg"},
        {"idc_button_close", "NORMAL ", "", "img\\close.jpg"},
        {"IDC_BUTTON_CLOSE", "quoted", "", "  spaced  "},
        {"IDC_BUTTON_CLOSE", "single", "", "a"},
        {"IDC_BUTTON_CLOSE", "mismatched", "", "\"a'"},
        {"IDC_BUTTON_CLOSE", "comment", "", "value ; not a comment"},
        {"IDC_BUTTON_CLOSE", "bare", "d", ""},
        {"IDC_BUTTON_CLOSE", "left", "", "12px"},         // the first of two keys
        {"IDC_BUTTON_CLOSE", "hover", "none  ", "none"},  // default loses trailing blanks
        {"Missing", "normal", "dflt", "dflt"},
        {"Other", "tooltip", "", "Close"},
    };
    for (const StringCase& c : cases)
        EXPECT_EQ(p.get_string(c.section, c.key, c.def), c.expected) << c.section << "/" << c.key;
    // The repeated section adds no second name, and the first spelling is the one kept.
    EXPECT_EQ(p.section_names(), (std::vector<std::string>{"IDC_Button_Close", "Other"}));
    EXPECT_TRUE(p.has_section("other"));
}

TEST(Profile, IntegersTakeTheLeadingNumber)
{
    Profile p;
    p.parse(kSkin);
    EXPECT_EQ(p.get_int("IDC_BUTTON_CLOSE", "left", 0), 12);
    EXPECT_EQ(p.get_int("IDC_BUTTON_CLOSE", "top", 0), -7);
    EXPECT_EQ(p.get_int("IDC_BUTTON_CLOSE", "hex", 0), 31);
    // A value that does not start with a number gives 0, not the default. Only a missing or empty
    // value falls back to the default.
    EXPECT_EQ(p.get_int("IDC_BUTTON_CLOSE", "normal", 5), 0);  // not a number
    EXPECT_EQ(p.get_int("IDC_BUTTON_CLOSE", "empty", 5), 5);   // empty value: the default
    EXPECT_EQ(p.get_int("IDC_BUTTON_CLOSE", "missing", -3), -3);
}

TEST(Profile, ValuesAreCutToTheBuffer)
{
    Profile p;
    // 1500 characters are longer than the buffer, so the default size keeps one less than
    // kProfileBufferSize. An explicit size of 10 keeps 9, and a default string is cut the same
    // way.
    p.parse("[s]\nlong=" + std::string(1500, 'x') + "\n");
    EXPECT_EQ(p.get_string("s", "long", "").size(), kProfileBufferSize - 1);
    EXPECT_EQ(p.get_string("s", "long", "", 10), std::string(9, 'x'));
    EXPECT_EQ(p.get_string("s", "none", "abcdef", 4), "abc");
    EXPECT_EQ(p.get_string("s", "long", "", 0), "");
}

TEST(Profile, FilesAreFoundThroughBackslashPaths)
{
    const std::string dir = std::string(std::getenv("LUMBRA_LOG_DIR")) + "/profile_res";
    ASSERT_TRUE(make_dirs(dir));
    ASSERT_TRUE(replace_file(dir + "/GUI1024.ini", "[Main]\nwidth=1024\n"));
    const std::string backslash_name = native_path(dir) + "\\GUI1024.ini";
    // Section and key names read from a file also ignore case.
    EXPECT_EQ(get_private_profile_int("main", "WIDTH", 0, backslash_name), 1024);
    EXPECT_EQ(get_private_profile_string("Main", "height", "none", backslash_name), "none");
    EXPECT_EQ(get_private_profile_int("Main", "width", 8, dir + "/missing.ini"), 8);
    EXPECT_EQ(native_path("res\\img\\a.jpg"), "res/img/a.jpg");
}

}  // namespace
