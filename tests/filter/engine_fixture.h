// An engine with a fake reader opened as a ZUZ archive file.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "filter/lvt_engine.h"
#include "tests/filter/fake_reader.h"

namespace lvt::testing {

// Value-initializing rec and copying at most sizeof name - 1 bytes keeps name zero-terminated even
// for a long name; the defaults describe the file "a.avr" as a ZUZ archive on the file drive
// number.
inline lumbra::DriveRecord file_record(uint8_t type = lumbra::kDriveTypeZuzArchive, const char* name = "a.avr",
                                       uint8_t number = lumbra::kFileDriveNumber)
{
    lumbra::DriveRecord rec{};
    rec.drive_number = number;
    rec.drive_type = type;
    std::strncpy(rec.name, name, sizeof rec.name - 1);
    return rec;
}

class EngineTest : public ::testing::Test {
protected:
    // Each drive_open gets a new FakeReader, configured by `setup`.
    EngineTest()
        : engine([this](uint8_t) {
              // Each call makes a new FakeReader, counts it and applies setup; the engine owns it,
              // and reader keeps a raw pointer to the newest one.
              auto r = std::make_unique<FakeReader>();
              ++readers_made;
              if (setup)
                  setup(*r);
              reader = r.get();
              return r;
          })
    {
    }

    // configure must be stored before OpenDrive, because the factory runs inside OpenDrive and
    // reads setup then.
    void open(std::function<void(FakeReader&)> configure = {})
    {
        setup = std::move(configure);
        auto rec = file_record();
        ASSERT_EQ(engine.OpenDrive(&rec), HDA_OK);
    }

    std::function<void(FakeReader&)> setup;
    int readers_made = 0;
    FakeReader* reader = nullptr;
    // Declared after the fields the factory writes, so those are constructed before engine and
    // destroyed after it.
    Engine engine;
};

}  // namespace lvt::testing
