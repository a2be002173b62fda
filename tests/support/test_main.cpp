// Shared main of the test programs. Logs and the registry of a test program
// go to its own folder in the build tree (never into the user's home), and
// LUMBRA_BUILD_DIR tells tests where the built modules are; values already in
// the environment win, so a run can point them elsewhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

// Tests check that impossible allocations fail cleanly (new (std::nothrow)
// answering null); under AddressSanitizer that needs this option, whatever
// the environment says.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

int main(int argc, char** argv)
{
    const std::filesystem::path state = LUMBRA_TEST_STATE_DIR;
    std::filesystem::create_directories(state);
    setenv("LUMBRA_LOG_DIR", (state / "log").c_str(), 0);
    setenv("LUMBRA_REGISTRY", (state / "registry.ini").c_str(), 0);
    setenv("LUMBRA_BUILD_DIR", LUMBRA_TEST_BUILD_DIR, 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
