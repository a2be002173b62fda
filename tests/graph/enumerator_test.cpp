/*
 * Checks that the pin, media type, filter and moniker enumerators keep one shared contract, using
 * a generic driver over three entries named a, b and c. Handed adapts each item kind to a name and
 * a way to free it. next fetches a batch and turns it into names. expect_enumerates_abc runs the
 * whole contract and then releases both the enumerator and a clone taken partway through. The pin
 * enumerator is also checked to report being out of sync when the filter gains a pin, until Reset.
 */
#include "graph/enumerator.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graph/device_enum.h"
#include "graph/enum_filters.h"
#include "graph/enum_pins.h"
#include "graph/source.h"
#include "graph/source_stream.h"
#include "graph/testing/test_sink.h"

namespace {

// What the enumerator under test hands out, by name, and how to let it go.
template <class Item>
struct Handed {
    // Turns an item into the name the test compares: the reported name for pins and monikers, and
    // a letter derived from sample size for media types.
    std::function<std::string(Item*)> name;
    // Frees one item returned by Next: Release for interfaces, delete_media_type for media types.
    std::function<void(Item*)> release;
};

// Up to count entries from e by name; *hr gets Next's answer.
template <class Enum, class Item>
std::vector<std::string> next(Enum* e, ULONG count, const Handed<Item>& handed, HRESULT* hr)
{
    // The slots start null, so an entry Next did not fill is never touched.
    std::vector<Item*> items(count, nullptr);
    // Starts at a value Next must overwrite. The loop also stops at count, so an oversized fetched
    // never reads past the array.
    ULONG fetched = 99;
    *hr = e->Next(count, items.data(), &fetched);
    std::vector<std::string> names;
    for (ULONG i = 0; i < fetched && i < count; ++i) {
        names.push_back(handed.name(items[i]));
        handed.release(items[i]);
    }
    return names;
}

// The contract every enumerator keeps, on one over the entries a, b, c.
template <class Enum, class Item>
void expect_enumerates_abc(Enum* e, const Handed<Item>& handed)
{
    using V = std::vector<std::string>;
    Item* one = nullptr;
    HRESULT hr = S_OK;
    // A null output array is rejected. Asking for more than one item without a place to report how
    // many came back is invalid.
    EXPECT_EQ(e->Next(1, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(e->Next(2, &one, nullptr), E_INVALIDARG) << "more than one needs a count back";

    // Walking a, b, c two at a time: the first batch is full and returns S_OK, the second gets
    // only c and returns S_FALSE, and a further Next at the end returns S_FALSE with nothing.
    EXPECT_EQ(next(e, 2, handed, &hr), (V{"a", "b"}));
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(next(e, 2, handed, &hr), (V{"c"}));
    EXPECT_EQ(hr, S_FALSE) << "fewer than asked";
    EXPECT_EQ(e->Next(1, &one, nullptr), S_FALSE);

    // After Reset and Skip(1) the cursor is at b. The clone copies that position, so it later
    // starts from b while the original moves on.
    EXPECT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(e->Skip(1), S_OK);
    Enum* clone = nullptr;
    ASSERT_EQ(e->Clone(&clone), S_OK);
    EXPECT_EQ(next(e, 1, handed, &hr), (V{"b"}));
    // Skipping past the end returns S_FALSE and leaves the cursor at the end. Skipping by the
    // largest ULONG must not wrap the position back to the start.
    EXPECT_EQ(e->Skip(5), S_FALSE) << "past the end";
    EXPECT_EQ(next(e, 1, handed, &hr), V{});
    EXPECT_EQ(e->Skip(0xFFFFFFFFu), S_FALSE);
    EXPECT_EQ(next(e, 1, handed, &hr), V{}) << "a huge skip stays at the end";
    EXPECT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(next(e, 1, handed, &hr), (V{"a"}));
    // The original is released before the clone is used, so the clone must hold its own references
    // to what it enumerates.
    e->Release();

    // The clone has a cursor (and references) of its own.
    EXPECT_EQ(next(clone, 3, handed, &hr), (V{"b", "c"}));
    EXPECT_EQ(hr, S_FALSE);
    clone->Release();
}

// Types that differ only in sample size, so sizes 1, 2 and 3 can be named "a", "b" and "c".
CMediaType sized_type(ULONG size)
{
    CMediaType t(MEDIATYPE_Stream);
    t.SetSubtype(MEDIASUBTYPE_RGB32);
    t.SetFormatType(FORMAT_None);
    t.SetSampleSize(size);
    return t;
}

// Offers three types told apart by their sample size 1, 2, 3.
class CThreeTypePin : public graph::CSourceStream {
public:
    CThreeTypePin(graph::CSource* filter, const char* name)
        : CSourceStream("pin", nullptr, filter, name)
    {
    }
    // Positions 0 to 2 give sample sizes 1 to 3. Any other position returns VFW_S_NO_MORE_ITEMS,
    // which ends the type list.
    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        if (position < 0 || position > 2)
            return VFW_S_NO_MORE_ITEMS;
        *type = sized_type(position + 1);
        return S_OK;
    }
    // These tests never stream, so buffer sizing and filling are stubs.
    HRESULT DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    HRESULT FillBuffer(IMediaSample*) override { return S_FALSE; }
};

class CPinsSource : public graph::CSource {
public:
    CPinsSource()
        : CSource("pins source", GUID_NULL)
    {
        // Starts with pins a, b and c; add appends more later to put open enumerators out of sync.
        for (const char* name : {"a", "b", "c"})
            add(name);
    }
    // The pins are destroyed in the destructor body, while the CSource base still exists.
    ~CPinsSource() override { pins.clear(); }
    void add(const char* name) { pins.push_back(std::make_unique<CThreeTypePin>(this, name)); }
    std::vector<std::unique_ptr<CThreeTypePin>> pins;
};

// QueryPinInfo adds a reference to the owning filter, which is released at once; only the name is
// kept.
std::string pin_name(IPin* pin)
{
    PIN_INFO info{};
    pin->QueryPinInfo(&info);
    info.pFilter->Release();
    return info.achName;
}

std::string moniker_name(IMoniker* moniker)
{
    // Zeroed and 16 bytes long, enough for the short test names and their terminator.
    char name[16] = {};
    moniker->GetFriendlyName(name, sizeof name);
    return name;
}

template <class Item>
void release(Item* item)
{
    item->Release();
}

const Handed<IPin> kPinNames{pin_name, release<IPin>};

TEST(Enumerator, PinsOfAFilterAndOutOfSyncWhenTheyChange)
{
    auto* source = new CPinsSource;
    source->AddRef();
    IEnumPins* pins = nullptr;
    ASSERT_EQ(source->EnumPins(&pins), S_OK);
    // The contract releases this enumerator, so a new one is fetched below.
    expect_enumerates_abc(pins, kPinNames);

    ASSERT_EQ(source->EnumPins(&pins), S_OK);
    // A pin added after the enumerator was made puts it out of sync. Next and Skip report
    // VFW_E_ENUM_OUT_OF_SYNC until Reset, after which all four pins are seen.
    source->add("d");
    IPin* pin = nullptr;
    EXPECT_EQ(pins->Next(1, &pin, nullptr), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(pins->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(pins->Reset(), S_OK);
    HRESULT hr = S_OK;
    EXPECT_EQ(next(pins, 5, kPinNames, &hr), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(hr, S_FALSE);
    pins->Release();
    // Zero shows that neither enumerator, nor the clone, kept a reference on the filter.
    EXPECT_EQ(source->Release(), 0u) << "the enumerators let the filter go";
}

TEST(Enumerator, MediaTypesOfAPin)
{
    auto* source = new CPinsSource;
    source->AddRef();
    IEnumMediaTypes* types = nullptr;
    ASSERT_EQ(source->pins[0]->EnumMediaTypes(&types), S_OK);
    // Sample size 1 maps to "a", 2 to "b" and 3 to "c".
    const Handed<AM_MEDIA_TYPE> by_size{[](AM_MEDIA_TYPE* t) { return std::string(1, 'a' + t->lSampleSize - 1); },
                                        delete_media_type};
    expect_enumerates_abc(types, by_size);
    EXPECT_EQ(source->Release(), 0u);
}

TEST(Enumerator, FiltersOfASnapshotHeldWhileEnumerating)
{
    std::map<IBaseFilter*, std::string> names;
    std::vector<IBaseFilter*> filters;
    for (const char* name : {"a", "b", "c"}) {
        auto* sink = new graph::testing::CTestSink;
        sink->AddRef();
        filters.push_back(sink);
        names[sink] = name;
    }
    IEnumFilters* e = nullptr;
    // The enumerator is built over a copy of the list. Each count staying above zero after the
    // test's own release shows that the enumerator took a reference on every filter.
    ASSERT_EQ(graph::CEnumFilters::create(graph::FilterList(filters), &e), S_OK);
    for (IBaseFilter* f : filters)
        EXPECT_GT(f->Release(), 0u) << "the enumerator holds each filter";
    expect_enumerates_abc(e, Handed<IBaseFilter>{[&](IBaseFilter* f) { return names[f]; }, release<IBaseFilter>});
}

TEST(Enumerator, MonikersOfACategory)
{
    std::vector<graph::CategoryMember> members;
    // The members have no factory, because only their friendly names are read.
    for (const char* name : {"a", "b", "c"})
        members.push_back({name, nullptr});
    IEnumMoniker* e = nullptr;
    ASSERT_EQ(graph::CEnumMoniker::create(graph::MonikerList(members), &e), S_OK);
    expect_enumerates_abc(e, Handed<IMoniker>{moniker_name, release<IMoniker>});
}

}  // namespace
