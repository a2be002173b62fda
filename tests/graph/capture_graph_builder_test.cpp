/*
 * Tests the capture graph builder's output-file setup and the system device enumerator against the
 * framework's registries. Stock filters come from factory functions registered at run time.
 * make_mux returns a test source offering one AVI stream type, and make_writer returns a
 * CFakeWriter, which records the file name it is given in g_file. SetOutputFileName must fail
 * until both factories are registered, and then add both filters to the graph under fixed names
 * and connect them. The device test registers one category member and reaches it through a
 * moniker.
 */
#include "graph/capture_graph_builder.h"

#include <gtest/gtest.h>

#include <string>

#include "com/create_instance.h"
#include "graph/device_enum.h"
#include "graph/errors.h"
#include "graph/framework.h"
#include "graph/stock_registry.h"
#include "graph/testing/test_sink.h"
#include "graph/testing/test_source.h"

namespace {

using graph::testing::CTestSink;
using graph::testing::CTestSource;

// Written by CFakeWriter::SetFileName, so the test can see which path the builder gave the writer.
std::string g_file;

// A stand-in file writer: an input pin and IFileSinkFilter.
class CFakeWriter : public CTestSink, public IFileSinkFilter {
public:
    CFakeWriter()
        : CTestSink(nullptr)
    {
    }
    LUMBRA_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override
    {
        // Answers IFileSinkFilter itself and leaves every other interface to the test sink, so the
        // builder can reach the writer's file interface by query.
        if (iid == IID_IFileSinkFilter)
            return com::get_interface(static_cast<IFileSinkFilter*>(this), object);
        return CTestSink::NonDelegatingQueryInterface(iid, object);
    }
    HRESULT SetFileName(const char* name, const AM_MEDIA_TYPE*) override
    {
        g_file = name;
        return S_OK;
    }
    HRESULT GetCurFile(char*, ULONG) override { return E_NOTIMPL; }
};

// Factory for CLSID_AviMux: a test source offering one stream/AVI type with no format block,
// asking for one 64-byte buffer with alignment 1 and no prefix. Its output pin can then connect to
// the writer's input.
HRESULT make_mux(IBaseFilter** f)
{
    CMediaType avi(MEDIATYPE_Stream);
    avi.SetSubtype(MEDIASUBTYPE_Avi);
    avi.SetFormatType(FORMAT_None);
    auto* mux = new CTestSource({avi}, {1, 64, 1, 0});
    return com::get_interface(static_cast<IBaseFilter*>(mux), reinterpret_cast<void**>(f));
}

HRESULT make_writer(IBaseFilter** f)
{
    return com::get_interface(static_cast<IBaseFilter*>(new CFakeWriter), reinterpret_cast<void**>(f));
}

TEST(CaptureGraphBuilder, SetOutputFileNameAddsMuxAndWriter)
{
    // Makes the builder and the filter graph creatable by class id. The device test calls it
    // again, so each test stands on its own whatever the order.
    graph::register_framework_classes();
    ICaptureGraphBuilder2* builder = nullptr;
    ASSERT_EQ(com::co_create_instance(CLSID_CaptureGraphBuilder2, nullptr, IID_ICaptureGraphBuilder2,
                                      reinterpret_cast<void**>(&builder)),
              S_OK);
    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(com::co_create_instance(CLSID_FilterGraph, nullptr, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)),
              S_OK);
    ASSERT_EQ(builder->SetFiltergraph(graph), S_OK);

    IBaseFilter* mux = nullptr;
    IFileSinkFilter* sink = nullptr;
    // Before the factories are registered, the AVI path cannot create its parts. An RGB32 subtype
    // is refused as an invalid argument.
    EXPECT_EQ(builder->SetOutputFileName(&MEDIASUBTYPE_Avi, "/tmp/out.avi", &mux, &sink), REGDB_E_CLASSNOTREG)
        << "nothing registered the stock parts yet";
    EXPECT_EQ(builder->SetOutputFileName(&MEDIASUBTYPE_RGB32, "/tmp/out.avi", &mux, &sink), E_INVALIDARG);

    graph::register_stock_filter(CLSID_AviMux, &make_mux);
    graph::register_stock_filter(CLSID_FileWriter, &make_writer);
    // With both factories registered, the call creates the mux and the writer, passes the path to
    // the writer's SetFileName, and returns referenced mux and file-sink pointers.
    ASSERT_EQ(builder->SetOutputFileName(&MEDIASUBTYPE_Avi, "/tmp/out.avi", &mux, &sink), S_OK);
    EXPECT_EQ(g_file, "/tmp/out.avi");
    ASSERT_NE(mux, nullptr);
    ASSERT_NE(sink, nullptr);
    IBaseFilter* found = nullptr;
    // The builder names the filters it adds "AVI Mux" and "File writer". The mux found by name
    // must be the same object returned through mux.
    ASSERT_EQ(graph->FindFilterByName("AVI Mux", &found), S_OK);
    EXPECT_EQ(found, mux);
    found->Release();
    ASSERT_EQ(graph->FindFilterByName("File writer", &found), S_OK);
    IPin* in = nullptr;
    ASSERT_EQ(found->FindPin("In", &in), S_OK);
    IPin* to = nullptr;
    // A peer on the writer's input pin shows that the builder connected the mux to the writer.
    EXPECT_EQ(in->ConnectedTo(&to), S_OK) << "mux and writer are connected";
    if (to != nullptr)
        to->Release();
    in->Release();
    found->Release();
    mux->Release();
    sink->Release();
    builder->Release();
    // Once every reference the test took has been released, the graph's count must reach zero, so
    // nothing else is left holding it.
    EXPECT_EQ(graph->Release(), 0u);
}

TEST(DeviceEnum, ListsTheRegisteredCompressors)
{
    graph::register_framework_classes();
    ICreateDevEnum* devices = nullptr;
    ASSERT_EQ(com::co_create_instance(CLSID_SystemDeviceEnum, nullptr, IID_ICreateDevEnum,
                                      reinterpret_cast<void**>(&devices)),
              S_OK);
    IEnumMoniker* monikers = nullptr;
    // With no members in the category, the call returns S_FALSE and no enumerator.
    EXPECT_EQ(devices->CreateClassEnumerator(CLSID_VideoCompressorCategory, &monikers, 0), S_FALSE);
    EXPECT_EQ(monikers, nullptr);

    // The member's factory is make_writer, so binding its moniker creates a new CFakeWriter.
    graph::register_category_member(CLSID_VideoCompressorCategory, "Microsoft MPEG-4 Video Codec V3", &make_writer);
    ASSERT_EQ(devices->CreateClassEnumerator(CLSID_VideoCompressorCategory, &monikers, 0), S_OK);
    IMoniker* m = nullptr;
    ASSERT_EQ(monikers->Next(1, &m, nullptr), S_OK);
    char name[128];
    ASSERT_EQ(m->GetFriendlyName(name, sizeof name), S_OK);
    EXPECT_STREQ(name, "Microsoft MPEG-4 Video Codec V3");
    IBaseFilter* filter = nullptr;
    ASSERT_EQ(m->BindToObject(IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
    // The bound filter's only reference is the one handed back, so releasing it frees the filter.
    EXPECT_EQ(filter->Release(), 0u);
    m->Release();
    // Only one member is registered, so the second Next finds nothing.
    EXPECT_EQ(monikers->Next(1, &m, nullptr), S_FALSE);
    monikers->Release();
    devices->Release();
}

}  // namespace
