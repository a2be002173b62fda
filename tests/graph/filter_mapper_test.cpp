/*
 * Registers one filter with two output pins through IFilterMapper2, reads it back through
 * registered_filters, and then unregisters it. LUMBRA_REGISTRY is first pointed at a file in a new
 * temporary folder, so the registry read back holds only what this test writes. The folder is
 * removed at the end.
 */
#include "graph/filter_mapper.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "com/guid.h"

namespace {

constexpr CLSID kFilter = make_guid("{36A723CF-0C11-0368-2213-4628212160C9}");
constexpr GUID kSubtype = make_guid("{700E8189-15FC-44FD-94B0-2484A1CDEFB8}");

TEST(FilterMapper, RegistersNameMeritAndPins)
{
    char folder[] = "/tmp/lumbra-mapper-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // Set, overwriting any earlier value, before the mapper is created.
    setenv("LUMBRA_REGISTRY", (std::string(folder) + "/registry.ini").c_str(), 1);

    const REGPINTYPES video[] = {{&MEDIATYPE_Video, &kSubtype}};
    const REGPINTYPES audio[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
    // In each pin entry the third field, 1, marks the pin as output, and the last two give one
    // entry from the type arrays above.
    const REGFILTERPINS pins[] = {
        {"Video Output", 0, 1, 0, 0, nullptr, nullptr, 1, video},
        {"Audio Output", 0, 1, 0, 0, nullptr, nullptr, 1, audio},
    };
    IFilterMapper2* mapper = nullptr;
    ASSERT_EQ(graph::CFilterMapper::create(IID_IFilterMapper2, reinterpret_cast<void**>(&mapper)), S_OK);
    ASSERT_EQ(mapper->RegisterFilter(kFilter, "Halvarin M2 Source Filter", MERIT_UNLIKELY, 2, pins), S_OK);

    const auto filters = graph::registered_filters();
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_TRUE(filters[0].clsid == kFilter);
    EXPECT_EQ(filters[0].name, "Halvarin M2 Source Filter");
    // MERIT_UNLIKELY is read back as its raw merit value.
    EXPECT_EQ(filters[0].merit, 0x200000u);
    ASSERT_EQ(filters[0].pins.size(), 2u);
    EXPECT_EQ(filters[0].pins[0].name, "Video Output");
    EXPECT_TRUE(filters[0].pins[0].output);
    ASSERT_EQ(filters[0].pins[0].types.size(), 1u);
    EXPECT_TRUE(filters[0].pins[0].types[0].first == MEDIATYPE_Video);
    EXPECT_TRUE(filters[0].pins[0].types[0].second == kSubtype);
    EXPECT_TRUE(filters[0].pins[1].types[0].second == MEDIASUBTYPE_PCM);

    EXPECT_EQ(mapper->UnregisterFilter(kFilter), S_OK);
    EXPECT_TRUE(graph::registered_filters().empty());
    // Unregistering a filter that is no longer there returns S_FALSE rather than an error.
    EXPECT_EQ(mapper->UnregisterFilter(kFilter), S_FALSE);
    mapper->Release();
    std::filesystem::remove_all(folder);
}

}  // namespace
