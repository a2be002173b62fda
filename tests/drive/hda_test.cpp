#include "drive/hda.h"
#include "drive/zuz/zuz.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

using platform::Event;
using platform::kWaitObject0;
using platform::kWaitTimeout;

namespace {

// A reader with no drive: its track_reload blocks until the test lets it go,
// so the tests can hold workers at a known point.
class HeldReader : public CHV_HDA {
public:
    using CHV_HDA::CHV_HDA;
    ~HeldReader() override { thread_wait(); }

    HDA_STATUS track_reload(uint32_t) override
    {
        started.fetch_add(1);
        platform::wait_for(go, platform::kInfinite);
        // The work area must still be there while a task runs.
        area_seen_by_task = work_area() != nullptr && work_area_size() >= kInitialWorkArea;
        return 0x1234;
    }
    HDA_STATUS worker2(uint32_t) override { return HDA_OK; }
    HDA_STATUS worker3(uint32_t) override { return HDA_OK; }
    HDA_STATUS worker4(uint32_t) override { return HDA_OK; }
    HDA_STATUS drive_open(uint8_t, uint8_t, const char*) override { return HDA_OK; }
    HDA_STATUS track_init() override { return HDA_OK; }
    HDA_STATUS hda_set(uint32_t code, intptr_t a, uint32_t b) override
    {
        HDA_STATUS st;
        return hda_set_fields(code, a, b, &st) ? st : HDA_E_ARG;
    }
    uint32_t track_next() override { return 0; }
    uint32_t hda_get(uint32_t, uint8_t*, uint32_t) override { return HDA_E_ARG; }
    uint32_t track_delv(uint32_t*) override { return 0; }
    HDA_STATUS feed_audio(uint8_t) override { return HDA_OK; }
    HDA_STATUS initial() override { return HDA_OK; }

    bool start_worker(platform::Thread& thread, std::function<uint32_t()> body) override
    {
        return !refuse_threads && CHV_HDA::start_worker(thread, std::move(body));
    }

    Event go{true, false};
    std::atomic<bool> refuse_threads{false};
    std::atomic<int> started{0};
    std::atomic<bool> area_seen_by_task{false};
};

// Lends areas from calloc and checks that each comes back once, with the
// size it was lent with; refuse makes it run out of memory.
class CountingSource : public WorkAreaSource {
public:
    uint8_t* take(size_t bytes) override
    {
        if (refuse)
            return nullptr;
        auto* area = static_cast<uint8_t*>(std::calloc(bytes, 1));
        lent[area] = bytes;
        return area;
    }
    void give_back(uint8_t* area, size_t bytes) override
    {
        ASSERT_EQ(lent.count(area), 1u);
        EXPECT_EQ(lent[area], bytes);
        lent.erase(area);
        std::free(area);
        ++returned;
    }

    std::map<uint8_t*, size_t> lent;
    int returned = 0;
    bool refuse = false;
};

}  // namespace

TEST(HdaThread, SeventeenthPostWaitsUntilARingEntryIsFree)
{
    HeldReader reader;
    for (uint32_t i = 0; i < 16; ++i)
        ASSERT_EQ(reader.thread_create(0, i), HDA_TASK_POSTED);

    Event posted(true, false);
    platform::Thread poster;
    poster.start([&] {
        HDA_STATUS st = reader.thread_create(0, 16);
        posted.set();
        return st;
    });
    EXPECT_EQ(platform::wait_for(posted, 150), kWaitTimeout);
    reader.go.set();
    EXPECT_EQ(platform::wait_for(posted, 5000), kWaitObject0);
    poster.join();
    EXPECT_EQ(poster.exit_code(), HDA_TASK_POSTED);
    reader.thread_wait();
    EXPECT_EQ(reader.started.load(), 17);
}

// A post whose thread cannot start queues nothing: more failed posts than
// the ring holds never block, and the next thread runs its own task.
TEST(HdaThread, FailedStartsLeaveTheRingAsItWas)
{
    HeldReader reader;
    reader.go.set();
    reader.refuse_threads = true;
    for (uint32_t i = 0; i < 40; ++i)
        ASSERT_EQ(reader.thread_create(0, i), HDA_E_THREAD);
    reader.refuse_threads = false;
    ASSERT_EQ(reader.thread_create(0, 99), HDA_TASK_POSTED);
    reader.thread_wait();
    EXPECT_EQ(reader.started.load(), 1);
}

TEST(HdaThread, DestroyingAReaderWaitsForRunningTasks)
{
    auto reader = std::make_unique<HeldReader>();
    HeldReader* raw = reader.get();
    ASSERT_EQ(reader->thread_create(0, 1), HDA_TASK_POSTED);
    ASSERT_EQ(reader->thread_create(0, 2), HDA_TASK_POSTED);

    Event destroyed(true, false);
    platform::Thread destroyer;
    destroyer.start([&] {
        reader.reset();
        destroyed.set();
        return 0u;
    });
    EXPECT_EQ(platform::wait_for(destroyed, 150), kWaitTimeout);
    raw->go.set();  // raw is still alive: the destructor waits for the tasks
    EXPECT_EQ(platform::wait_for(destroyed, 5000), kWaitObject0);
    destroyer.join();
}

