// The archive graph as the workflow builds it around the source filter
// module: which filters it holds and how they are joined, and the steps
// that fail with the player's messages.
#include "player/export/archive_graph.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "graph/pin_helpers.h"
#include "platform/message_box.h"
#include "player/core/playback_session.h"
#include "player/support/recordings.h"
#include "support/scratch.h"
#include "support/test_files.h"

using namespace player;

namespace {

// Writes an archive with or without sound and opens it without playing. Playback is stopped and
// detached and the session's graph released, so the source filter can join another graph; then its
// filter interface is taken.
struct OpenedArchive {
    PlaybackSession session;
    ComRef<IBaseFilter> filter;

    explicit OpenedArchive(bool audio)
    {
        const std::string path = test_file_path(audio ? "a.avr" : "n.avr");
        player_test::ZuzArchivePlan plan;
        plan.audio = audio;
        EXPECT_TRUE(player_test::write_zuz_archive(path, plan));
        MediaChoice c;
        std::string error;
        EXPECT_TRUE(choose_file(path, &c, &error)) << error;
        SessionOptions o;
        o.start_playing = false;
        EXPECT_EQ(session.open(c, o), S_OK);
        session.play().stop();
        session.play().detach();
        session.graph().release();  // the archive graph takes the filter
        session.source()->QueryInterface(IID_IBaseFilter, filter.put_void());
    }
};

// Enumerates every filter in the graph by name. QueryFilterInfo adds a reference to pGraph, which
// has to be released for each filter.
std::set<std::string> filter_names(IGraphBuilder* graph)
{
    std::set<std::string> names;
    ComRef<IEnumFilters> list;
    graph->EnumFilters(list.put());
    ComRef<IBaseFilter> f;
    while (list && list->Next(1, f.put(), nullptr) == S_OK) {
        FILTER_INFO info{};
        f->QueryFilterInfo(&info);
        names.insert(info.achName);
        if (info.pGraph)
            info.pGraph->Release();
    }
    return names;
}

// True only when the named pin exists and has a peer.
bool connected(IBaseFilter* filter, const char* pin_name)
{
    ComRef<IPin> pin, other;
    return SUCCEEDED(filter->FindPin(pin_name, pin.put())) && SUCCEEDED(pin->ConnectedTo(other.put()));
}

TEST(ArchiveGraph, TheChannelsPinGoesThroughDecoderAndEncoderAndTheSoundStraightIn)
{
    for (const bool audio : {true, false}) {
        SCOPED_TRACE(audio ? "with sound" : "without sound");
        OpenedArchive a(audio);
        test_support::ScratchDir dir;
        ArchiveGraph g;
        // Channel 2 is built, so Video02 must be connected and Video00 must not.
        ASSERT_EQ(g.build(a.filter.get(), 2, 1, false, audio, dir.file("x.avi")), S_OK);
        const std::set<std::string> names = filter_names(g.graph());
        EXPECT_TRUE(names.count("HVS"));
        EXPECT_TRUE(names.count(kMpeg4DecoderName));
        EXPECT_TRUE(names.count("MPEG4 Encoder"));
        // The source, decoder and encoder are named above; the multiplexer and file writer bring
        // the count to 5.
        EXPECT_EQ(names.size(), 5u) << "with the multiplexer and the file writer";
        EXPECT_TRUE(connected(a.filter.get(), "Video02"));
        EXPECT_FALSE(connected(a.filter.get(), "Video00"));
        EXPECT_EQ(connected(a.filter.get(), "Audio PIN"), audio);
        g.release();
        EXPECT_FALSE(connected(a.filter.get(), "Video02")) << "release takes the filter out again";
    }
}

TEST(ArchiveGraph, ABadChannelBuildsNothing)
{
    OpenedArchive a(false);
    test_support::ScratchDir dir;
    ArchiveGraph g;
    // Channel 16 and a null filter both fail, and neither leaves a graph behind.
    EXPECT_TRUE(FAILED(g.build(a.filter.get(), 16, 1, false, false, dir.file("x.avi"))));
    EXPECT_TRUE(FAILED(g.build(nullptr, 0, 1, false, false, dir.file("x.avi"))));
    EXPECT_FALSE(g.built());
}

}  // namespace
