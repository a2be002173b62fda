// The class served by the test module (test_module.cpp), shared by the module
// and the tests that load it.
#pragma once

#include "lumbra/com.h"

inline constexpr CLSID CLSID_TestObject = make_guid("{6F1E2A30-5B7C-4D8E-9F01-23456789ABCD}");
inline constexpr IID IID_ITestObject = make_guid("{6F1E2A31-5B7C-4D8E-9F01-23456789ABCD}");

struct ITestObject : IUnknown {
    // Serial number of this object within the module's current load: 1 for
    // the first object created after the module was (re)loaded.
    virtual ULONG Serial() = 0;

protected:
    ~ITestObject() = default;
};

// Extra export: objects of the module alive right now.
using TestModuleLiveObjectsFn = long (*)();
