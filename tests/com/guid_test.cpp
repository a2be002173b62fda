/*
 * Tests GUID text handling. make_guid builds a constant from the braced registry spelling,
 * guid_to_string writes it back in upper case, and guid_from_string accepts either case but
 * refuses malformed text without touching its output.
 */
#include "com/guid.h"

#include <gtest/gtest.h>

namespace {

TEST(Guid, ParsesAndFormatsTheRegistrySpelling)
{
    // Data4 holds the last eight bytes in text order, so 22 comes first and C9 last.
    constexpr GUID kFilter = make_guid("{36A723CF-0C11-0368-2213-4628212160C9}");
    EXPECT_EQ(kFilter.Data1, 0x36A723CFu);
    EXPECT_EQ(kFilter.Data2, 0x0C11u);
    EXPECT_EQ(kFilter.Data3, 0x0368u);
    EXPECT_EQ(kFilter.Data4[0], 0x22u);
    EXPECT_EQ(kFilter.Data4[7], 0xC9u);
    EXPECT_EQ(com::guid_to_string(kFilter), "{36A723CF-0C11-0368-2213-4628212160C9}");

    GUID parsed{};
    ASSERT_TRUE(com::guid_from_string("{36a723cf-0c11-0368-2213-4628212160c9}", &parsed));
    EXPECT_TRUE(parsed == kFilter);
    EXPECT_EQ(com::guid_to_string(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
}

TEST(Guid, RejectsMalformedText)
{
    const char* cases[] = {
        "",
        "36A723CF-0C11-0368-2213-4628212160C9",     // no braces
        "{36A723CF-0C11-0368-2213-4628212160C9",    // no closing brace
        "{36A723CF-0C11-0368-2213-4628212160C9}x",  // trailing text
        "{36A723CF-0C11-0368-22134628212160C9-}",   // dash misplaced
        "{36A723CG-0C11-0368-2213-4628212160C9}",   // not hexadecimal
        "{36A723CF 0C11-0368-2213-4628212160C9}",
    };
    for (const char* text : cases) {
        // Filled with ones first, so a partial write by a failing parse would show up in Data1.
        GUID g = make_guid("{11111111-1111-1111-1111-111111111111}");
        EXPECT_FALSE(com::guid_from_string(text, &g)) << text;
        EXPECT_EQ(g.Data1, 0x11111111u) << text << " must leave the output alone";
    }
    // A null output is refused even when the text is well formed.
    EXPECT_FALSE(com::guid_from_string("{36A723CF-0C11-0368-2213-4628212160C9}", nullptr));
}

}  // namespace
