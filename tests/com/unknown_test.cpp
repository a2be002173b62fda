/*
 * Tests the reference counting of com::CUnknown through a small probe class whose destructor sets
 * a flag owned by the test. The tests check that a new object adds one to module_object_count and
 * that queries add references. They also check that IUnknown comes back at the same address, that
 * AddRef and Release return exact counts, and that the last Release destroys the object and
 * restores the module count.
 */
#include "com/unknown.h"

#include <gtest/gtest.h>

#include "com/module.h"

namespace {

constexpr IID IID_IProbe = make_guid("{0B7C3E10-1111-4222-8333-944455556666}");

struct IProbe : IUnknown {
    virtual int Value() = 0;
};

class CProbe : public IProbe, public com::CUnknown {
public:
    explicit CProbe(bool* destroyed)
        : CUnknown("probe"),
          destroyed_(destroyed)
    {
    }
    ~CProbe() override { *destroyed_ = true; }
    LUMBRA_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IProbe || iid == IID_IUnknown)
            return com::get_interface(static_cast<IProbe*>(this), object);
        return CUnknown::NonDelegatingQueryInterface(iid, object);
    }
    int Value() override { return 7; }

private:
    bool* destroyed_;
};

TEST(Unknown, LastReleaseDestroysAndCountsAreExact)
{
    const long objects_before = com::module_object_count();
    bool destroyed = false;
    // Created with no reference held: the first query brings the count to 1, so the following
    // AddRef returns 2.
    auto* probe = new CProbe(&destroyed);
    EXPECT_EQ(com::module_object_count(), objects_before + 1);

    IProbe* itf = nullptr;
    ASSERT_EQ(probe->NonDelegatingQueryInterface(IID_IProbe, reinterpret_cast<void**>(&itf)), S_OK);
    EXPECT_EQ(itf->AddRef(), 2u);
    IUnknown* unk = nullptr;
    ASSERT_EQ(itf->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
    EXPECT_EQ(static_cast<void*>(unk), static_cast<void*>(itf)) << "IUnknown identity";
    // Returns 2 because the IUnknown query had added a third reference.
    EXPECT_EQ(unk->Release(), 2u);
    EXPECT_EQ(itf->Release(), 1u);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(itf->Release(), 0u);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(com::module_object_count(), objects_before);
}

TEST(Unknown, QueryInterfaceFailures)
{
    bool destroyed = false;
    auto* probe = new CProbe(&destroyed);
    // Takes the only reference by hand because neither query below succeeds, so the final Release
    // drops the count to zero and destroys the probe.
    probe->NonDelegatingAddRef();
    EXPECT_EQ(probe->QueryInterface(IID_IProbe, nullptr), E_POINTER);
    void* object = reinterpret_cast<void*>(1);
    // For an interface the probe lacks, the output is cleared as well as E_NOINTERFACE returned.
    EXPECT_EQ(probe->QueryInterface(IID_IClassFactory, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    probe->Release();
    EXPECT_TRUE(destroyed);
}

}  // namespace
