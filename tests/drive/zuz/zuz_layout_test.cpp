/*
 * Unit tests of the zuz layout helpers. Each test builds a small buffer by hand, sets only the
 * bytes one parser reads, and compares the result. The parsers covered are bounded endian reads,
 * header byte-order detection, frame record checks, splitting a frame payload into parts, and the
 * I-frame index that lies before a block trailer. The failing cases check that fields which do not
 * fit read as 0 or are refused, never read past the buffer.
 */
#include "drive/zuz/zuz_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace zuz;

TEST(ZuzLayout, EndianReadsAndBounds)
{
    const uint8_t b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // At offset 0 little order puts b[0] = 1 in the low byte, giving 0x0201; big order gives the
    // reverse.
    EXPECT_EQ(get16(b, 8, 0, Order::kLittle), 0x0201);
    EXPECT_EQ(get16(b, 8, 0, Order::kBig), 0x0102);
    EXPECT_EQ(get32(b, 8, 4, Order::kLittle), 0x08070605u);
    EXPECT_EQ(get32(b, 8, 4, Order::kBig), 0x05060708u);
    EXPECT_EQ(get64(b, 8, 0, Order::kLittle), 0x0807060504030201ull);
    EXPECT_EQ(get64(b, 8, 0, Order::kBig), 0x0102030405060708ull);
    // Fields that do not fit read as 0, also with offsets near SIZE_MAX.
    EXPECT_EQ(get32(b, 8, 5, Order::kLittle), 0u);
    // An offset of SIZE_MAX must not wrap round past the bound check, where offset + 2 would
    // overflow to 1.
    EXPECT_EQ(get16(b, 8, SIZE_MAX, Order::kLittle), 0u);
    // Seven bytes are one short of a 64-bit field at offset 0.
    EXPECT_EQ(get64(b, 7, 0, Order::kBig), 0u);
    // A null buffer reads as 0 even though its stated length is 8.
    EXPECT_EQ(get32(nullptr, 8, 0, Order::kBig), 0u);
}

TEST(ZuzLayout, HeaderByteOrder)
{
    // flag is the byte put at kHdrOrderFlag, big_bytes writes the magic most significant byte
    // first, and opens and converted are the expected results.
    struct Case {
        uint8_t flag;
        bool big_bytes;
        uint32_t magic;
        bool opens;
        bool converted;
    };
    const Case cases[] = {
        {1, false, kMagicHeaderF, true, false},  // little-endian drive
        {0, true, kMagicHeaderD, true, true},    // big-endian drive, converted
        {0, false, kMagicHeaderD, true, false},  // already converted (archive of a big-endian drive)
        {1, true, kMagicHeaderD, false, false},  // big-endian bytes but flag says little
        {1, false, 0x12345678, false, false},
    };
    for (const Case& c : cases) {
        uint8_t s[kSector] = {};
        // Byte i of the magic goes to s[i] for little order or to s[3 - i] for big order, so the
        // two layouts are mirror images.
        for (int i = 0; i < 4; ++i)
            s[c.big_bytes ? 3 - i : i] = static_cast<uint8_t>(c.magic >> (8 * i));
        s[kHdrOrderFlag] = c.flag;
        // Sets the one byte that makes the block size read 0x2000 in the same order as the magic:
        // bytes 00 20 00 00 little-endian or 00 00 20 00 big-endian.
        s[c.big_bytes ? kHdrBs + 2 : kHdrBs + 1] = 0x20;  // bs = 0x2000
        Header h;
        EXPECT_EQ(parse_header(s, header_swap(s), h), c.opens) << std::hex << c.magic;
        EXPECT_EQ(h.converted, c.converted);
        if (c.opens) {
            // The block size reads 0x2000 in both orders, so parse_header reads it with the swap
            // it was given.
            EXPECT_EQ(h.bs, 0x2000u);
        }
    }
}

TEST(ZuzLayout, FrameChecks)
{
    // An all-zero record has no frame magic, so parse_frame reports kNone.
    std::vector<uint8_t> b(256, 0);
    Frame f;
    EXPECT_EQ(parse_frame(b.data(), b.size(), true, f), FrameCheck::kNone);
    const uint8_t magic_le[4] = {0x68, 0x46, 0x76, 0x48};
    std::memcpy(b.data(), magic_le, 4);
    EXPECT_EQ(parse_frame(b.data(), b.size(), false, f), FrameCheck::kTooLong);  // units 0
    // Units are 32 bytes, so a unit count of 8 claims 256 bytes, exactly the buffer.
    b[20] = 8;                                                                   // 256 bytes
    EXPECT_EQ(parse_frame(b.data(), b.size(), false, f), FrameCheck::kOk);
    // One byte short of the 256 the record claims gives kTooLong.
    EXPECT_EQ(parse_frame(b.data(), 255, false, f), FrameCheck::kTooLong);
    // With 16 bytes the unit count at byte 20 lies outside the buffer, and the result is kNone
    // rather than kTooLong.
    EXPECT_EQ(parse_frame(b.data(), 16, false, f), FrameCheck::kNone);
    // Big-endian magic counts only on a big-endian drive.
    const uint8_t magic_be[4] = {0x48, 0x76, 0x46, 0x68};
    std::memcpy(b.data(), magic_be, 4);
    // The unit count moves to its big-endian place: byte 21 is the low byte when bytes 20-21 are
    // read in big order.
    b[20] = 0, b[21] = 8;
    EXPECT_EQ(parse_frame(b.data(), b.size(), false, f), FrameCheck::kNone);
    EXPECT_EQ(parse_frame(b.data(), b.size(), true, f), FrameCheck::kOk);
    EXPECT_EQ(f.units, 8);
}

