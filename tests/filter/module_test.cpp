// libHV_LVT.so as the player meets it: loaded by path, asked for its class
// factory, and nothing exported but the module entry points and the voice
// codec.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "com/registration.h"
#include "graph/filter_mapper.h"
#include "lumbra/hv_source_filter.h"

namespace {

// Every test in this file loads the same built library, found under the build directory the build
// passes in through LUMBRA_TEST_BUILD_DIR.
const std::string kModule = std::string(LUMBRA_TEST_BUILD_DIR) + "/filter/libHV_LVT.so";

TEST(HvLvtModule, ExportsTheEntryPointsAndTheVoiceCodecOnly)
{
    // With -D and --defined-only, nm lists only the dynamic symbols the library defines itself,
    // one per line as address, kind and name, so imports do not reach the set.
    FILE* nm = popen(("nm -D --defined-only " + kModule).c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> names;
    char line[512];
    while (fgets(line, sizeof line, nm)) {
        char address[64], kind[8], name[400];
        // The field widths leave room for each buffer's terminator. Lines without three fields,
        // such as a symbol printed without an address, are skipped.
        if (sscanf(line, "%63s %7s %399s", address, kind, name) == 3)
            names.insert(name);
    }
    // pclose gives nm's exit status, so a failed listing fails the test rather than comparing
    // against an empty set.
    ASSERT_EQ(pclose(nm), 0);
    const std::set<std::string> expected = {"DllCanUnloadNow",         "DllGetClassObject",      "DllRegisterServer",
                                            "DllUnregisterServer",     "HI_VOICE_DecReset",      "HI_VOICE_DecodeFrame",
                                            "HI_VOICE_EncReset",       "HI_VOICE_EncodeFrame",   "HI_VOICE_GetVersion",
                                            "HI_VOICE_TransCodeFrame", "HI_VOICE_TransCodeReset"};
    // Set equality fails on both an extra export and a missing one.
    EXPECT_EQ(names, expected);
}

TEST(HvLvtModule, ServesBothFilterClassesAndNoOther)
{
    void* module = dlopen(kModule.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto get = reinterpret_cast<DllGetClassObjectFn>(dlsym(module, "DllGetClassObject"));
    auto can_unload = reinterpret_cast<DllCanUnloadNowFn>(dlsym(module, "DllCanUnloadNow"));
    ASSERT_NE(get, nullptr);
    ASSERT_NE(can_unload, nullptr);

    IClassFactory* factory = nullptr;
    // An interface id passed where a class id belongs must be refused with
    // CLASS_E_CLASSNOTAVAILABLE rather than served.
    EXPECT_EQ(get(IID_IHVSourceFilter, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              CLASS_E_CLASSNOTAVAILABLE);
    // Both classes must hand out a factory, and each instance must answer to IHVSourceFilter.
    for (const CLSID* clsid : {&CLSID_HVSourceFilter, &CLSID_MzrSourceFilter}) {
        ASSERT_EQ(get(*clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        IHVSourceFilter* filter = nullptr;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IHVSourceFilter, reinterpret_cast<void**>(&filter)), S_OK);
        lumbra::DriveRecord rec{};
        rec.drive_number = 16;
        rec.drive_type = lumbra::kDriveTypeMzrArchive;
        // Both classes reject a drive record of the MZR archive type with HDA_E_DRIVETYPE.
        // GetLimits must still succeed on a filter with no drive open.
        EXPECT_EQ(filter->OpenDrive(&rec), HDA_E_DRIVETYPE);
        uint32_t a = 0, b = 0;
        EXPECT_EQ(filter->GetLimits(&a, &b), HDA_OK);
        // While this filter and its factory are alive, the module reports that it cannot unload.
        // Once both are released for both classes, the check below expects S_OK.
        EXPECT_EQ(can_unload(), S_FALSE);
        filter->Release();
        factory->Release();
    }
    EXPECT_EQ(can_unload(), S_OK);
    dlclose(module);
}

TEST(HvLvtModule, RegistersAnUnlikelyFilterWithTwoPins)
{
    void* module = dlopen(kModule.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto reg = reinterpret_cast<DllRegisterServerFn>(dlsym(module, "DllRegisterServer"));
    auto unreg = reinterpret_cast<DllUnregisterServerFn>(dlsym(module, "DllUnregisterServer"));
    // Registration must record both class ids against the module and add a filter entry, which is
    // checked by name, merit and pins.
    ASSERT_EQ(reg(), S_OK);
    std::string path;
    EXPECT_TRUE(com::registered_module(CLSID_HVSourceFilter, &path));
    EXPECT_TRUE(com::registered_module(CLSID_MzrSourceFilter, &path));
    bool found = false;
    for (const auto& f : graph::registered_filters()) {
        // Only the HVSourceFilter entry is checked; other registered filters are passed over.
        if (!(f.clsid == CLSID_HVSourceFilter))
            continue;
        found = true;
        EXPECT_EQ(f.name, "Halvarin M2 Source Filter");
        EXPECT_EQ(f.merit, 0x200000u);
        ASSERT_EQ(f.pins.size(), 2u);
        EXPECT_EQ(f.pins[0].name, "Video Output");
        EXPECT_EQ(f.pins[1].name, "Audio Output");
        // Only the second pin is checked for direction.
        EXPECT_TRUE(f.pins[1].output);
    }
    EXPECT_TRUE(found);
    // Unregistering must remove the class-to-module mapping again.
    EXPECT_EQ(unreg(), S_OK);
    EXPECT_FALSE(com::registered_module(CLSID_HVSourceFilter, &path));
    dlclose(module);
}

}  // namespace
