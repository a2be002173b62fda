/*
 * Tests the class factory a module builds from its table of class templates. A local class counts
 * its live instances in g_alive and takes its creation result, and whether it returns nothing,
 * from two globals, so each case can steer creation before asking the factory for an object. The
 * tests check that only listed class ids get a factory, that every failed creation leaves a null
 * output and no live object, and that LockServer decides whether module_can_unload_now answers
 * S_OK or S_FALSE.
 */
#include "com/class_factory.h"

#include <gtest/gtest.h>

namespace {

constexpr CLSID CLSID_Made = make_guid("{0B7C3E20-1111-4222-8333-944455556666}");
constexpr CLSID CLSID_Other = make_guid("{0B7C3E21-1111-4222-8333-944455556666}");

// Live CMade count. Every case expects it back at zero, so a leaked or over-released object shows
// up.
int g_alive = 0;
// Read by CMade::create and put back to their defaults at the end of CreationOutcomes, so later
// tests get plain creation.
HRESULT g_create_result = S_OK;
bool g_create_null = false;

class CMade : public IUnknown, public com::CUnknown {
public:
    CMade()
        : CUnknown("made")
    {
        ++g_alive;
    }
    ~CMade() override { --g_alive; }
    LUMBRA_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown)
            return com::get_interface(static_cast<IUnknown*>(this), object);
        return CUnknown::NonDelegatingQueryInterface(iid, object);
    }
    // Reports g_create_result through hr and may return null even while hr says success, a case
    // the test expects the factory to answer with E_OUTOFMEMORY.
    static com::CUnknown* create(IUnknown*, HRESULT* hr)
    {
        *hr = g_create_result;
        return g_create_null ? nullptr : new CMade;
    }
};

// A single-entry table, so CLSID_Other has no factory here.
const com::ClassTemplate kClasses[] = {{"Made", &CLSID_Made, &CMade::create, "Both"}};

IClassFactory* factory()
{
    IClassFactory* f = nullptr;
    EXPECT_EQ(com::module_get_class_object(kClasses, CLSID_Made, IID_IClassFactory, reinterpret_cast<void**>(&f)),
              S_OK);
    return f;
}

TEST(ClassFactory, ServesOnlyItsClasses)
{
    // Starts non-null so the test can see a failing call clear the output.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(com::module_get_class_object(kClasses, CLSID_Other, IID_IClassFactory, &object),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(com::module_get_class_object(kClasses, CLSID_Made, IID_IClassFactory, nullptr), E_POINTER);
}

TEST(ClassFactory, CreationOutcomes)
{
    struct Case {
        const char* what;
        HRESULT create_result;
        bool create_null;
        IUnknown* outer;
        IID iid;
        HRESULT expected;
    };
    // Any non-null outer pointer asks for aggregation, which the expected result shows is refused
    // with CLASS_E_NOAGGREGATION.
    IUnknown* some_outer = reinterpret_cast<IUnknown*>(&g_alive);
    const Case cases[] = {
        {"plain", S_OK, false, nullptr, IID_IUnknown, S_OK},
        {"interface the object lacks", S_OK, false, nullptr, IID_IClassFactory, E_NOINTERFACE},
        {"aggregation", S_OK, false, some_outer, IID_IUnknown, CLASS_E_NOAGGREGATION},
        {"creation reports a failure", make_hresult(0x80A70300u), false, nullptr, IID_IUnknown,
         make_hresult(0x80A70300u)},
        {"creation returns nothing", S_OK, true, nullptr, IID_IUnknown, E_OUTOFMEMORY},
    };
    for (const Case& c : cases) {
        g_create_result = c.create_result;
        g_create_null = c.create_null;
        IClassFactory* f = factory();
        ASSERT_NE(f, nullptr);
        void* object = nullptr;
        EXPECT_EQ(f->CreateInstance(c.outer, c.iid, &object), c.expected) << c.what;
        if (SUCCEEDED(c.expected)) {
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(g_alive, 1) << c.what;
            static_cast<IUnknown*>(object)->Release();
        } else {
            EXPECT_EQ(object, nullptr) << c.what;
        }
        // Checked in every case: whether creation failed, returned nothing or gave an object
        // lacking the interface, no CMade may remain.
        EXPECT_EQ(g_alive, 0) << c.what << ": nothing may leak";
        f->Release();
    }
    g_create_result = S_OK;
    g_create_null = false;
}

// Getting and releasing a factory alone leaves the module unloadable. LockServer(1) keeps it held
// after the factory is released, until LockServer(0) balances it.
TEST(ClassFactory, LockServerHoldsTheModule)
{
    IClassFactory* f = factory();
    f->Release();
    EXPECT_EQ(com::module_can_unload_now(), S_OK);
    f = factory();
    f->LockServer(1);
    f->Release();
    EXPECT_EQ(com::module_can_unload_now(), S_FALSE);
    f = factory();
    f->LockServer(0);
    f->Release();
    EXPECT_EQ(com::module_can_unload_now(), S_OK);
}

}  // namespace
