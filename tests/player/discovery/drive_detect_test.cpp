/*
 * Checks drive detection on hand-built drives: the sector arithmetic table, the signature probe
 * under the driver and plain-handle rules over an in-memory FakeDrive, and detect_path and
 * detect_recording on small files in a scratch directory. FakeDrive stores only the sectors a case
 * writes and serves every other sector as zeros, so a 5 GiB drive costs a few map entries. Each
 * probe case starts from a fresh FakeDrive, so its read count covers that one probe alone.
 */
#include "player/discovery/drive_detect.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "lumbra/hv_records.h"
#include "platform/byte_order.h"
#include "support/scratch.h"

using discovery::ProbeRules;
using discovery::SectorMath;

namespace {

// The probe's answer when probe_signature reports no match, and the expected type of every case
// that must find nothing.
constexpr uint8_t kNone = 255;

// A drive of len sectors holding only the sectors a case writes; reads past
// the end fail as on a real drive.
struct FakeDrive {
    uint64_t len = 0;
    // Sparse content: a sector absent from the map reads back as 512 zero bytes.
    std::map<uint64_t, std::array<uint8_t, 512>> sectors;
    // Counts every read request, including the failed ones past the end.
    int reads = 0;

    // operator[] creates a zeroed sector on first use, so writing a field into an untouched sector
    // needs no setup.
    uint8_t* at(uint64_t s) { return sectors[s].data(); }
    // Fields are stored little-endian; the big-endian cases write the byte-swapped value instead.
    void u32(uint64_t s, size_t off, uint32_t v) { platform::store_le32(at(s) + off, v); }
    void u16(uint64_t s, size_t off, uint16_t v) { platform::store_le16(at(s) + off, v); }

    uint8_t probe(ProbeRules rules)
    {
        const discovery::SectorRead read = [this](uint64_t s, uint8_t* out) {
            ++reads;
            // Reads at or past len fail, so a probe that computes a position beyond the drive gets
            // false rather than zeros.
            if (s >= len)
                return false;
            auto it = sectors.find(s);
            std::array<uint8_t, 512> zero{};
            std::copy_n((it == sectors.end() ? zero : it->second).data(), 512, out);
            return true;
        };
        uint8_t type = kNone;
        return discovery::probe_signature(read, len, rules, &type) ? type : kNone;
    }
};

}  // namespace

// Part of the table is the recorders' own: h is the MZR segment in MB, which
// their geometry rule never lets fall below 32 (see the dvrgen test).
TEST(DriveDetect, SectorArithmetic)
{
    struct Case {
        uint64_t len;
        uint32_t e;
        uint64_t unit, last_unit, k, h, top;
    };
    // Rows 3 and 4 show the exact-multiple rule: 0x0A000000 is 1280 units of 131072, so the last
    // full unit starts at 1279 * 131072 = 0x09FE0000, while one more sector makes 0x0A000000 the
    // start of a partial last unit. In the h column, h is the smallest power of two above k and
    // never below 32: k 53 gives 64, and k 256 gives 512.
    const Case cases[] = {
        {0, 1, 65536, 0, 0, 32, 0},
        {0x09FFFFFF, 1, 65536, 0x09FF0000, 26, 32, 0x09E00000},
        {0x0A000000, 2, 131072, 0x09FE0000, 26, 32, 0x0A000000},  // exact multiple: one unit lower
        {0x0A000001, 2, 131072, 0x0A000000, 26, 32, 0x0A000000},
        {0x13FFFFFF, 2, 131072, 0x13FE0000, 53, 64, 0x13E00000},
        {0x14000000, 3, 196608, 0x13FE0000, 53, 64, 0x14000000},
        {0x50000000, 9, 589824, 0x4FFB0000, 213, 256, 0x50000000},
        {0x00600000, 1, 65536, 0x005F0000, 1, 32, 0x00600000},  // k = 1: 32, not 2
        {0x01800000, 1, 65536, 0x017F0000, 4, 32, 0x01800000},  // k = 4: 32, not 8
        {0x06000000, 1, 65536, 0x05FF0000, 16, 32, 0x06000000},
        {0x60000000, 9, 589824, 0x5FFA0000, 256, 512, 0x60000000},
        {0x100000005ull, 9, 589824, 0xFFF90000ull, 682, 1024, 0x100000000ull},  // 2 TiB and more
    };
    for (const Case& c : cases) {
        const SectorMath m = discovery::sector_math(c.len);
        SCOPED_TRACE(testing::Message() << std::hex << "len 0x" << c.len);
        EXPECT_EQ(m.e, c.e);
        EXPECT_EQ(m.unit, c.unit);
        EXPECT_EQ(m.last_unit, c.last_unit);
        // Comparing against 1 when len is 0 keeps the bound meaningful: last_unit must then be 0.
        EXPECT_LT(m.last_unit, c.len ? c.len : 1);
        EXPECT_EQ(m.k, c.k);
        EXPECT_EQ(m.h, c.h);
        EXPECT_EQ(m.top, c.top);
    }
}