TEST(HdaThread, TaskSeesTheWorkAreaAndUnknownKindsEndAtOnce)
{
    HeldReader reader;
    reader.go.set();
    EXPECT_EQ(reader.thread_create(7, 0), HDA_TASK_POSTED);  // ends without running a slot
    EXPECT_EQ(reader.thread_create(0, 5), HDA_TASK_POSTED);
    reader.thread_wait();
    EXPECT_EQ(reader.started.load(), 1);
    EXPECT_TRUE(reader.area_seen_by_task.load());
}

TEST(Hda, InfoCodes)
{
    HeldReader reader;
    struct Case {
        uint32_t code;
        uint32_t want;
    } cases[] = {
        {kInfoSegments, 1},  // no segment list is reported as one
        {kInfoType, 0xFF},   // not opened yet
        {kInfoDir, 1},      {kInfoAudioFollow, 1}, {kInfoSpeed, 1}, {27, HDA_E_ARG}, {0xFFFFFFFF, HDA_E_ARG},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reader.hda_info(c.code), c.want) << "code " << c.code;
}

TEST(Hda, SetFieldsChecksTheirArguments)
{
    HeldReader reader;
    EXPECT_EQ(reader.hda_set(kSetAudioFollow, 2, 0), HDA_E_ARG);
    EXPECT_EQ(reader.hda_info(kInfoAudioFollow), 1u);
    EXPECT_EQ(reader.hda_set(kSetAudioFollow, 0, 0), HDA_OK);
    EXPECT_EQ(reader.hda_info(kInfoAudioFollow), 0u);
    EXPECT_EQ(reader.hda_set(kSetCheckPair, 1, 0), HDA_E_FAIL);
    EXPECT_EQ(reader.hda_set(kSetCheckPair, 1, 1), HDA_OK);
    EXPECT_EQ(reader.hda_set(kSetArchiveBegin, 0, 1700000000u), HDA_OK);
    EXPECT_EQ(reader.hda_info(kInfoArvBegin), 1700000000u);
    uint32_t out = 99;
    EXPECT_EQ(reader.hda_set(kSetArchiveEnd, reinterpret_cast<intptr_t>(&out), 5), HDA_OK);
    EXPECT_EQ(out, 0u);  // trk_time seconds of an unopened reader
    EXPECT_EQ(reader.hda_info(kInfoArvEnd), 0u);
}

// Only a reader that can format overrides format(); the others must not
// report a format that never happened.
TEST(Hda, ReadersThatCannotFormatSaySo)
{
    HeldReader held;
    EXPECT_EQ(held.format(), HDA_E_NOTIMPL);
    CHV_ZUZ zuz;
    EXPECT_EQ(zuz.format(), HDA_E_NOTIMPL);
}

TEST(Hda, WorkAreaGrowsKeepingContentAndFailsCleanly)
{
    HeldReader reader;
    ASSERT_EQ(reader.work_area_size(), CHV_HDA::kInitialWorkArea);
    std::memset(reader.work_area(), 0xAB, reader.work_area_size());
    ASSERT_EQ(reader.tlb_grow(3, CHV_HDA::kInitialWorkArea), HDA_OK);
    ASSERT_EQ(reader.work_area_size(), 3u * CHV_HDA::kInitialWorkArea);
    EXPECT_EQ(reader.work_area()[CHV_HDA::kInitialWorkArea - 1], 0xAB);
    EXPECT_EQ(reader.work_area()[CHV_HDA::kInitialWorkArea], 0);
    EXPECT_EQ(reader.work_area()[reader.work_area_size() - 1], 0);

    EXPECT_EQ(reader.tlb_grow(0xFFFFFFFFu, 0xFFFFFFFFu), HDA_E_NOMEM);
    EXPECT_EQ(reader.work_area(), nullptr);
    EXPECT_EQ(reader.work_area_size(), 0u);
}

TEST(Hda, WorkAreaIsTakenFromTheReadersSourceAndGivenBack)
{
    CountingSource source;
    {
        HeldReader reader(&source);
        ASSERT_EQ(source.lent.size(), 1u);
        EXPECT_EQ(source.lent.begin()->first, reader.work_area());
        std::memset(reader.work_area(), 0xAB, reader.work_area_size());

        // Growing takes the larger area from the source, keeps the content
        // and gives the smaller one back.
        ASSERT_EQ(reader.tlb_grow(3, CHV_HDA::kInitialWorkArea), HDA_OK);
        ASSERT_EQ(source.lent.size(), 1u);
        EXPECT_EQ(source.lent.begin()->first, reader.work_area());
        EXPECT_EQ(source.lent.begin()->second, 3u * CHV_HDA::kInitialWorkArea);
        EXPECT_EQ(reader.work_area()[CHV_HDA::kInitialWorkArea - 1], 0xAB);
        EXPECT_EQ(reader.work_area()[CHV_HDA::kInitialWorkArea], 0);
        EXPECT_EQ(source.returned, 1);

        // A source out of memory: the area held is given back too.
        source.refuse = true;
        EXPECT_EQ(reader.tlb_grow(4, CHV_HDA::kInitialWorkArea), HDA_E_NOMEM);
        EXPECT_EQ(reader.work_area(), nullptr);
        EXPECT_EQ(reader.work_area_size(), 0u);
        EXPECT_TRUE(source.lent.empty());
        source.refuse = false;
        ASSERT_EQ(reader.tlb_grow(1, CHV_HDA::kInitialWorkArea), HDA_OK);
    }
    // The reader's end gives back the last area.
    EXPECT_TRUE(source.lent.empty());
    EXPECT_EQ(source.returned, 3);
}
