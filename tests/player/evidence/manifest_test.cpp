// Manifests: written beside the output after a run, read back, and checked
// again by verify, which names the output or the source range that changed.
#include "player/evidence/manifest_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "lumbra/hv_records.h"
#include "player/evidence/manifest_verify.h"
#include "support/scratch.h"

namespace {

using evidence::SectorRange;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// SetUp builds a 64-sector source image and a 25-byte output. It records one run over them and
// leaves the manifest's path in manifest.
class ManifestRoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        source = test_support::make_image(dir.file("drive.dd"), 64);
        output = dir.write("clip.mkv", "the bytes an export wrote");
        evidence::ManifestRun run("lumbra-cli", {"lumbra-cli", "export", source, "clip.mkv"});
        // What a reader reports as it reads: sectors 8-11 and 20.
        platform::report_read(8 * 512, 4 * 512);
        platform::report_read(20 * 512, 512);
        run.set_source(source, lumbra::kDriveTypeZuzDrive, lumbra_tag);
        // Channels 0 and 2 with a time range; the from time appears as UTC text in the written
        // JSON.
        run.set_scope({0, 2}, true, 1797069600, 1797069660);
        run.add_output(output);
        std::string error;
        ASSERT_EQ(run.finish(&manifest, &error), 0) << error;
    }

    // verify_manifest is expected to succeed even when files changed. Changes come back as
    // differences in the report, not as a false return.
    evidence::VerifyReport verify(const std::string& with_source)
    {
        evidence::VerifyReport r;
        std::string error;
        EXPECT_TRUE(evidence::verify_manifest(manifest, with_source, &r, &error)) << error;
        return r;
    }

    // Four letters packed with the first in the low byte. The manifest reads the product back as
    // "KTRA", low byte first.
    static constexpr uint32_t lumbra_tag = 'K' | 'T' << 8 | 'R' << 16 | 'A' << 24;
    test_support::ScratchDir dir;
    std::string source, output, manifest;
};

}  // namespace

TEST_F(ManifestRoundTrip, RecordsTheRunAndVerifies)
{
    EXPECT_EQ(manifest, dir.file("clip.mkv.manifest.json"));
    evidence::Manifest m;
    std::string error;
    ASSERT_TRUE(evidence::parse_manifest(read_text(manifest), &m, &error)) << error;
    EXPECT_EQ(m.program, "lumbra-cli");
    EXPECT_EQ(m.command.size(), 4u);
    EXPECT_EQ(m.source.path, source);
    // 64 sectors of 512 bytes is 32768.
    EXPECT_EQ(m.source.size, 64u * 512);
    EXPECT_EQ(m.source.family, "ZUZ");
    EXPECT_EQ(m.source.product, "KTRA");
    ASSERT_EQ(m.source.header.size(), 1u);
    EXPECT_EQ(m.source.header[0].first_sector, 0u);
    EXPECT_EQ(m.source.header[0].sector_count, 2u);
    EXPECT_EQ(m.channels, (std::vector<uint32_t>{0, 2}));
    EXPECT_TRUE(m.has_range);
    ASSERT_EQ(m.ranges.size(), 2u);
    EXPECT_EQ(m.ranges[0].first_sector, 8u);
    EXPECT_EQ(m.ranges[0].sector_count, 4u);
    EXPECT_EQ(m.ranges[0].bytes, 2048u);
    EXPECT_EQ(m.ranges[0].sha256.size(), 64u);
    ASSERT_EQ(m.outputs.size(), 1u);
    EXPECT_EQ(m.outputs[0].name, "clip.mkv");
    // 25 is the length of the text written to clip.mkv in SetUp.
    EXPECT_EQ(m.outputs[0].size, 25u);
    EXPECT_NE(read_text(manifest).find("\"from_utc\": \"2026-12-12T10:00:00Z\""), std::string::npos);

    const evidence::VerifyReport r = verify(source);
    EXPECT_TRUE(r.ok()) << evidence::verify_json(r);
    EXPECT_EQ(r.outputs_checked, 1u);
    EXPECT_EQ(r.ranges_checked, 3u);  // the header and the two ranges read
    EXPECT_TRUE(r.source_checked);
}