TEST(DriveDetect, SignatureTests)
{
    const uint64_t len = 0x00A00000;  // 5 GiB: h = 32, top = len
    // With h = 32, the segment header sits at 32 * 2048 - 12 = 65524, and the device header lies h
    // * 2048 = 65536 sectors below top, which equals len here.
    const uint64_t seg_header = 32 * 2048 - 12, device = len - 32 * 2048;
    const uint64_t last_unit = discovery::sector_math(len).last_unit;
    struct Case {
        const char* what;
        std::function<void(FakeDrive&)> write;
        // Expected types under the driver rules and the plain-handle rules. Where they differ, the
        // driver rules ask for more: a lone block index at 2008 passes only the plain rules, and
        // the third layout's trailing signature needs the boot word in sector 0 before the driver
        // rules accept it.
        uint8_t driver, plain;
    };
    const Case cases[] = {
        {"blank drive", [](FakeDrive&) {}, kNone, kNone},
        {"HvVd little-endian", [](FakeDrive& d) { d.u32(1, 0, 0x48765664); }, 16, 16},
        {"HvVd big-endian", [](FakeDrive& d) { d.u32(1, 0, 0x64567648); }, 16, 16},
        {"HvVf little-endian", [](FakeDrive& d) { d.u32(1, 0, 0x48765666); }, 16, 16},
        {"HvVf big-endian", [](FakeDrive& d) { d.u32(1, 0, 0x66567648); }, 16, 16},
        {"MZR index alone", [](FakeDrive& d) { d.u32(2008, 0, 0xAA5555AA); }, kNone, 8},
        {"MZR index and segment header",
         [&](FakeDrive& d) {
             d.u32(2008, 0, 0x424C4B30);
             d.u32(seg_header, 0, 0x55AA55AA);
             d.u16(seg_header, 22, 3);
         },
         8, 8},
        {"MZR segment header without blocks",
         [&](FakeDrive& d) {
             d.u32(2008, 0, 0xAA5555AA);
             d.u32(seg_header, 0, 0x53454730);
         },
         kNone, 8},
        {"MZR device header naming segment 3",
         [&](FakeDrive& d) {
             d.u32(device, 0, 0x53454F30);
             d.u32(device, 38, 3);
             // Segment 3 begins at 3 * 32 * 2048 = 196608, so its block index lies at sector
             // 198616.
             d.u32(3 * 32 * 2048 + 2008, 0, 0x424C4B30);
         },
         8, 8},
        {"MZR device header naming a segment past the end",
         [&](FakeDrive& d) {
             d.u32(device, 0, 0x53454F30);
             // A segment number this large sends the probe beyond len, where reads fail, and
             // neither rule set then reports a type.
             d.u32(device, 38, 0xFFFFFFFF);
         },
         kNone, kNone},
        {"ICOP", [](FakeDrive& d) { d.u32(0, 508, 0x504F4349); }, 24, 24},
        {"third layout with its boot word",
         [&](FakeDrive& d) {
             d.u32(last_unit, 0, 0xAA995599);
             d.u16(0, 0, 0x5588);
         },
         0, 0},
        {"third layout without boot word", [&](FakeDrive& d) { d.u32(last_unit, 0, 0xAA995599); }, kNone, 0},
    };
    for (const Case& c : cases) {
        for (const auto& [rules, expect] :
             {std::pair{ProbeRules::kDriver, c.driver}, {ProbeRules::kPlainHandle, c.plain}}) {
            // A fresh drive for each rule set, so reads counts only this probe.
            FakeDrive d;
            d.len = len;
            c.write(d);
            EXPECT_EQ(d.probe(rules), expect) << c.what << (rules == ProbeRules::kDriver ? " (driver)" : " (plain)");
            // A type of 16 must be settled from sector 1 alone, in one read.
            if (expect == 16)
                EXPECT_EQ(d.reads, 1) << c.what << ": a ZUZ drive needs no further reads";
        }
    }
}

