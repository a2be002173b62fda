// The record of source reads: byte ranges to merged sector ranges.
#include "player/evidence/read_record.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using evidence::SectorRange;
using Reads = std::vector<std::pair<uint64_t, uint64_t>>;  // offset, bytes

// Feeds every read into a fresh ReadRecord and returns its merged sector ranges.
std::vector<SectorRange> record(const Reads& reads)
{
    evidence::ReadRecord r;
    for (auto [offset, bytes] : reads)
        r.on_read(offset, bytes);
    return r.ranges();
}

}  // namespace

TEST(ReadRecord, MergesReadsIntoSectorRanges)
{
    // Reads cover whole sectors: bytes 100 to 1099 touch sectors 0 to 2, giving {0,3}. Bytes 512
    // to 4095 fill sectors 1 to 7, joining {0,1} and {8,1} into {0,9}. A zero-length read is
    // ignored, and so is one whose end would pass 2^64.
    const struct {
        const char* what;
        Reads reads;
        std::vector<SectorRange> ranges;
    } rows[] = {
        {"nothing", {}, {}},
        {"one sector", {{512, 512}}, {{1, 1}}},
        {"an unaligned archive read covers its sectors", {{100, 1000}}, {{0, 3}}},
        {"adjacent reads join", {{0, 512}, {512, 1024}}, {{0, 3}}},
        {"a repeat adds nothing", {{1024, 4096}, {2048, 512}}, {{2, 8}}},
        {"a read bridges two ranges", {{0, 512}, {4096, 512}, {512, 3584}}, {{0, 9}}},
        {"apart stays apart", {{0, 512}, {2048, 512}}, {{0, 1}, {4, 1}}},
        {"out of order", {{8192, 512}, {0, 512}, {4096, 1024}}, {{0, 1}, {8, 2}, {16, 1}}},
        {"a read swallows those inside it", {{1024, 512}, {3072, 512}, {0, 8192}}, {{0, 16}}},
        {"empty and wrapping reads are ignored", {{512, 0}, {~0ull - 10, 100}}, {}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(record(row.reads), row.ranges) << row.what;
}

TEST(ReadRecord, RecordsWhileInstalledFromEveryThread)
{
    // While recording exists, report_read from any thread lands in its record. Four threads of
    // 1000 adjacent sectors each merge into the single range 0+4000.
    evidence::ReadRecording recording;
    std::vector<std::thread> threads;
    for (uint64_t t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (uint64_t k = 0; k < 1000; ++k)
                platform::report_read((t * 1000 + k) * 512, 512);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(recording.record().ranges(), (std::vector<SectorRange>{{0, 4000}}));
}

TEST(ReadRecord, AMutedThreadReportsNothingOthersDo)
{
    evidence::ReadRecording recording;
    std::thread muted([] {
        // Muting holds only on this thread and nests: a nested mute ending does not lift the outer
        // one. The other thread and the main thread still record.
        platform::ReadTraceMute mute;
        {
            platform::ReadTraceMute nested;
        }
        platform::report_read(0, 512);  // still muted after the nested one went
    });
    muted.join();
    std::thread other([] { platform::report_read(8 * 512, 512); });
    other.join();
    platform::report_read(16 * 512, 512);
    EXPECT_EQ(recording.record().ranges(), (std::vector<SectorRange>{{8, 1}, {16, 1}}));
}

TEST(ReadRecord, NothingIsRecordedOnceRemoved)
{
    std::vector<SectorRange> after;
    {
        evidence::ReadRecording recording;
        platform::report_read(0, 512);
        // The ranges are copied out while the recording still exists; the later read must not
        // appear in them.
        after = recording.record().ranges();
    }
    platform::report_read(4096, 512);  // no trace: nothing to crash into
    EXPECT_EQ(after, (std::vector<SectorRange>{{0, 1}}));
}