TEST(ZuzLayout, FramePartsRejectWhatDoesNotFit)
{
    // A record of 8 units: 7 units (224 bytes) of payload.
    struct Case {
        const char* what;
        uint16_t aoff, moff, toff;
        uint32_t vlen, alen, mlen;
        bool priv;
        bool ok;
        bool audio_fits;
        uint32_t video_len, meta_len;
    };
    // With aoff 2, moff 4 and toff 6, each part is two units or 64 bytes, and 4 of them hold its
    // length, so 60 fits and 61 does not. A private header takes 64 more bytes from the video: 100
    // - 64 = 36, and 63 is too short to hold it.
    const Case cases[] = {
        {"plain", 2, 4, 6, 60, 60, 20, false, true, true, 60, 20},
        {"no audio, no meta", 6, 6, 6, 100, 0, 0, false, true, false, 100, 0},
        {"aoff past payload", 8, 8, 8, 10, 0, 0, false, false, false, 0, 0},
        {"toff past payload", 2, 4, 9, 10, 0, 0, false, false, false, 0, 0},
        {"video longer than part", 2, 4, 6, 61, 0, 0, false, false, false, 0, 0},
        {"audio longer than part", 2, 4, 6, 10, 61, 0, false, true, false, 10, 0},
        {"meta longer than part", 2, 4, 6, 10, 10, 600, false, true, true, 10, 60},
        {"private header", 4, 4, 6, 100, 0, 0, true, true, false, 36, 0},
        {"private header too short", 4, 4, 6, 63, 0, 0, true, false, false, 0, 0},
        {"empty video part", 0, 0, 0, 0, 0, 0, false, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        uint8_t r[256] = {};
        Frame f;
        f.units = 8;
        f.aoff = c.aoff, f.moff = c.moff, f.toff = c.toff;
        // The video part's length is the first word of the payload, which starts at byte 32.
        store_le32(r + 32, c.vlen);
        // The audio length is written only when the audio part is non-empty, as the first word of
        // that part.
        if (c.moff > c.aoff && c.aoff <= 7)
            store_le32(r + 32 + c.aoff * 32, c.alen);
        if (c.toff > c.moff && c.moff <= 7)
            store_le32(r + 32 + c.moff * 32, c.mlen);
        FrameParts p;
        // frame_parts splits r by f's unit offsets; c.priv says whether the video begins with the
        // private header.
        EXPECT_EQ(frame_parts(r, f, c.priv, p), c.ok) << c.what;
        if (!c.ok)
            continue;
        EXPECT_EQ(p.video_len, c.video_len) << c.what;
        EXPECT_EQ(p.audio_fits, c.audio_fits) << c.what;
        EXPECT_EQ(p.meta_len, c.meta_len) << c.what;
        // For any accepted record the trailer must end within the 256-byte record.
        EXPECT_LE(p.trailer_off + p.trailer_len, 256u) << c.what;
    }
}

TEST(ZuzLayout, IframeIndexFollowsTheTrailerByteOrder)
{
    const uint32_t bs = 4096;
    std::vector<uint8_t> block(bs, 0);
    // The trailer takes the block's last sector.
    const size_t trl = bs - kSector;
    // Big-endian trailer: magic, 2 entries, 1 page.
    const uint8_t magic_be[4] = {0x48, 0x76, 0x42, 0x68};
    std::memcpy(&block[trl + kTrlMagic], magic_be, 4);
    block[trl + kTrlIframes + 1] = 2;
    block[trl + kTrlIpages] = 1;
    // The one index page is the sector before the trailer. Entries are 8 bytes, with the seconds
    // first and the unit at bytes 4-5, read big-endian like the trailer.
    uint8_t* idx = &block[trl - kSector];
    idx[8 + 1] = 3;                        // entry 1: 3 seconds
    idx[8 + 4] = 0x01, idx[8 + 5] = 0x02;  // entry 1: unit 0x0102
    Trailer t = parse_trailer(&block[trl], kSector, true);
    ASSERT_EQ(t.order, Order::kBig);
    ASSERT_EQ(t.iframes, 2);
    IframeEntry e;
    ASSERT_TRUE(read_iframe(block.data(), trl, t, 1, e));
    EXPECT_EQ(e.sec, 3);
    EXPECT_EQ(e.unit, 0x0102);
    // Index 2 equals the entry count and is refused.
    EXPECT_FALSE(read_iframe(block.data(), trl, t, 2, e));
    // An index longer than its pages, or pages beyond the block, is not read.
    t.iframes = 65;
    // 65 entries need more than the 64 that one page holds, so even entry 64 is refused.
    EXPECT_FALSE(read_iframe(block.data(), trl, t, 64, e));
    t.ipages = 8;
    // Eight 512-byte pages before a trailer at 3584 would start before the block.
    EXPECT_FALSE(read_iframe(block.data(), trl, t, 0, e));
    EXPECT_EQ(iframe_capacity(1, bs), 64u);
    // Capacity is capped by the space before the trailer: (4096 - 512) / 8 = 448 entries, not 200
    // * 64.
    EXPECT_EQ(iframe_capacity(200, bs), (bs - kSector) / 8);
    // A 100-byte block is smaller than the trailer sector and leaves no room for any entry.
    EXPECT_EQ(iframe_capacity(1, 100), 0u);
}
