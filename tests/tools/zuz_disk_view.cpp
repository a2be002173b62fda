/*
 * Reads frame records back from a recording file by its raw bytes. read fetches byte ranges. u16,
 * u32 and u64 assemble words in the order chosen by the public big flag, which must be set before
 * parsing. record decodes one 32-byte header plus the video, audio and meta parts behind it, and
 * checks each part's length against the space the header gives it.
 */
#include "tests/tools/zuz_disk_view.h"

ZuzDiskView::ZuzDiskView(const std::string& path)
    : f_(std::fopen(path.c_str(), "rb"))
{
}

ZuzDiskView::~ZuzDiskView()
{
    if (f_)
        std::fclose(f_);
}

std::vector<uint8_t> ZuzDiskView::read(uint64_t offset, size_t size) const
{
    // If the open or the seek failed, the buffer stays at size zero-filled bytes. A short read
    // shrinks it to what was read.
    std::vector<uint8_t> b(size, 0);
    if (f_ && fseeko(f_, off_t(offset), SEEK_SET) == 0)
        b.resize(std::fread(b.data(), 1, size, f_));
    return b;
}

uint64_t ZuzDiskView::file_size() const
{
    fseeko(f_, 0, SEEK_END);
    return uint64_t(ftello(f_));
}

uint32_t ZuzDiskView::u32(const uint8_t* p) const
{
    return big ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
               : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

uint64_t ZuzDiskView::u64(const uint8_t* p) const
{
    // The 64-bit word is two 32-bit halves, with the high half first when big is set.
    return big ? uint64_t(u32(p)) << 32 | u32(p + 4) : uint64_t(u32(p + 4)) << 32 | u32(p);
}

bool ZuzDiskView::record(const uint8_t* p, size_t room, bool private_header, ZuzRecord* r) const
{
    if (room < 32)
        return false;
    r->magic = u32(p);
    if (r->magic != 0x48764668)
        return false;
    r->sec = u32(p + 4);
    r->ms = u16(p + 8);
    r->kind = u16(p + 12);
    // Width and height are stored in units of 8 pixels, so a byte of 44 gives 352.
    r->width = p[14] * 8;
    r->height = p[15] * 8;
    r->seq = u32(p + 16);
    r->units = u16(p + 20);
    r->aoff = u16(p + 22);
    r->moff = u16(p + 24);
    r->toff = u16(p + 26);
    r->inum = u16(p + 30);
    // units counts 32-byte blocks including the header, so units = 10 leaves a 288-byte payload.
    size_t payload = size_t(r->units) * 32 - 32;
    // aoff, moff and toff are block offsets from the payload start. They must be ascending and
    // must lie inside the payload.
    if (size_t(r->units) * 32 > room || r->aoff > r->moff || r->moff > r->toff || size_t(r->toff) * 32 > payload)
        return false;
    const uint8_t* pl = p + 32;
    uint32_t vlen = u32(pl);
    // With a private header, the first 64 bytes of the video part are dropped, so vlen must be at
    // least 64.
    size_t skip = private_header ? 64 : 0;
    // The video length word and its data must fit before the audio part begins.
    if (4 + size_t(vlen) > size_t(r->aoff) * 32 || vlen < skip)
        return false;
    r->video.assign(pl + 4 + skip, pl + 4 + vlen);
    r->audio.clear();
    // Audio is read only when its span is non-empty; the same holds for meta below.
    if (r->moff > r->aoff) {
        uint32_t alen = u32(pl + 32 * r->aoff);
        if (4 + size_t(alen) > size_t(r->moff - r->aoff) * 32)
            return false;
        r->audio.assign(pl + 32 * r->aoff + 4, pl + 32 * r->aoff + 4 + alen);
    }
    r->meta.clear();
    if (r->toff > r->moff) {
        uint32_t mlen = u32(pl + 32 * r->moff);
        if (4 + size_t(mlen) > size_t(r->toff - r->moff) * 32)
            return false;
        r->meta.assign(pl + 32 * r->moff + 4, pl + 32 * r->moff + 4 + mlen);
    }
    return true;
}
