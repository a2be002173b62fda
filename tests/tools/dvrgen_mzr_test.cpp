// Layout invariants of the MZR drives and images dvrgen writes, checked from
// the bytes on disk against the manifest, without the drive reader.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/g711.h"
#include "codec/stereo_ima.h"
#include "tests/tools/mpeg4_decoder.h"
#include "tools/dvrgen/mzr/mzr_defects.h"
#include "tools/dvrgen/mzr/mzr_drive_writer.h"
#include "tools/dvrgen/mzr/mzr_frame_source.h"
#include "tools/dvrgen/mzr/mzr_geometry.h"
#include "tools/dvrgen/mzr/mzr_image.h"
#include "tools/dvrgen/mzr/mzr_layout.h"
#include "tools/dvrgen/mzr/mzr_record.h"
#include "tools/dvrgen/mzr/mzr_stream.h"
#include "tools/dvrgen/picture.h"

using namespace dvrgen::mzr;

namespace {

// A file read back sector by sector, as a reader would.
class Disk {
public:
    // Opens the file read-only. If the open fails, fd_ is -1, so every pread fails and the size
    // check in read() reports it rather than the test crashing.
    explicit Disk(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY))
    {
    }
    ~Disk() { ::close(fd_); }
    // Reads count whole sectors starting at sector, at byte offset sector * kSectorBytes. The
    // buffer starts zero-filled, so a short read fails the expectation and leaves zeros. A zeroed
    // magic word then also fails its own check.
    std::vector<uint8_t> read(uint64_t sector, uint32_t count = 1) const
    {
        std::vector<uint8_t> b(count * kSectorBytes);
        EXPECT_EQ(::pread(fd_, b.data(), b.size(), static_cast<off_t>(sector * kSectorBytes)),
                  static_cast<ssize_t>(b.size()));
        return b;
    }
    // Returns the n-th little-endian 32-bit word of one sector, reading the whole sector on each
    // call. For example, word(s, 5) is bytes 20..23.
    uint32_t word(uint64_t sector, int n) const { return load_le32(read(sector).data() + 4 * n); }

private:
    int fd_;
};

// Makes a fresh uniquely named directory under /tmp. The destructor deletes it with everything in
// it, so each test's drives and images go when the test ends.
class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/dvrgen_mzr_XXXXXX";
        path_ = ::mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    // Only joins the name onto the directory path; it does not create the file.
    std::string file(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The MPEG-4 video object layer header as a reader parses it from the start
// of an I-frame: VO and VOL start codes, then the fields up to the picture size.
bool parse_vol(const std::vector<uint8_t>& f, int* width, int* height)
{
    // The first word must be a video object start code (0x100..0x11f) and the second a video
    // object layer start code (0x120..0x12f). Any other start, such as a P-frame's, is rejected
    // before any bits are read.
    if (f.size() < 24 || load_be32(&f[0]) < 0x100 || load_be32(&f[0]) > 0x11f || load_be32(&f[4]) < 0x120 ||
        load_be32(&f[4]) > 0x12f)
        return false;
    // The bit cursor starts at bit 64, just past the two 4-byte start codes.
    size_t bit = 64;
    // Reads n bits most significant first and advances the shared cursor. Bit b is bit 7 - b % 8
    // of byte b / 8, so the first call reads from the top bit of f[8].
    auto get = [&](int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit)
            v = v << 1 | (f[bit / 8] >> (7 - bit % 8) & 1);
        return v;
    };
    get(1 + 8);
    // The MPEG-4 Part 2 layer fields in order: random_accessible_vol and the 8-bit object type
    // come first. If is_object_layer_identifier is set, a 4-bit verid and 3-bit priority follow.
    if (get(1))
        get(4 + 3);
    get(4);
    // After the 4-bit aspect ratio comes vol_control_parameters. If it is set, the chroma format
    // and low_delay bits follow, then 79 bits of VBV parameters if vbv_parameters is set.
    if (get(1)) {
        get(2 + 1);
        if (get(1))
            get(79);
    }
    // Only the rectangular shape (0) is accepted, since other shapes put different fields before
    // the picture size.
    if (get(2) != 0)
        return false;
    get(18);
    // get(18) skipped a marker, the 16-bit time increment resolution and a marker. A set
    // fixed_vop_rate bit would be followed by a field whose width depends on that resolution, so
    // such headers are rejected.
    if (get(1))
        return false;
    get(1);
    *width = static_cast<int>(get(13));
    get(1);
    *height = static_cast<int>(get(13));
    // Width and height are 13 bits each, with a marker bit before each.
    return true;
}

// Builds the 33-bit PES PTS from its five bytes, dropping the marker bits: 3 bits from byte 0, 15
// from bytes 1-2 and 15 from bytes 3-4. For example, {0x23, 0, 1, 0, 3} gives 2^30 + 1.
uint64_t pes_pts(const uint8_t* p)
{
    return (uint64_t{p[0]} >> 1 & 7) << 30 | uint64_t{p[1]} << 22 | (uint64_t{p[2]} >> 1) << 15 | uint64_t{p[3]} << 7 |
           p[4] >> 1;
}

// Ties the recording to the manifest the writer filled for it and the drive file it wrote.
struct Fixture {
    Recording rec;
    Manifest m;
    std::string path;
};

