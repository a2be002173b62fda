/*
 * Tests object creation through the registry. The test module is registered as an installer would
 * register it, then com::co_create_instance finds it, loads it on demand, and unloads it when
 * free_unused_libraries runs with no objects alive. Each test gets its own registry file through
 * LUMBRA_REGISTRY and has LUMBRA_BUILD_DIR removed, so only tests that set that variable again can
 * find the module by searching the build tree. The fixture saves and restores the variable and
 * calls free_unused_libraries on teardown, so modules with no live objects are dropped between
 * tests.
 */
#include "com/create_instance.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "com/module_cache.h"
#include "com/registration.h"
#include "platform/registry.h"
#include "tests/com/test_module.h"

namespace {

namespace fs = std::filesystem;

// Asks the loader whether the module is already mapped without loading it (RTLD_NOLOAD). A handle
// returned this way adds a reference, so it is closed at once to leave the count as it was.
bool module_mapped()
{
    void* handle = dlopen(LUMBRA_TEST_MODULE, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

// Each test gets a registry file in a fresh temporary folder and no build
// tree to search, unless it asks for one.
class CreateInstance : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the name of the folder
        // it created.
        char pattern[] = "/tmp/lumbra-com-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // Saved so TearDown can put it back and the build-tree tests can turn the search on again.
        const char* build = getenv("LUMBRA_BUILD_DIR");
        if (build != nullptr)
            saved_build_dir_ = build;
        // Points the registry at a file inside the new folder, so registrations are removed with
        // the folder.
        setenv("LUMBRA_REGISTRY", (folder_ / "registry.ini").c_str(), 1);
        unsetenv("LUMBRA_BUILD_DIR");
    }
    void TearDown() override
    {
        com::free_unused_libraries();
        if (!saved_build_dir_.empty())
            setenv("LUMBRA_BUILD_DIR", saved_build_dir_.c_str(), 1);
        fs::remove_all(folder_);
    }
    // Registers the module as its installer would: load it, call its
    // DllRegisterServer, unload it.
    void register_module()
    {
        void* handle = dlopen(LUMBRA_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        auto reg = reinterpret_cast<DllRegisterServerFn>(dlsym(handle, "DllRegisterServer"));
        ASSERT_NE(reg, nullptr);
        EXPECT_EQ(reg(), S_OK);
        // The handle is closed right after registering, which is why the creation test expects the
        // module unmapped before its first create.
        dlclose(handle);
    }
    // Creates the test class asking directly for ITestObject. If creation fails, it returns null
    // and records a failed expectation.
    ITestObject* create()
    {
        ITestObject* object = nullptr;
        EXPECT_EQ(
            com::co_create_instance(CLSID_TestObject, nullptr, IID_ITestObject, reinterpret_cast<void**>(&object)),
            S_OK);
        return object;
    }
    fs::path folder_;
    std::string saved_build_dir_;
};

TEST_F(CreateInstance, RegistrationWritesTheClassKeys)
{
    register_module();
    namespace reg = platform::registry;
    // The registry spelling of CLSID_TestObject, the key under which registration writes the class
    // name, the module path and the threading model.
    const std::string key = "CLSID\\{6F1E2A30-5B7C-4D8E-9F01-23456789ABCD}";
    std::string value;
    ASSERT_TRUE(reg::get_string(reg::Hive::ClassesRoot, key, "", &value));
    EXPECT_EQ(value, "Lumbra Test Object");
    ASSERT_TRUE(reg::get_string(reg::Hive::ClassesRoot, key + "\\InprocServer32", "", &value));
    // Compared as canonical paths because the registered path may be spelled differently from
    // LUMBRA_TEST_MODULE.
    EXPECT_EQ(fs::canonical(value), fs::canonical(LUMBRA_TEST_MODULE));
    ASSERT_TRUE(reg::get_string(reg::Hive::ClassesRoot, key + "\\InprocServer32", "ThreadingModel", &value));
    EXPECT_EQ(value, "Both");
}

TEST_F(CreateInstance, ModuleStaysWhileObjectsLiveAndIsReloadedAfterUnload)
{
    register_module();
    ASSERT_FALSE(module_mapped());

    ITestObject* first = create();
    ASSERT_NE(first, nullptr);
    ITestObject* second = create();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->Serial(), 1u);
    EXPECT_EQ(second->Serial(), 2u);
    EXPECT_TRUE(module_mapped());

    // Opened only to reach the extra export. This handle also keeps the module mapped, which is
    // why it is closed before the final unload check.
    void* handle = dlopen(LUMBRA_TEST_MODULE, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto live = reinterpret_cast<TestModuleLiveObjectsFn>(dlsym(handle, "TestModuleLiveObjects"));
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live(), 2);

    EXPECT_EQ(first->Release(), 0u);
    EXPECT_EQ(live(), 1) << "releasing the last reference frees the object";
    com::free_unused_libraries();
    EXPECT_TRUE(module_mapped()) << "an object is alive: the module stays";
    EXPECT_EQ(second->Serial(), 2u);

    EXPECT_EQ(second->Release(), 0u);
    EXPECT_EQ(live(), 0);
    dlclose(handle);
    com::free_unused_libraries();
    EXPECT_FALSE(module_mapped()) << "no object left: the module is unloaded";
    EXPECT_FALSE(com::ModuleCache::instance().is_loaded(LUMBRA_TEST_MODULE));

    // A fresh load: the module's state starts over, nothing stale is called.
    ITestObject* again = create();
    ASSERT_NE(again, nullptr);
    // Serial restarts at 1 because the counter lives in the module and was discarded along with
    // it.
    EXPECT_EQ(again->Serial(), 1u);
    again->Release();
}

// With no registry entry and no build tree to search, creation returns REGDB_E_CLASSNOTREG and
// clears the output. A null output pointer is refused with E_POINTER.
TEST_F(CreateInstance, UnknownClassFails)
{
    constexpr CLSID kNobody = make_guid("{DEADBEEF-0000-4000-8000-000000000001}");
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(com::co_create_instance(kNobody, nullptr, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(com::co_create_instance(kNobody, nullptr, IID_IUnknown, nullptr), E_POINTER);
}

// The class id points at the real module, which does not list it. Creation reports
// REGDB_E_CLASSNOTREG, while asking for the factory reports CLASS_E_CLASSNOTAVAILABLE.
TEST_F(CreateInstance, ModuleWithoutTheClassAnswersClassNotAvailable)
{
    constexpr CLSID kNobody = make_guid("{DEADBEEF-0000-4000-8000-000000000002}");
    ASSERT_EQ(com::register_class(kNobody, "Nobody", LUMBRA_TEST_MODULE, "Both"), S_OK);
    void* object = nullptr;
    EXPECT_EQ(com::co_create_instance(kNobody, nullptr, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    IClassFactory* factory = nullptr;
    EXPECT_EQ(com::co_get_class_object(kNobody, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              CLASS_E_CLASSNOTAVAILABLE);
}

TEST_F(CreateInstance, UnregisteredModuleIsFoundInTheBuildTree)
{
    if (saved_build_dir_.empty())
        GTEST_SKIP() << "LUMBRA_BUILD_DIR not set";
    setenv("LUMBRA_BUILD_DIR", saved_build_dir_.c_str(), 1);
    ITestObject* object = create();
    ASSERT_NE(object, nullptr);
    object->Release();
}

// A registered path to a file that does not exist does not end the lookup: with the build tree set
// again, creation still finds the module.
TEST_F(CreateInstance, StaleRegistrationFallsBackToTheSearch)
{
    if (saved_build_dir_.empty())
        GTEST_SKIP() << "LUMBRA_BUILD_DIR not set";
    ASSERT_EQ(com::register_class(CLSID_TestObject, "Test", (folder_ / "gone.so").string(), "Both"), S_OK);
    setenv("LUMBRA_BUILD_DIR", saved_build_dir_.c_str(), 1);
    ITestObject* found = create();
    ASSERT_NE(found, nullptr);
    found->Release();
}

// A class registered in process is tried before the registry, and its E_NOTIMPL is what creation
// returns. called is static so the capture-less lambda can set it.
TEST_F(CreateInstance, InprocClassesComeFirst)
{
    static bool called = false;
    com::register_inproc_class(CLSID_TestObject, [](REFIID, void** object) -> HRESULT {
        called = true;
        *object = nullptr;
        return E_NOTIMPL;
    });
    void* object = nullptr;
    EXPECT_EQ(com::co_create_instance(CLSID_TestObject, nullptr, IID_IUnknown, &object), E_NOTIMPL);
    EXPECT_TRUE(called);
    // Removed so later tests reach the registered module again.
    com::unregister_inproc_class(CLSID_TestObject);
}

}  // namespace
