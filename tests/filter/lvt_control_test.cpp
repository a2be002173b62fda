/*
 * Tests the Engine's control calls against FakeReader through EngineTest, where reader points at
 * the reader the engine made last. It covers OpenDrive's checks and its reuse of an open drive,
 * what each call does with no drive open, and how GetInfo, SetSpeed, SetActivePins, SearchEvents,
 * GetPos, SeekPos and SetSingleStep turn their arguments into reader calls or answers.
 */
#include <gtest/gtest.h>

#include "tests/filter/engine_fixture.h"

namespace lvt::testing {
namespace {

using ControlTest = EngineTest;

TEST_F(ControlTest, OpenDriveChecksTypeAndNumberFirst)
{
    struct Case {
        uint8_t type;
        uint8_t number;
        HDA_STATUS status;
    };
    // Types 10, 0 and 18 fail as a bad drive type; types 17 and 16 pass that check but fail on
    // numbers 17 and 255.
    const Case cases[] = {
        {10, 16, HDA_E_DRIVETYPE},   {0, 0, HDA_E_DRIVETYPE},      {18, 3, HDA_E_DRIVETYPE},
        {17, 17, HDA_E_DRIVENUMBER}, {16, 255, HDA_E_DRIVENUMBER},
    };
    for (const Case& c : cases) {
        auto rec = file_record(c.type, "x", c.number);
        EXPECT_EQ(engine.OpenDrive(&rec), c.status) << int(c.type) << " " << int(c.number);
    }
    // Every rejection happens before the factory is called.
    EXPECT_EQ(readers_made, 0);
    EXPECT_EQ(engine.OpenDrive(nullptr), HDA_E_FAIL);
}

TEST_F(ControlTest, OpenDriveFillsTheRecord)
{
    // setup is set directly instead of through open(), so the test keeps the record that OpenDrive
    // fills in.
    setup = [](FakeReader& r) { r.set_audio(6); };
    auto rec = file_record();
    ASSERT_EQ(engine.OpenDrive(&rec), HDA_OK);
    EXPECT_EQ(rec.width, 352);
    EXPECT_EQ(rec.height, 240);
    EXPECT_EQ(rec.audio_type, 6);
    EXPECT_EQ(engine.audio_pin().audio_type(), 6);
    EXPECT_EQ(engine.video_pin(15).width(), 352);
    // A ZUZ archive gets a subsec_scale of 1; an MZR image gets 10, as shown further down.
    EXPECT_EQ(engine.shared().subsec_scale.load(), 1u);
}

TEST_F(ControlTest, OpeningTheOpenDriveAgainKeepsItsReader)
{
    auto drive = file_record(lumbra::kDriveTypeZuzDrive, "/dev/sdb", 2);
    ASSERT_EQ(engine.OpenDrive(&drive), HDA_OK);
    FakeReader* first = reader;
    // The same drive record again gives HDA_S_OPEN; no reader is made and the engine keeps the
    // first one.
    EXPECT_EQ(engine.OpenDrive(&drive), HDA_S_OPEN);
    EXPECT_EQ(readers_made, 1);
    EXPECT_EQ(engine.reader(), first);

    // Files share number 16: another file is another drive.
    auto a = file_record(lumbra::kDriveTypeZuzArchive, "a.avr");
    auto b = file_record(lumbra::kDriveTypeZuzArchive, "b.avr");
    ASSERT_EQ(engine.OpenDrive(&a), HDA_OK);
    EXPECT_EQ(engine.OpenDrive(&a), HDA_S_OPEN);
    EXPECT_EQ(engine.OpenDrive(&b), HDA_OK);
    // Three readers in all: one for /dev/sdb, one for a.avr and one for b.avr; repeating a.avr
    // made none.
    EXPECT_EQ(readers_made, 3);
}

TEST_F(ControlTest, FailedOpenIsNotReportedAsOpenNextTime)
{
    setup = [](FakeReader& r) { r.open_status = HDA_E_DRIVE; };
    auto rec = file_record(lumbra::kDriveTypeZuzDrive, "/dev/sdc", 3);
    rec.width = 7;
    // The fake's drive_open fails, and the engine returns that failure.
    EXPECT_EQ(engine.OpenDrive(&rec), HDA_E_DRIVE);
    EXPECT_EQ(rec.width, 7);  // untouched on failure
    // The second try makes a new reader and fails again, rather than answering HDA_S_OPEN.
    EXPECT_EQ(engine.OpenDrive(&rec), HDA_E_DRIVE);
    EXPECT_EQ(readers_made, 2);
}

TEST_F(ControlTest, MzrTypesReadMicroseconds)
{
    auto rec = file_record(lumbra::kDriveTypeMzrImage, "d.mzr");
    ASSERT_EQ(engine.OpenDrive(&rec), HDA_OK);
    EXPECT_EQ(engine.shared().subsec_scale.load(), 10u);
}

TEST_F(ControlTest, WithoutADriveOperationsFailInsteadOfCrashing)
{
    uint32_t v = 0, w = 0;
    uint8_t buffer[512];
    // With no reader, most calls give HDA_E_FAIL, but GetProgress succeeds and GetMeta answers 0.
    EXPECT_EQ(engine.GetInfo(1, &v), HDA_E_FAIL);
    EXPECT_EQ(engine.GetPos(&v, &w), HDA_E_FAIL);
    EXPECT_EQ(engine.SeekPos(10), HDA_E_FAIL);
    EXPECT_EQ(engine.SetSpeed(1000, 1, 1), HDA_E_FAIL);
    EXPECT_EQ(engine.TrackInit(), HDA_E_FAIL);
    EXPECT_EQ(engine.GetOneFrame(buffer), HDA_E_FAIL);
    EXPECT_EQ(engine.GetEvents(buffer), HDA_E_FAIL);
    EXPECT_EQ(engine.GetProgress(&v), HDA_OK);
    EXPECT_EQ(engine.GetMeta(nullptr), 0u);
}

// A format is reported only when the reader did one: with no drive open, or
// a reader that cannot format (ZUZ drives and files), FormatDrive fails.
TEST_F(ControlTest, FormatDriveReportsOnlyAFormatThatHappened)
{
    EXPECT_EQ(engine.FormatDrive(), HDA_E_FAIL);
    open();
    EXPECT_EQ(engine.FormatDrive(), HDA_E_NOTIMPL);
}

TEST_F(ControlTest, GetInfoMapsItsCodes)
{
    open([](FakeReader& r) { r.set_audio(17); });
    reader->set_time_now(1500);
    struct Case {
        uint8_t code;
        uint32_t value;
    };
    // Each code maps to one reader value: 0 product, 1 begin, 2 end, 3 now, 8 width, 9 height, 10
    // res, 16 audio type; 17 and 24 answer 0. A success returns 0.
    const Case cases[] = {{0, lumbra::make_tag('M', '2', '6', '4')},
                          {1, 1000},
                          {2, 2000},
                          {3, 1500},
                          {8, 352},
                          {9, 240},
                          {10, 1},
                          {16, 17},
                          {17, 0},
                          {24, 0}};
    for (const Case& c : cases) {
        uint32_t v = 0xDEAD;
        EXPECT_EQ(engine.GetInfo(c.code, &v), 0u) << int(c.code);
        EXPECT_EQ(v, c.value) << int(c.code);
    }
    uint32_t v = 0xDEAD;
    // Codes outside the map give HDA_E_ARG and leave v untouched; a null pointer gives HDA_E_FAIL.
    for (uint8_t bad : {4, 5, 11, 18, 25, 255})
        EXPECT_EQ(engine.GetInfo(bad, &v), HDA_E_ARG);
    EXPECT_EQ(v, 0xDEADu);
    EXPECT_EQ(engine.GetInfo(1, nullptr), HDA_E_FAIL);
}

TEST_F(ControlTest, SetSpeedSplitsSlowMotionFromReaderSpeed)
{
    open();
    struct Case {
        int32_t speed, dir;
        double factor;
        uint8_t reader_speed;
    };
    // The factor is 1000 / speed in every case; below 1000 the reader gets speed 0, e.g. 250 gives
    // 4.0. At 1000 and above the reader gets speed / 1000, e.g. 16000 gives 0.0625 and 16. The
    // direction is passed through.
    const Case cases[] = {{250, 1, 4.0, 0},  {100, 1, 10.0, 0},  {500, -1, 2.0, 0},
                          {1000, 1, 1.0, 1}, {2000, -1, 0.5, 2}, {16000, 1, 0.0625, 16}};
    for (const Case& c : cases) {
        ASSERT_EQ(engine.SetSpeed(c.speed, c.dir, 1), HDA_OK);
        EXPECT_DOUBLE_EQ(engine.speed_factor(), c.factor) << c.speed;
        EXPECT_EQ(reader->current_speed(), c.reader_speed) << c.speed;
        EXPECT_EQ(reader->current_dir(), c.dir);
    }
    ASSERT_EQ(engine.SetSpeed(250, 1, 1), HDA_OK);
    ASSERT_EQ(engine.SetSpeed(0, 1, 1), HDA_OK);
    // A speed of 0 keeps the previous factor of 4.0.
    EXPECT_DOUBLE_EQ(engine.speed_factor(), 4.0);
    EXPECT_EQ(engine.SetSpeed(-2000, 1, 1), HDA_E_ARG);  // the reader refuses
    EXPECT_EQ(engine.SetSpeed(1000, 1, 2), HDA_E_ARG);   // audio follow is 0 or 1
}

TEST_F(ControlTest, SetActivePinsTakesOneBitPerChannel)
{
    open();
    // 0x0005 has bits 0 and 2 set, so only pins 0 and 2 become active.
    engine.SetActivePins(0x0005);
    for (int i = 0; i < kVideoPins; ++i)
        EXPECT_EQ(engine.shared().active[i].load(), (i == 0 || i == 2) ? 1 : 0) << i;
}

TEST_F(ControlTest, SearchEventsChecksItsArgumentsBeforeTheReader)
{
    open();
    uint32_t count = 0;
    struct Case {
        uint32_t begin, end;
        uint8_t channel;
        uint32_t* count;
    };
    // Rejected: begin 0, end 0, begin not below end, channel 17, and a null count; channel 16 is
    // accepted below.
    const Case bad[] = {{0, 10, 0, &count},  {10, 0, 0, &count},   {10, 10, 0, &count},
                        {20, 10, 0, &count}, {10, 20, 17, &count}, {10, 20, 0, nullptr}};
    for (const Case& c : bad)
        EXPECT_EQ(engine.SearchEvents(c.begin, c.end, c.channel, 15, c.count), HDA_E_ARG);
    // None of the bad arguments reached the reader.
    EXPECT_TRUE(reader->evm_codes().empty());
    EXPECT_EQ(engine.SearchEvents(10, 20, 16, 15, &count), HDA_OK);
    EXPECT_EQ(count, 3u);
    // The count of 3 is what the fake writes for kEvmCount; the codes run 15, 16, 17, starting
    // from the 15 that was passed in.
    EXPECT_EQ(reader->evm_codes(), (std::vector<uint32_t>{15, 16, 17}));
}

TEST_F(ControlTest, PositionsArePerMilleOfTheRange)
{
    open();
    struct Case {
        uint32_t begin, end, now, permille;
    };
    // permille is (now - begin) * 1000 / (end - begin), e.g. 500 * 1000 / 1000 = 500; a time
    // before the range gives 0, and the reported time is always now.
    const Case cases[] = {
        {1000, 2000, 1500, 500},
        {1000, 2000, 1000, 0},
        {1000, 2000, 2000, 1000},
        {1000, 1000, 1000, 0},                           // empty range: no division
        {100, 100 + 90 * 86400, 100 + 45 * 86400, 500},  // months: no 32-bit overflow
        {1000, 2000, 500, 0},                            // before the range
    };
    for (const Case& c : cases) {
        reader->set_times(c.begin, c.end);
        reader->set_time_now(c.now);
        uint32_t permille = 77, time = 0;
        ASSERT_EQ(engine.GetPos(&permille, &time), HDA_OK);
        EXPECT_EQ(permille, c.permille) << c.begin << ".." << c.end << " @" << c.now;
        EXPECT_EQ(time, c.now);
    }
    uint32_t permille = 0;
    // A null time pointer fails.
    EXPECT_EQ(engine.GetPos(&permille, nullptr), HDA_E_FAIL);
}

TEST_F(ControlTest, SeekPosSeeksInsideTheRange)
{
    open();
    struct Case {
        uint32_t begin, end, permille, time;
    };
    // The seek time is begin + (end - begin) * permille / 1000, e.g. 1000 + 1000 * 250 / 1000 =
    // 1250; 5000 is held at end, and an empty range gives begin.
    const Case cases[] = {{1000, 2000, 250, 1250},
                          {1000, 2000, 0, 1000},
                          {1000, 2000, 1000, 2000},
                          {1000, 1000, 600, 1000},
                          {1000, 2000, 5000, 2000}};
    for (const Case& c : cases) {
        reader->set_times(c.begin, c.end);
        ASSERT_EQ(engine.SeekPos(c.permille), HDA_OK);
        // The seek reaches the reader as a kSetTime call carrying the computed time.
        EXPECT_EQ(reader->set_calls().back().code, kSetTime);
        EXPECT_EQ(reader->set_calls().back().a, intptr_t(c.time)) << c.permille;
    }
}

TEST_F(ControlTest, FixedAnswers)
{
    open();
    uint32_t a = 0, b = 0;
    EXPECT_EQ(engine.GetLimits(&a, &b), HDA_OK);
    EXPECT_EQ(a, 100u);
    EXPECT_EQ(b, 20u);
    EXPECT_EQ(engine.GetLimits(&a, nullptr), HDA_E_FAIL);
    a = 9;
    EXPECT_EQ(engine.GetReservedValue(&a), HDA_OK);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(engine.GetAudioType(nullptr), HDA_E_FAIL);
    EXPECT_EQ(engine.GetFrameRate(&a, 3), HDA_OK);
    // 25 matches what the fake writes for kSetGetFps.
    EXPECT_EQ(a, 25u);
    EXPECT_EQ(engine.GetFrameRate(nullptr, 3), HDA_E_FAIL);
    uint32_t p = 0;
    engine.TrackInit();
    EXPECT_EQ(engine.GetProgress(&p), HDA_OK);
    EXPECT_EQ(p, 1000u);
}

TEST_F(ControlTest, SingleStepBudgetCountsPresentChannels)
{
    open();
    engine.shared().ch_exist = 0x10007;  // bit 16 is not a channel
    engine.SetSingleStep(1);
    // The expected 4 depends only on the low 16 bits of the mask; bit 16 must not raise it.
    EXPECT_EQ(engine.shared().step_budget.load(), 4);
    engine.SetSingleStep(0);
    EXPECT_EQ(engine.shared().step_budget.load(), 0);
}

}  // namespace
}  // namespace lvt::testing