// i_bytes and p_bytes go to the stub source. FullBlocksSpillIntoTheNextBlock raises them to fill
// blocks faster. A failed write is recorded as a test failure, but the fixture is still returned
// so later checks report too.
Fixture make_drive(const TempDir& dir, const char* name, Recording rec, size_t i_bytes = 6000, size_t p_bytes = 1500)
{
    Fixture f{std::move(rec), {}, dir.file(name)};
    auto source = make_stub_source(f.rec.width, f.rec.height, f.rec.fps, i_bytes, p_bytes);
    std::string error;
    EXPECT_EQ(write_drive(f.rec, *source, f.path, &f.m, &error), 0) << error;
    return f;
}

// Segments are seg_size sectors and blocks kBlockSectors sectors, counted from the segment's
// start.
uint64_t block_sector(const Geometry& g, uint32_t seg, uint32_t blk)
{
    return uint64_t{seg} * g.seg_size + uint64_t{blk} * kBlockSectors;
}

// Computed here rather than taken from the writer, so that a wrong address
// there shows up.
uint64_t index_at(const Geometry& g, uint32_t seg, uint32_t blk)
{
    // Block 0 of segment 0 thus has its index at sector 2008, as check_layout expects. In a
    // segment's last block the index sits 12 sectors earlier, at 1996.
    return block_sector(g, seg, blk) + (blk + 1 == g.blk_per_seg ? 1996 : 2008);
}

// Record bytes of entry m: the part before the index, then the spill.
std::vector<uint8_t> record_of(const Disk& d, const Geometry& g, const MediaInfo& m)
{
    // Records may fill a block only up to its index sector, which is kLastIndexSector in the
    // segment's last block. len is the whole record: header, payload and trailer.
    const uint32_t data_end = (m.block + 1u == g.blk_per_seg ? kLastIndexSector : kIndexSector) * kSectorBytes;
    const uint32_t len = static_cast<uint32_t>(kRecHeaderBytes) + m.size + m.trailer;
    // Reads 400 sectors past the block's end so that a record running over into the next block is
    // in the buffer. This covers spills of up to 400 sectors.
    const std::vector<uint8_t> raw = d.read(block_sector(g, m.segment, m.block), kBlockSectors + 400);
    // Keeps the part of the record that fits before the index.
    std::vector<uint8_t> r(raw.begin() + m.offset, raw.begin() + std::min(m.offset + len, data_end));
    // The overflow continues at byte 0 of the next block, i.e. kBlockBytes into raw. For example,
    // a 300-byte record starting 100 bytes before data_end takes 100 bytes here and 200 from the
    // next block.
    if (m.offset + len > data_end)
        r.insert(r.end(), raw.begin() + kBlockBytes, raw.begin() + kBlockBytes + (m.offset + len - data_end));
    return r;
}

// The layout checks every drive fixture must pass.
void check_layout(const Fixture& f)
{
    // Checks each header against the manifest, then each block index and each of its entries.
    const Geometry& g = f.m.geometry;
    Disk d(f.path);
    EXPECT_EQ(load_le32(d.read(2008).data()), kIndexMagic) << "block index of segment 0, block 0";
    // Word 0 of the device header must be set, and word 5 must name the segment being recorded.
    EXPECT_NE(d.word(g.device_header_sector(), 0), 0u);
    EXPECT_EQ(d.word(g.device_header_sector(), 5), f.m.rec_segment);
    for (const SegmentInfo& s : f.m.segments) {
        // A segment's header is the 10 sectors starting 12 sectors before the next segment begins.
        const std::vector<uint8_t> h = d.read(uint64_t{s.segment + 1u} * g.seg_size - 12, 10);
        EXPECT_EQ(load_le32(&h[0]), kSegHeaderMagic);
        EXPECT_EQ(load_le32(&h[8]), s.start_time);
        EXPECT_EQ(load_le32(&h[12]), s.end_time);
        EXPECT_EQ(load_le16(&h[22]), s.block_count);
        // The segment's events are 18-byte entries from byte 25, in manifest order, with time at
        // +0 and type at +12. Their count is the 16-bit field at byte 20.
        size_t events = 0;
        for (const EventInfo& e : f.m.events)
            if (e.segment == s.segment) {
                const uint8_t* p = &h[25 + 18 * events++];
                EXPECT_EQ(load_le32(p), e.time);
                EXPECT_EQ(load_le32(p + 12), e.type);
                // in_range must say whether the event falls within the segment's start and end
                // times, both ends included.
                EXPECT_EQ(e.in_range, e.time >= s.start_time && e.time <= s.end_time);
            }
        EXPECT_EQ(load_le16(&h[20]), events);
    }
    for (const BlockInfo& b : f.m.blocks) {
        // Each index holds the entry count at byte 12 and 30-byte entries from byte 20. Entry k
        // maps to manifest media[first_media + k], so the manifest lists media in index order.
        const std::vector<uint8_t> idx = d.read(index_at(g, b.segment, b.block), 40);
        ASSERT_EQ(load_le32(&idx[0]), kIndexMagic) << b.segment << "-" << b.block;
        EXPECT_EQ(load_le32(&idx[8]), b.start_time);
        ASSERT_EQ(load_le16(&idx[12]), b.entries);
        for (uint32_t k = 0; k < b.entries; ++k) {
            const MediaInfo& m = f.m.media[b.first_media + k];
            const uint8_t* e = &idx[20 + 30 * k];
            EXPECT_EQ(load_le32(e), kEntryMagic);
            EXPECT_EQ(load_le32(e + 4), m.offset);
            EXPECT_EQ(load_le32(e + 8), m.time);
            EXPECT_EQ(load_le32(e + 12), m.size);
            EXPECT_EQ(e[20], m.channel);
            EXPECT_EQ(e[21], m.type);
            // Every entry carries the drive-wide resolution byte from the manifest.
            EXPECT_EQ(e[22], f.m.res);
            EXPECT_LT(m.size, kMaxPayload);
        }
    }
}