TEST_F(ManifestRoundTrip, OneChangedByteIsNamed)
{
    const struct {
        const char* what;
        bool in_output;
        uint64_t offset;
        const char* kind;
        const char* name;
    } rows[] = {
        {"output", true, 3, "output", "clip.mkv"},
        {"a range read", false, 9 * 512 + 17, "range", "sectors 8+4"},
        {"the last range read", false, 20 * 512, "range", "sectors 20+1"},
        {"the header", false, 511 + 512, "header", "sectors 0+2"},
    };
    for (const auto& row : rows) {
        // SetUp runs again for each row, so every row starts from an unchanged source, output and
        // manifest in the same scratch directory.
        SetUp();
        const std::string& file = row.in_output ? output : source;
        const std::string before = read_text(file);
        // XOR with 0x40 always changes the byte, so exactly one byte differs.
        test_support::poke(file, row.offset, {uint8_t(before[row.offset] ^ 0x40)});
        const evidence::VerifyReport r = verify(source);
        ASSERT_EQ(r.differences.size(), 1u) << row.what << ": " << evidence::verify_json(r);
        EXPECT_EQ(r.differences[0].kind, row.kind) << row.what;
        EXPECT_EQ(r.differences[0].name, row.name) << row.what;
        EXPECT_NE(r.differences[0].expected, r.differences[0].found) << row.what;
    }
}

TEST_F(ManifestRoundTrip, SectorsNotReadAndAMissingSourceAreNotDifferencesOfTheOutput)
{
    // Sector 40 is not in the header or in any range read, so no stored hash covers it.
    test_support::poke(source, 40 * 512, {0xAA});  // never read
    EXPECT_TRUE(verify(source).ok());
    EXPECT_TRUE(verify("").ok()) << "without the source only the outputs are checked";
    // A source path that does not exist gives a single "source" difference, with no output
    // difference.
    const evidence::VerifyReport r = verify(dir.file("elsewhere.dd"));
    ASSERT_EQ(r.differences.size(), 1u);
    EXPECT_EQ(r.differences[0].kind, "source");
}

TEST(Manifest, ItsPlaceAndBadManifests)
{
    // ".manifest.json" is added to the full name, keeping any extension.
    EXPECT_EQ(evidence::manifest_path_for("/x/out.mkv"), "/x/out.mkv.manifest.json");
    EXPECT_EQ(evidence::manifest_path_for("/x/log"), "/x/log.manifest.json");

    evidence::Manifest m;
    std::string error;
    EXPECT_FALSE(evidence::parse_manifest("not json", &m, &error));
    // This is valid JSON with the wrong type for program. It is still refused, and an error is
    // set.
    EXPECT_FALSE(evidence::parse_manifest("{\"program\":{}}", &m, &error));
    EXPECT_FALSE(error.empty());

    test_support::ScratchDir dir;
    evidence::VerifyReport r;
    EXPECT_FALSE(evidence::verify_manifest(dir.file("none.manifest.json"), "", &r, &error));
    EXPECT_NE(error.find("none.manifest.json"), std::string::npos);
}

TEST(Manifest, HeaderSectorsOfEachFamily)
{
    const uint64_t gib = 1ull << 30;
    // Archive headers sit in the last sector of a 10-sector file. With 100 more bytes the header
    // copy covers sectors 9 and 10.
    EXPECT_EQ(evidence::header_sectors(lumbra::kDriveTypeZuzDrive, 4 * gib), (std::vector<SectorRange>{{0, 2}}));
    EXPECT_EQ(evidence::header_sectors(lumbra::kDriveTypeZuzArchive, 10 * 512), (std::vector<SectorRange>{{9, 1}}));
    EXPECT_EQ(evidence::header_sectors(lumbra::kDriveTypeZuzArchive, 10 * 512 + 100),
              (std::vector<SectorRange>{{9, 2}}))
        << "the header copy straddles two sectors";
    EXPECT_EQ(evidence::header_sectors(lumbra::kDriveTypeMzrImage, gib), (std::vector<SectorRange>{{0, 1}}));
    // 160 GiB: 64 MB segments, the device header 64 MB below the top.
    EXPECT_EQ(evidence::header_sectors(lumbra::kDriveTypeMzrDrive, 160 * gib),
              (std::vector<SectorRange>{{2008, 1}, {160 * 2097152ull - 64 * 2048, 1}}));
    // An unknown drive type has no header sectors.
    EXPECT_TRUE(evidence::header_sectors(0, gib).empty());
}