// When the last unit would start exactly at len, the probe starts one unit
// lower.
TEST(DriveDetect, ThirdLayoutProbeOnAnExactMultiple)
{
    FakeDrive d;
    // 16 units of 65536 sectors: the last unit would start exactly at len, so the signature goes
    // at 15 * 65536.
    d.len = 16 * 65536;
    d.u32(15 * 65536, 0, 0xAA995599);
    EXPECT_EQ(d.probe(ProbeRules::kPlainHandle), discovery::kTypeThirdLayout);
}

TEST(DriveDetect, Paths)
{
    test_support::ScratchDir dir;
    auto write = [&dir](const std::string& name, const std::string& bytes) { return dir.write(name, bytes); };
    std::string zuz(4096, '\0');
    // Byte 512 is the start of sector 1, where the ZUZ signature is probed.
    platform::store_le32(reinterpret_cast<uint8_t*>(&zuz[512]), 0x66567648);  // "HvVf", big-endian
    // An archive: blocks, a block table of 16 bytes each, the header last.
    std::string archive(3 * 512 + 48 + 512, '\x11');
    // 3 * 512 + 48 + 512 = 2096 bytes of 0x11 filler, with the signature at byte 1584, the start
    // of the final 512 bytes.
    platform::store_le32(reinterpret_cast<uint8_t*>(&archive[archive.size() - 512]), 0x48765664);
    struct Case {
        std::string path;
        bool found;
        uint8_t type;
        std::string error;
    };
    const std::string missing = dir.file("missing.dd"), junk = write("junk.bin", std::string(5000, 'x'));
    const std::string zuz_path = write("drive.img", zuz);
    // The .avr and .MZR names are typed by their extension whatever single byte they hold, and an
    // upper-case .MZR is accepted. A missing .avr file still fails with an open error.
    const Case cases[] = {
        {write("junk.avr", "x"), true, lumbra::kDriveTypeZuzArchive, ""},  // by name alone
        {write("IMAGE.MZR", "x"), true, lumbra::kDriveTypeMzrImage, ""},
        {dir.file("absent.avr"), false, 0, "cannot open " + dir.file("absent.avr") + ": No such file"},
        {zuz_path, true, lumbra::kDriveTypeZuzDrive, ""},
        {write("archive.bak", archive), true, lumbra::kDriveTypeZuzArchive, ""},
        {junk, false, 0, junk + ": no recorder signature found"},
        {write("empty", ""), false, 0, "no recorder signature found"},
        {missing, false, 0, "cannot open " + missing + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        uint8_t type = kNone;
        std::string error;
        EXPECT_EQ(discovery::detect_path(c.path, &type, &error), c.found) << c.path;
        if (c.found)
            EXPECT_EQ(type, c.type) << c.path;
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    uint8_t type = 0;
    // Null type and error pointers are accepted, and the failure is still reported through the
    // return value.
    EXPECT_FALSE(discovery::detect_path(junk, nullptr, nullptr));
    EXPECT_FALSE(discovery::detect_path(junk, &type, nullptr));

    // A layout without a reader is recognised, and refused for opening.
    std::string icop(4096, '\0');
    platform::store_le32(reinterpret_cast<uint8_t*>(&icop[508]), 0x504F4349);
    const std::string other = write("icop.dd", icop);
    std::string error;
    ASSERT_TRUE(discovery::detect_path(other, &type, &error)) << error;
    EXPECT_EQ(type, discovery::kTypeIcop);
    // detect_path recognises the ICOP layout, but detect_recording refuses it and names type 24 in
    // the error.
    EXPECT_FALSE(discovery::detect_recording(other, &type, &error));
    EXPECT_NE(error.find(other + ": the signature of a recorder layout lumbra does not read (type 24)"),
              std::string::npos)
        << error;
    ASSERT_TRUE(discovery::detect_recording(zuz_path, &type, &error)) << error;
    EXPECT_EQ(type, lumbra::kDriveTypeZuzDrive);
}
