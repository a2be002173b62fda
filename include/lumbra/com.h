// The component model both deliverables share: result codes, GUIDs and the
// IUnknown / IClassFactory contracts, plus the signatures of the four entry
// points an in-process module exports. The player includes this without
// linking any module; modules and the player agree on the object layout
// because both are built from these declarations with the same compiler.
//
// Interfaces are abstract classes of pure virtual functions without a virtual
// destructor, so the function table holds exactly the declared methods in
// declaration order (QueryInterface, AddRef, Release first). Objects are
// destroyed only through Release.
#pragma once

#include <cstddef>
#include <cstdint>

using HRESULT = int32_t;
using ULONG = uint32_t;
using DWORD = uint32_t;
using BOOL = int32_t;
using LONG = int32_t;
using BYTE = uint8_t;
using LONG_PTR = intptr_t;
using DWORD_PTR = uintptr_t;
// Times of the filter graph: 100-ns units.
using REFERENCE_TIME = int64_t;

inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Casts the conventional hexadecimal spellings (0x8000xxxx) into HRESULT.
inline constexpr HRESULT make_hresult(uint32_t value) { return static_cast<HRESULT>(value); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT NOERROR = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = make_hresult(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = make_hresult(0x80004002u);
inline constexpr HRESULT E_POINTER = make_hresult(0x80004003u);
inline constexpr HRESULT E_ABORT = make_hresult(0x80004004u);
inline constexpr HRESULT E_FAIL = make_hresult(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = make_hresult(0x8000FFFFu);
inline constexpr HRESULT E_OUTOFMEMORY = make_hresult(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = make_hresult(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = make_hresult(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = make_hresult(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = make_hresult(0x80040154u);
inline constexpr HRESULT SELFREG_E_CLASS = make_hresult(0x80040201u);

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i])
            return false;
    }
    return true;
}

namespace lumbra::detail {

constexpr int hex_digit(char c)
{
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

constexpr uint64_t hex_field(const char* text, int from, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        const int d = hex_digit(text[from + i]);
        if (d < 0)
            throw "bad hexadecimal digit in GUID literal";  // compile-time only
        value = value * 16 + static_cast<uint64_t>(d);
    }
    return value;
}

}  // namespace lumbra::detail

// A GUID from its registry spelling, at compile time:
//   constexpr GUID CLSID_X = make_guid("{36A723CF-0C11-0368-2213-4628212160C9}");
// A malformed literal does not compile (use in a constexpr context).
// Run-time parsing with an error result is com::guid_from_string.
consteval GUID make_guid(const char (&text)[39])
{
    using lumbra::detail::hex_field;
    if (text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-' || text[37] != '}') {
        throw "GUID literal must look like {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    }
    GUID g{};
    g.Data1 = static_cast<uint32_t>(hex_field(text, 1, 8));
    g.Data2 = static_cast<uint16_t>(hex_field(text, 10, 4));
    g.Data3 = static_cast<uint16_t>(hex_field(text, 15, 4));
    g.Data4[0] = static_cast<uint8_t>(hex_field(text, 20, 2));
    g.Data4[1] = static_cast<uint8_t>(hex_field(text, 22, 2));
    for (int i = 0; i < 6; ++i)
        g.Data4[2 + i] = static_cast<uint8_t>(hex_field(text, 25 + 2 * i, 2));
    return g;
}

inline constexpr GUID GUID_NULL{};
inline constexpr IID IID_IUnknown = make_guid("{00000000-0000-0000-C000-000000000046}");
inline constexpr IID IID_IClassFactory = make_guid("{00000001-0000-0000-C000-000000000046}");

// Every object of the component model. Any thread may call these unless an
// interface says otherwise; reference counts are exact and atomic.
struct IUnknown {
    // *object receives the interface (AddRef'd) or null; E_POINTER for a null
    // object, E_NOINTERFACE for an interface the object lacks.
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    // Destroys the object when the count reaches 0; returns the new count.
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
    // outer must be null: no class of ours is aggregated (CLASS_E_NOAGGREGATION).
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    // Keeps the module loaded while locked (true) without a live object.
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

// The entry points of an in-process module, exported with C linkage:
//   HRESULT DllGetClassObject(REFCLSID, REFIID, void**)  class factory or CLASS_E_CLASSNOTAVAILABLE
//   HRESULT DllCanUnloadNow()                            S_OK when no object and no lock is alive
//   HRESULT DllRegisterServer() / DllUnregisterServer()
using DllGetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