// Capping blocks at 40 entries makes a short two-channel recording fill many blocks.
// WrittenOnceLayout relies on this to span at least two segments in 60 s.
Recording two_channels(uint32_t total_sectors, uint32_t seconds)
{
    Recording rec = simple_recording(total_sectors, 2, kDefaultStart, seconds);
    rec.max_entries_per_block = 40;
    return rec;
}

}  // namespace

// In each row seg_size is blk_per_seg * 2048 sectors. seg_num * seg_size covers the whole GiB
// count of a marketed size: 160 marketed is 312,581,808 sectors, about 149.05 GiB, so 149 * 1024 /
// 64 = 2384 segments. Exact GiB drives use all sectors.
TEST(MzrGeometry, MarketedAndExactSizes)
{
    struct Row {
        uint32_t sectors, seg_size, seg_num, blk_per_seg;
    };
    const Row rows[] = {
        {marketed_sectors(80), 32 * 2048, 74 * 1024 / 32, 32},
        {marketed_sectors(160), 64 * 2048, 149 * 1024 / 64, 64},
        {marketed_sectors(250), 128 * 2048, 232 * 1024 / 128, 128},
        {marketed_sectors(500), 256 * 2048, 465 * 1024 / 256, 256},
        {marketed_sectors(1000), 512 * 2048, 931 * 1024 / 512, 512},
        {marketed_sectors(2000), 1024 * 2048, 1863 * 1024 / 1024, 1024},
        {gib_sectors(160), 131'072, 2560, 64},
        {gib_sectors(80), 65'536, 2560, 32},
    };
    EXPECT_EQ(marketed_sectors(160), 312'581'808u);
    EXPECT_EQ(gib_sectors(160), 335'544'320u);
    for (const Row& r : rows) {
        const Geometry g = geometry_for(r.sectors);
        EXPECT_EQ(g.seg_size, r.seg_size) << r.sectors;
        EXPECT_EQ(g.seg_num, r.seg_num) << r.sectors;
        EXPECT_EQ(g.blk_per_seg, r.blk_per_seg) << r.sectors;
        // sys_size is the sector count rounded down to a multiple of 2^21 sectors.
        EXPECT_EQ(g.sys_size, r.sectors & ~0x1fffffu);
        // The device header is the first sector of the last segment. For 160 GiB that is 2559 *
        // 131,072 = 335,413,248.
        EXPECT_EQ(g.device_header_sector(), (g.seg_num - 1) * g.seg_size);
    }
    EXPECT_EQ(geometry_for(gib_sectors(160)).device_header_sector(), 335'413'248u);
}

TEST(MzrDrive, HeadersSitWhereTheGeometryPutsThem)
{
    struct Row {
        uint32_t sectors;
        uint64_t device_header;    // start of the last segment
        uint64_t segment0_header;  // 12 sectors before segment 1
    };
    // Each row follows the geometry: 80 marketed has 2368 segments of 65,536 sectors, so (2368 -
    // 1) * 65,536 = 155,123,712, and segment 0's header is at 65,536 - 12 = 65,524.
    const Row rows[] = {
        {marketed_sectors(80), 155'123'712, 65'524},
        {marketed_sectors(160), 312'344'576, 131'060},
        {marketed_sectors(250), 486'277'120, 262'132},
        {gib_sectors(160), 335'413'248, 131'060},
    };
    TempDir dir;
    for (const Row& r : rows) {
        // Every row rewrites the same file with a 5-second single-channel recording.
        const Fixture f = make_drive(dir, "sizes.dd", simple_recording(r.sectors, 1, kDefaultStart, 5));
        const Disk d(f.path);
        EXPECT_EQ(d.word(r.device_header, 0), kDevMagic) << r.sectors;
        // A fresh short recording is still in segment 0, so the recording-segment word is 0.
        EXPECT_EQ(d.word(r.device_header, 5), 0u);
        EXPECT_EQ(d.word(r.segment0_header, 0), kSegHeaderMagic) << r.sectors;
        EXPECT_EQ(d.word(2008, 0), kIndexMagic);
    }
}

TEST(MzrRecord, PtsGivesBackTheRecordingTime)
{
    struct Row {
        uint32_t time, micros;
    };
    // The seconds come back modulo 43,200. The kDefaultStart + 43,200 row gives the same seconds
    // as kDefaultStart, with microseconds within 10.
    const Row rows[] = {{kDefaultStart, 0},
                        {kDefaultStart + 1, 40'000},
                        {kDefaultStart + 43'199, 999'999},
                        {kDefaultStart + 43'200, 960'000},
                        {978'516'997, 333'333}};
    for (const Row& r : rows) {
        uint32_t s = 0, us = 0;
        pts_seconds(pts_for(r.time, r.micros), &s, &us);
        EXPECT_EQ(s, r.time % 43'200) << r.time;
        EXPECT_LE(us > r.micros ? us - r.micros : r.micros - us, 10u);
    }
}

TEST(MzrRecord, IFramesStartWithTheLayerHeadersAReaderParses)
{
    struct Row {
        bool encoded;
        int width, height;
    };
    // Both the stub and the encoded source are checked, at a PAL size and two others.
    for (const Row& r : {Row{false, 704, 576}, Row{true, 352, 288}, Row{true, 704, 480}}) {
        auto source = r.encoded ? make_encoded_source(r.width, r.height) : make_stub_source(r.width, r.height, 25);
        std::vector<uint8_t> f;
        // The fifth argument asks for an I-frame here and not in the second call.
        ASSERT_EQ(source->video(3, 0, kDefaultStart, 0, true, &f), 0);
        int w = 0, h = 0;
        ASSERT_TRUE(parse_vol(f, &w, &h)) << r.encoded << " " << r.width;
        EXPECT_EQ(w, r.width);
        EXPECT_EQ(h, r.height);
        ASSERT_EQ(source->video(3, 1, kDefaultStart, 40'000, false, &f), 0);
        EXPECT_FALSE(parse_vol(f, &w, &h)) << "P-frames carry no layer headers";
    }
}

TEST(MzrVideo, RecordedFramesDecodeWithLibavcodec)
{
    TempDir dir;
    Recording rec = simple_recording(marketed_sectors(80), 2, kDefaultStart, 2);
    rec.trailer = Trailer::tag_long;
    // Frames from the encoded source are written so that libavcodec can decode them.
    Fixture f{rec, {}, dir.file("video.dd")};
    auto source = make_encoded_source(rec.width, rec.height);
    std::string error;
    ASSERT_EQ(write_drive(f.rec, *source, f.path, &f.m, &error), 0) << error;
    const Disk d(f.path);
    for (uint8_t ch : {0, 1}) {
        Mpeg4Decoder dec;
        size_t frames = 0;
        for (const MediaInfo& m : f.m.media) {
            if (m.channel != ch || m.type == kTypeAudio)
                continue;
            const std::vector<uint8_t> rb = record_of(d, f.m.geometry, m);
            // A record carries its PES packet from byte 32, and the video elementary stream from
            // byte 64. The slice ends at 32 + size, where the trailer starts.
            ASSERT_TRUE(dec.decode(std::vector<uint8_t>(rb.begin() + 64, rb.begin() + 32 + m.size))) << frames;
            ASSERT_EQ(dec.width(), rec.width);
            int cx = 0, cy = 0;
            dvrgen::channel_block_centre(rec.width, rec.height, &cx, &cy);
            // Each channel's picture has its own brightness at its block centre, so a frame filed
            // under the wrong channel would fail here.
            EXPECT_NEAR(dec.mean_luma(cx, cy, 2), dvrgen::channel_luma(ch), 6);
            ++frames;
        }
        // 2 seconds at 25 fps gives 50 frames per channel.
        EXPECT_EQ(frames, 50u);
    }
}

TEST(MzrCommandLine, WritesADriveAndAnImage)
{
    TempDir dir;
    const std::string drive = dir.file("cli.dd");
    const std::string image = dir.file("cli.mzr");
    const std::string text = dir.file("cli.txt");
    // Runs the real program. stdout goes to /dev/null so the test log holds only failures.
    const std::string cmd = std::string(DVRGEN_PROGRAM) +
                            " mzr --size-gib 160 --channels 2 --seconds 90 --audio ulaw --wrap segments"
                            " --trailer liar --stub --image 10 80 --keep-drive " +
                            drive + " --manifest " + text + " " + image + " > /dev/null";
    // With --keep-drive both the drive and the image are written.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const Geometry g = geometry_for(gib_sectors(160));
    const Disk d(drive);
    EXPECT_EQ(load_le32(d.read(2008).data()), kIndexMagic);
    EXPECT_NE(d.word(g.device_header_sector(), 0), 0u);
    const Disk img(image);
    // Word 38 of the image's device sector is the segment size. Words 51 and 52 are the range's
    // begin and end times, here start + 10 and start + 80.
    EXPECT_EQ(img.word(0, 38), g.seg_size);
    EXPECT_EQ(img.word(0, 51), kDefaultStart + 10);
    EXPECT_EQ(img.word(0, 52), kDefaultStart + 80);
    std::FILE* f = std::fopen(text.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    std::fclose(f);
    // A 160 GiB drive is a multiple of 2^21 sectors, so total and sys_size are both 335,544,320
    // sectors, in 2560 segments of 131,072.
    EXPECT_EQ(std::string(line).rfind("drive total 335544320 sys_size 335544320 seg_size 131072 seg_num 2560", 0), 0u)
        << line;
    // std::system returns a wait status, so >> 8 gives the exit code, which is 2 for an unknown
    // --wrap value.
    EXPECT_EQ(std::system((std::string(DVRGEN_PROGRAM) + " mzr --wrap sideways x 2> /dev/null").c_str()) >> 8, 2);
}

TEST(MzrDrive, WrittenOnceLayout)
{
    TempDir dir;
    Recording rec = two_channels(marketed_sectors(80), 60);
    rec.trailer = Trailer::atm_long;
    const Fixture f = make_drive(dir, "once.dd", rec);
    check_layout(f);
    struct stat st {};
    ASSERT_EQ(::stat(f.path.c_str(), &st), 0);
    // The file is as large as the whole drive.
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), uint64_t{marketed_sectors(80)} * 512);
    // The few allocated blocks show that unwritten sectors are left as holes.
    EXPECT_LT(static_cast<uint64_t>(st.st_blocks) * 512, 64ull << 20) << "sparse";
    // Nothing has wrapped, so the oldest data is still segment 0, block 0.
    EXPECT_EQ(f.m.oldest_segment, 0);
    EXPECT_EQ(f.m.oldest_block, 0);
    EXPECT_GE(f.m.segments.size(), 2u) << "the fixture should span segments";
    EXPECT_EQ(f.m.rec_segment, f.m.segments.back().segment);
    EXPECT_EQ(f.m.audio_type, 2);
    EXPECT_EQ(f.m.frame_tag, 8);
    // 60 s at 25 fps gives 1500 frames on channel 1.
    EXPECT_EQ(f.m.frame_times(1).size(), 60u * 25);
    // The events include some inside their segment's span and some outside it.
    EXPECT_TRUE(std::any_of(f.m.events.begin(), f.m.events.end(), [](const EventInfo& e) { return e.in_range; }));
    EXPECT_TRUE(std::any_of(f.m.events.begin(), f.m.events.end(), [](const EventInfo& e) { return !e.in_range; }));
    const Geometry& g = f.m.geometry;
    const Disk d(f.path);
    // Word 46 of the device header is the last segment written.
    EXPECT_EQ(d.word(g.device_header_sector(), 46), f.m.segments.back().segment);
}

TEST(MzrDrive, RecordsCarryPesPtsAndTrailers)
{
    struct Row {
        Trailer trailer;
        Audio audio;
        uint8_t pcm_type;
        const char* tag;
        uint8_t flavour;
        uint32_t audio_size;
        size_t audio_units;  // in 3 s
    };
    // Trailer length follows the flavour byte: 0 gives a 4-byte tag, 3 gives 41 bytes and 5 gives
    // 153. audio_units counts audio records in 3 seconds for each audio setting.
    const Row rows[] = {
        {Trailer::tag_short, Audio::adpcm, 0, "\x77\x11\x22\x88", 3, 4160, 6},
        {Trailer::tag_long, Audio::pcm, 6, "\x77\x11\x22\x88", 5, 2080, 12},
        {Trailer::atm_short, Audio::pcm, 7, "0ATM", 3, 2080, 12},
        {Trailer::atm_long, Audio::pcm, 68, "0ATM", 5, 2080, 27},
        {Trailer::liar, Audio::none, 0, "LIAR", 0, 0, 0},
    };
    TempDir dir;
    for (const Row& r : rows) {
        Recording rec = simple_recording(marketed_sectors(80), 1, kDefaultStart + 7, 3);
        rec.trailer = r.trailer;
        rec.audio = r.audio;
        rec.pcm_type = r.pcm_type;
        const Fixture f = make_drive(dir, "records.dd", rec);
        const Disk d(f.path);
        size_t audio = 0;
        for (const MediaInfo& m : f.m.media) {
            const std::vector<uint8_t> rb = record_of(d, f.m.geometry, m);
            // The PES start code prefix 00 00 01 is at byte 32. The stream id at byte 35 is 0xC0
            // for audio and 0xE0 for video, and the PTS follows the 9-byte PES header at byte 41.
            ASSERT_EQ(load_be32(&rb[32]) >> 8, 1u) << "PES start code";
            EXPECT_EQ(rb[35], m.type == kTypeAudio ? 0xc0 : 0xe0);
            uint32_t s = 0, us = 0;
            pts_seconds(pes_pts(&rb[41]), &s, &us);
            EXPECT_EQ(s, m.time % 43'200);
            // Only the milliseconds of the PTS are compared.
            EXPECT_EQ(us / 1000, m.micros / 1000);
            if (m.type == kTypeAudio) {
                ++audio;
                EXPECT_EQ(m.size, r.audio_size);
                // PCM records of the standard size carry the PCM type at byte 60.
                if (m.size == kPcmRecordSize) {
                    EXPECT_EQ(rb[60], r.pcm_type);
                }
                continue;
            }
            // The trailer follows the payload directly.
            const uint8_t* t = &rb[32 + m.size];
            EXPECT_EQ(std::memcmp(t, r.tag, 4), 0);
            EXPECT_EQ(m.trailer, r.flavour == 0 ? 4u : r.flavour == 3 ? 41u : 153u);
            if (r.flavour != 0) {
                EXPECT_EQ(t[8], r.flavour);
            }
            if (m.type == kTypeIFrame) {
                EXPECT_EQ(load_be32(&rb[64]), 0x100u) << "I-frames start with the video object";
            }
        }
        EXPECT_EQ(audio, r.audio_units);
    }
}

TEST(MzrDrive, FullBlocksSpillIntoTheNextBlock)
{
    TempDir dir;
    Recording rec = simple_recording(marketed_sectors(80), 2, kDefaultStart, 40);
    // Frames of 30,000 and 8,000 bytes fill blocks past their index, so records must spill.
    const Fixture f = make_drive(dir, "spill.dd", rec, 30'000, 8'000);
    check_layout(f);
    const Disk d(f.path);
    const Geometry& g = f.m.geometry;
    size_t spills = 0;
    // The last block is skipped because it has no following block to check.
    for (size_t i = 0; i + 1 < f.m.blocks.size(); ++i) {
        const BlockInfo& b = f.m.blocks[i];
        const uint32_t data_end = (b.block + 1u == g.blk_per_seg ? kLastIndexSector : kIndexSector) * kSectorBytes;
        // data_bytes above data_end means the block's last record ran into the next block.
        if (b.data_bytes <= data_end)
            continue;
        ++spills;
        EXPECT_NE(b.block + 1u, g.blk_per_seg) << "no spill from a segment's last block";
        const MediaInfo& next = f.m.media[f.m.blocks[i + 1].first_media];
        // The next block's first record starts after the spilled bytes.
        EXPECT_GE(next.offset, b.data_bytes - data_end);
        const MediaInfo& m = f.m.media[b.first_media + b.entries - 1];
        // The spilled record, put back together, still starts with a PES start code.
        EXPECT_EQ(load_be32(&record_of(d, g, m)[32]) >> 8, 1u);
    }
    // At least one spill, so the loop above checked something.
    EXPECT_GT(spills, 0u);
}

TEST(MzrDrive, WrapsAcrossSegmentsAndInsideOne)
{
    TempDir dir;
    Recording across = two_channels(marketed_sectors(80), 60);
    across.wrap = Wrap::segments;
    const Fixture a = make_drive(dir, "across.dd", across);
    check_layout(a);
    // After wrapping across segments, the oldest segment is numbered above the latest and
    // recording continues in the latest.
    EXPECT_GT(a.m.oldest_segment, a.m.latest_segment);
    EXPECT_EQ(a.m.rec_segment, a.m.latest_segment);
    const Disk da(a.path);
    // This reads the header slot of segment latest + 1, which holds nothing.
    EXPECT_EQ(da.word(uint64_t{a.m.latest_segment + 2u} * a.m.geometry.seg_size - 12, 0), 0u)
        << "the segment above the latest holds nothing";
    // The oldest surviving segment is full.
    EXPECT_EQ(a.m.segments.front().block_count, a.m.geometry.blk_per_seg);

    Recording inside = two_channels(gib_sectors(80), 60);
    inside.wrap = Wrap::inside;
    // An 80 GiB drive has room for a wrap inside segment 0 only: the oldest block is the one right
    // after the latest.
    const Fixture in = make_drive(dir, "inside.dd", inside);
    check_layout(in);
    EXPECT_EQ(in.m.oldest_segment, 0);
    EXPECT_EQ(in.m.latest_segment, 0);
    EXPECT_EQ(in.m.oldest_block, in.m.latest_block + 1);
    // Scanning segment 0's blocks in order, the start time drops once: there.
    const Disk d(in.path);
    // Block start times rise through the segment except at the one wrap point.
    uint32_t prev = 0, drops = 0;
    for (uint32_t b = 0; b < in.m.geometry.blk_per_seg; ++b) {
        const uint32_t t = load_le32(d.read(index_at(in.m.geometry, 0, b)).data() + 8);
        drops += t < prev ? 1 : 0;
        prev = t;
    }
    EXPECT_EQ(drops, 1u);
}

TEST(MzrImage, RangesInsideOneSegmentAndAcrossTheRingEnd)
{
    TempDir dir;
    Recording rec = two_channels(marketed_sectors(80), 60);
    rec.wrap = Wrap::segments;
    const Fixture f = make_drive(dir, "drive.dd", rec);
    const Geometry& g = f.m.geometry;
    struct Row {
        uint32_t from, to;
        bool wraps;
        bool one_segment;
    };
    // The three ranges lie inside one segment, across segments, and across the ring's end.
    const Row rows[] = {{kDefaultStart + 3, kDefaultStart + 9, false, true},
                        {kDefaultStart + 30, kDefaultStart + 55, false, false},
                        {kDefaultStart + 5, kDefaultStart + 55, true, false}};
    for (const Row& r : rows) {
        const std::string path = dir.file("range.mzr");
        ImageInfo im;
        std::string error;
        ASSERT_EQ(write_image(f.path, f.m, r.from, r.to, path, &im, &error), 0) << error;
        EXPECT_EQ(im.wraps, r.wraps);
        EXPECT_EQ(im.start_segment == im.end_segment, r.one_segment);
        const Disk img(path);
        const std::vector<uint8_t> dev = img.read(0);
        auto w = [&](int n) { return load_le32(&dev[4 * n]); };
        // Image sector s holds drive sector s + w(37), so the image begins 11 sectors before the
        // range's first drive sector.
        EXPECT_EQ(w(37), im.start_sector - 11);
        EXPECT_EQ(w(38), g.seg_size);
        EXPECT_EQ(w(39), g.seg_num);
        EXPECT_EQ(w(40), g.sys_size);
        EXPECT_EQ(w(42), im.start_segment);
        // A range over the ring's end counts the end segment past the last data segment, adding
        // seg_num - 1, because the last segment holds the device header.
        EXPECT_EQ(w(46), im.end_segment + (r.wraps ? g.seg_num - 1 : 0));
        EXPECT_EQ(w(51), im.begin_time);
        EXPECT_EQ(w(52), im.end_time);
        // Image sector 1 holds a segment header whose block count is that of the range's end
        // segment.
        EXPECT_EQ(load_le32(img.read(1).data()), kSegHeaderMagic);
        EXPECT_EQ(load_le16(img.read(1, 10).data() + 22),
                  std::find_if(f.m.segments.begin(), f.m.segments.end(), [&](const SegmentInfo& s) {
                      return s.segment == im.end_segment;
                  })->block_count);
        // Every block index in the range sits where the image addressing puts it.
        const Disk d(f.path);
        for (const BlockInfo& b : f.m.blocks) {
            uint64_t disk = index_at(g, b.segment, b.block);
            // Blocks from before the ring end are addressed seg_num - 1 segments further on, the
            // same unrolling the image uses.
            if (r.wraps && b.segment < im.start_segment)
                disk += uint64_t{g.seg_num - 1} * g.seg_size;
            // Indexes outside the sectors the image holds past its 11 leading ones are skipped.
            if (disk < im.start_sector || disk + 40 > im.start_sector + im.image_sectors - 11)
                continue;
            EXPECT_EQ(img.read(disk - w(37), 40), d.read(index_at(g, b.segment, b.block), 40));
        }
    }
}

TEST(MzrDrive, VariantsAndDefectsForTheReader)
{
    TempDir dir;
    Recording rec = simple_recording(marketed_sectors(80), 1, kDefaultStart, 4);
    const Geometry g = geometry_for(rec.total_sectors);
    // Recording starts in the segment just below the device header's segment, so segment 0 stays
    // unused.
    rec.first_segment = static_cast<uint16_t>(g.seg_num - 2);
    rec.archive_types = true;
    const Fixture f = make_drive(dir, "variants.dd", rec);
    const Disk d(f.path);
    const std::vector<uint8_t> s2008 = d.read(2008);
    EXPECT_EQ(load_le32(&s2008[0]), kIndexMagic);
    // Sector 2008 still holds an index magic, but with zero entries.
    EXPECT_EQ(load_le16(&s2008[12]), 0) << "an empty index on a drive whose segment 0 is unused";
    // The header of segment seg_num - 2 lies 12 sectors before the last segment.
    EXPECT_EQ(d.word(uint64_t{g.seg_num - 1} * g.seg_size - 12, 0), kSegHeaderMagic);
    const MediaInfo& first = f.m.media.front();
    // With archive_types, the first entry's type byte (entry byte 21) is 0x91.
    EXPECT_EQ(d.read(index_at(g, first.segment, first.block))[20 + 21], 0x91);

    struct Row {
        EntryDefect defect;
        size_t at;       // byte in the entry
        uint32_t value;  // u8 or u32 read there
        bool wide;
    };
    // damage_entry with index i applies row i's defect to media entry i. Each row then reads back
    // the field it changed at that byte of the entry. The time_too_old value is the same one
    // check_recording rejects below.
    const Row rows[] = {
        {EntryDefect::bad_magic, 0, 0, true},           {EntryDefect::time_too_old, 8, 978'516'996, true},
        {EntryDefect::channel_16, 20, 16, false},       {EntryDefect::zero_size, 12, 0, true},
        {EntryDefect::size_too_big, 12, 204'800, true}, {EntryDefect::unknown_type, 21, 0x85, false},
    };
    std::string error;
    for (size_t i = 0; i < std::size(rows); ++i) {
        ASSERT_EQ(damage_entry(f.path, f.m, i, rows[i].defect, &error), 0) << error;
        const MediaInfo& m = f.m.media[i];
        const std::vector<uint8_t> idx = d.read(index_at(g, m.segment, m.block), 40);
        const uint8_t* e = &idx[20 + 30 * m.index + rows[i].at];
        // wide selects a 32-bit little-endian read instead of a single byte.
        EXPECT_EQ(rows[i].wide ? load_le32(e) : e[0], rows[i].value) << i;
    }
    ASSERT_EQ(clear_block_index(f.path, f.m, 0, &error), 0);
    // Clearing a block index zeroes its magic word.
    EXPECT_EQ(d.word(index_at(g, f.m.blocks[0].segment, f.m.blocks[0].block), 0), 0u);
    ASSERT_EQ(clear_segment_header(f.path, f.m, f.m.segments[0].segment, &error), 0);
    // Segment seg_num - 2's header, 12 sectors before the last segment, loses its magic.
    EXPECT_EQ(d.word(uint64_t{g.seg_num - 1} * g.seg_size - 12, 0), 0u);
}

TEST(MzrAudio, UnitsCarryTheBeepOfTheirSecond)
{
    auto source = make_encoded_source(352, 288);
    std::vector<uint8_t> unit;
    // An ADPCM unit of 4128 bytes decodes to 16,384 bytes: 4096 stereo pairs of 16-bit samples.
    ASSERT_EQ(source->audio(2, 0, kDefaultStart, 0, Audio::adpcm, 0, 4128, &unit), 0);
    std::vector<uint8_t> pcm(4096 * 4);
    ASSERT_EQ(codec::decode_stereo_ima_block(unit.data(), unit.size(), pcm.data(), pcm.size()), 16'384);
    int beep = 0, after = 0;
    // Channel A is the first sample of each 4-byte pair. The first 1600 pairs are the 200 ms beep,
    // which puts the rate at 8000 pairs a second.
    for (size_t pair = 0; pair < 4096; ++pair) {
        const int a = std::abs(static_cast<int16_t>(load_le16(&pcm[4 * pair])));
        int& peak = pair < 1600 ? beep : after;
        peak = std::max(peak, a);
    }
    EXPECT_GT(beep, 6000) << "channel A beeps for the first 200 ms";
    EXPECT_LT(after, 400);

    for (uint8_t type : {6, 7}) {
        // Type 6 is coded with A-law and type 7 with mu-law.
        const auto law = type == 6 ? codec::G711Law::kALaw : codec::G711Law::kMuLaw;
        ASSERT_EQ(source->audio(2, 0, kDefaultStart, 0, Audio::pcm, type, 2048, &unit), 0);
        int beep = 0, after = 0;
        for (size_t i = 0; i < unit.size(); ++i) {
            const int v = std::abs(codec::g711_decode(law, unit[i]));
            int& peak = i < 1600 ? beep : after;
            peak = std::max(peak, v);
        }
        EXPECT_GT(beep, 6000) << "a 200 ms beep opens the second";
        EXPECT_LT(after, 64) << "then silence";
        // 256 ms into a second the unit is silent: every byte is one of the law's two codes for
        // zero, 0xd5 or 0x55 for A-law and 0xff or 0x7f for mu-law.
        ASSERT_EQ(source->audio(2, 1, kDefaultStart, 256'000, Audio::pcm, type, 2048, &unit), 0);
        EXPECT_EQ(std::count(unit.begin(), unit.end(), type == 6 ? 0xd5 : 0xff) +
                      std::count(unit.begin(), unit.end(), type == 6 ? 0x55 : 0x7f),
                  2048);
    }
}

TEST(MzrRecording, SchedulesGiveTheDocumentedFrameTimes)
{
    const uint32_t t = kDefaultStart;
    Recording rec;
    rec.total_sectors = marketed_sectors(80);
    rec.fps = 6;
    rec.gop = 4;
    // Channel 0 records two 2-second spans with a gap, and channel 3 one 5-second span. Spans
    // include their start but not their end.
    rec.channels = {{0, {{t, t + 2}, {t + 5, t + 7}}}, {3, {{t + 1, t + 6}}}};
    TempDir dir;
    const Fixture f = make_drive(dir, "schedule.dd", rec);
    const std::vector<uint64_t> c0 = f.m.frame_times(0);
    // Two spans of 2 s at 6 fps give 24 frames.
    ASSERT_EQ(c0.size(), 24u);
    // Frame 1 is one sixth of a second in, truncated to 166,666 microseconds.
    EXPECT_EQ(c0[1], uint64_t{t} * 1'000'000 + 166'666);
    // Frame 12 is the first of the second span, at t + 5 exactly.
    EXPECT_EQ(c0[12], uint64_t{t + 5} * 1'000'000);
    // Channel 3's 5 seconds at 6 fps give 30 frames.
    EXPECT_EQ(f.m.frame_times(3).size(), 30u);
    std::vector<uint8_t> c0_types;
    uint64_t last = 0;
    for (const MediaInfo& m : f.m.media) {
        const uint64_t at = uint64_t{m.time} * 1'000'000 + m.micros;
        EXPECT_GE(at, last) << "records in time order";
        last = at;
        if (m.channel == 0 && m.type != kTypeAudio)
            c0_types.push_back(m.type);
    }
    // I-frames at every 4th frame of a span, and at the first frame after the gap.
    for (size_t i = 0; i < c0_types.size(); ++i)
        EXPECT_EQ(c0_types[i], (i % 12) % 4 == 0 ? kTypeIFrame : kTypePFrame) << i;
}

TEST(MzrRecording, RejectsWhatNoRecorderWrites)
{
    using Change = void (*)(Recording&);
    // Each change breaks one rule on a recording that otherwise passes: a duplicate channel,
    // channel 16, zero fps, 513 entries a block, PCM type 20, a first segment combined with
    // wrapping, a span starting too early, and a drive too small.
    const Change changes[] = {
        [](Recording& r) { r.channels.push_back(r.channels.front()); },
        [](Recording& r) { r.channels.front().number = 16; },
        [](Recording& r) { r.fps = 0; },
        [](Recording& r) { r.max_entries_per_block = 513; },
        [](Recording& r) { r.audio = Audio::pcm, r.pcm_type = 20; },
        [](Recording& r) { r.first_segment = 3, r.wrap = Wrap::segments; },
        [](Recording& r) {
            r.channels.front().spans = {{978'516'996, 978'517'000}};
        },
        [](Recording& r) { r.total_sectors = 1'000'000; },
    };
    const char* why = nullptr;
    // The unchanged recording passes, so each rejection below is caused by its one change.
    EXPECT_EQ(check_recording(simple_recording(marketed_sectors(80), 2, kDefaultStart, 5), &why), 0);
    for (size_t i = 0; i < std::size(changes); ++i) {
        Recording rec = simple_recording(marketed_sectors(80), 2, kDefaultStart, 5);
        changes[i](rec);
        EXPECT_NE(check_recording(rec, &why), 0) << i;
        // Every rejection also gives a reason.
        EXPECT_NE(why, nullptr);
    }
}
