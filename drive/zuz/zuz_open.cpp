// CHV_ZUZ: construction, drive_open and the work-area layout.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "drive/mzr/mzr_vol.h"
#include "drive/zuz/zuz.h"
#include "drive/zuz/zuz_log.h"
#include "drive/zuz/zuz_sources.h"
#include "lumbra/unit_header.h"
#include "platform/driver_device.h"

using namespace zuz;

namespace {

// Packs the four letters of a five-char literal (letters plus terminator) into a tag through
// lumbra::make_tag; any other literal length fails to compile.
constexpr uint32_t tag(const char (&s)[5]) { return lumbra::make_tag(s[0], s[1], s[2], s[3]); }

// Product tags chosen by set_product from the header's product number; read_video writes product
// as the tag of each video and audio unit header.
constexpr uint32_t kTagKtra = tag("KTRA");
constexpr uint32_t kTagOble = tag("OBLE");
constexpr uint32_t kTagM2vd = tag("M2VD");
constexpr uint32_t kTagM264 = tag("M264");
constexpr uint32_t kTagT264 = tag("T264");
constexpr uint32_t kTagSrbc = tag("SRBC");

}  // namespace

// With no channel holding blocks yet, tlb_set skips every channel, so construction places no
// buffers.
CHV_ZUZ::CHV_ZUZ() { tlb_set(); }

// Waits through thread_wait so the object is not destroyed while that work still uses it.
CHV_ZUZ::~CHV_ZUZ() { thread_wait(); }

HDA_STATUS CHV_ZUZ::worker2(uint32_t arg)
{
    // Only logs arg; nothing else is done and HDA_OK is returned.
    zlog(3, "ZUZ worker2() ---- completed arg = %d\n", arg);
    return HDA_OK;
}

HDA_STATUS CHV_ZUZ::worker3(uint32_t arg)
{
    zlog(3, "ZUZ worker3() ---- completed arg = %d\n", arg);
    return HDA_OK;
}

HDA_STATUS CHV_ZUZ::worker4(uint32_t arg)
{
    zlog(3, "ZUZ worker4() ---- completed arg = %d\n", arg);
    return HDA_OK;
}

HDA_STATUS CHV_ZUZ::initial()
{
    // Under hda_lock, so the buffer positions do not change while a media call is reading them.
    platform::ScopedLock lock(hda_lock);
    tlb_set();
    return HDA_OK;
}

HDA_STATUS CHV_ZUZ::drive_open(uint8_t drive_number, uint8_t drive_type, const char* name)
{
    // Failure text, damage and the read-failure count are reset before the null-name test, so no
    // earlier open's state survives even a rejected call.
    failure_.clear();
    damage_ = open_damage = SourceDamage{};
    read_failures_ = 0;
    if (!name)
        return HDA_E_FAIL;
    // Waits before type, number and the source are replaced.
    thread_wait();
    type = drive_type;
    number = drive_number;
    zlog(3, "ZUZ drive_open() ---- number = %d, type = %d, name = %s sizeof( tlb ) = %d", drive_number, drive_type,
         name, kTlbFixed);
    std::unique_ptr<Io> source;
    uint32_t sectors = 0;
    std::string why;
    if (drive_type == kTypeZuzDrive) {
        // open_drive_source fills sectors with the drive's sector count and why with the reason
        // when it returns null.
        source = open_drive_source(use_driver != 0, drive_handle, name, drive_number, &sectors, &why);
        if (!source) {
            zlog(3, "ZUZ drive_open() ---- drive error!");
            return fail_with(HDA_E_DRIVE, why);
        }
    } else if (drive_type == kTypeZuzArchive) {
        source = open_file_source(name, &why);
        if (!source)
            return fail_with(HDA_SYS_E_FAIL, why);
    } else {
        zlog(3, "ZUZ drive_open() ---- wrong type = %d!", drive_type);
        // Types other than the drive and archive types are rejected before any source is opened.
        return fail_with(HDA_E_ARG, "drive type " + std::to_string(drive_type) + " is no ZUZ type (16 or 17)");
    }
    const HDA_STATUS st = open_source(std::move(source), drive_type, sectors);
    // A drive image cut inside its last sector opens with that sector's
    // missing bytes as zeros; the recording says so.
    if (const uint32_t cut = drive_type == kTypeZuzDrive ? platform::cut_sector_bytes(drive_number) : 0;
        cut != 0 && !HDA_FAILED(st)) {
        // Set only after open_source returns, because open_source clears damage_ and open_damage
        // on entry; failure_ carries the note even though the open itself succeeds.
        open_damage.missing_bytes = cut;
        open_damage.note = "the drive image is truncated: it ends " + std::to_string(cut) +
                           " byte(s) short of a whole last sector, which reads as zeros";
        damage_ = open_damage;
        failure_ = open_damage.note;
        zlog(3, "ZUZ drive_open() ---- %s", open_damage.note.c_str());
    }
    return st;
}

HDA_STATUS CHV_ZUZ::open_source(std::unique_ptr<Io> source, uint8_t drive_type, uint32_t sectors)
{
    // A null source fails before any state of the previous source is touched.
    if (!source)
        return HDA_E_FAIL;
    thread_wait();
    damage_ = open_damage = SourceDamage{};
    // A previous track_init may have sized the area to a small table; the
    // open scan needs its 16384 bytes of table room again.
    if ((!tlb || tlb_size < kTableCopy + kOpenScanBytes) && tlb_grow(kInitialWorkArea, 1) != HDA_OK)
        return HDA_E_NOMEM;
    type = drive_type;
    io = std::move(source);
    // Cached once; read_bytes and every layout check compare against it rather than asking io
    // again.
    source_bytes = io->size();
    total_sectors = sectors;
    // 1953125 sectors of 512 bytes are 1,000,000,000 bytes, so 3907029168 sectors give size_gb
    // 2000, with integer division dropping the rest.
    size_gb = sectors / 1953125u;
    uint8_t* header = at(kHeaderCopy);
    // Zeroed first: an archive under 512 bytes is not read at all, so its header stays zero and
    // fails the magic test in open_common.
    std::memset(header, 0, kSector);
    if (type == kTypeZuzDrive) {
        // A drive keeps its header at byte 512 (sector 1); an archive keeps it in its last 512
        // bytes.
        read_bytes(static_cast<uint64_t>(kHeaderSector) * kSector, header, kSector);
    } else if (source_bytes >= kSector) {
        read_bytes(source_bytes - kSector, header, kSector);
    }
    return open_common();
}

bool CHV_ZUZ::read_bytes(uint64_t off, uint8_t* dst, size_t len, size_t* got)
{
    // With no io nothing is read, and the whole destination is zero-filled below.
    size_t n = io ? io->read(off, dst, len) : 0;
    if (n < len)
        std::memset(dst + n, 0, len - n);
    // Only a shortfall inside the source counts as a failure: with a 1000-byte source, 512 bytes
    // at 600 give n = 400 and zeros for the other 112, but 600 + 512 exceeds 1000, so it is the
    // end of the source and is neither counted nor logged.
    if (n < len && io && off + len <= source_bytes) {
        // The source holds these bytes, so this is a failed read, not its end.
        read_failures_.fetch_add(1, std::memory_order_relaxed);
        zlog(3, "ZUZ read ---- bytes %llu-%llu (sectors %llu-%llu) could not be read",
             static_cast<unsigned long long>(off), static_cast<unsigned long long>(off + len - 1),
             static_cast<unsigned long long>(off / kSector),
             static_cast<unsigned long long>((off + len - 1) / kSector));
    }
    if (got)
        *got = n;
    // True only when every requested byte came back; callers that accept short reads use got
    // instead.
    return n == len;
}

HDA_STATUS CHV_ZUZ::open_common()
{
    const uint8_t* header = at(kHeaderCopy);
    // swap is set from header byte 46, and parse_header may still read the magic in little-endian
    // order when it matches there.
    swap = header_swap(header);
    bool ok = parse_header(header, swap, hdr);
    // Only archives are retried, after recover_cut_header has reloaded the header copy from where
    // a cut header's magic stands; swap is then read again from the new copy.
    if (!ok && type == kTypeZuzArchive && recover_cut_header()) {
        swap = header_swap(header);
        ok = parse_header(header, swap, hdr);
    }
    if (hdr.converted)
        zlog(3, "ZUZ drive_open() ---- VDI content converted");
    if (!ok) {
        zlog(3, "ZUZ drive_open() ---- wrong magic = 0x%x!", hdr.magic);
        // The reason text is kept through fail_with and io is released, so later calls see no
        // source; the returned status is always HDA_E_DRIVE here.
        fail_with(HDA_E_DRIVE, type == kTypeZuzDrive ? missing_drive_header(header) : missing_archive_header());
        io.reset();
        return HDA_E_DRIVE;
    }
    zlog(3, "ZUZ drive_open() ---- magic = 0x%x, v start = %d block = %d size = %d, mini start = %d", hdr.magic,
         static_cast<int>(hdr.v_start), hdr.blocks, hdr.bs, static_cast<int>(hdr.mini_start));
    zlog(3, "ZUZ drive_open() ---- total sector = %d, nh = %d sector = %d byte", total_sectors, hdr.nh, hdr.nh_bytes);
    zlog(3, "ZUZ drive_open() ---- log start = %d, size = %d byte, product = %d", static_cast<int>(hdr.log_start),
         hdr.log_size, hdr.product);
    set_product();
    // 0xFFFFFFFF is the value set_product leaves for an unknown product number; the layout checks
    // run only when a product was recognised.
    HDA_STATUS st = product == 0xFFFFFFFFu ? HDA_E_DRIVE : open_layout_checks();
    if (HDA_FAILED(st)) {
        if (product == 0xFFFFFFFFu) {
            zlog(3, "ZUZ drive_open() ---- wrong product = %d!", hdr.product);
            fail_with(st, "the header names recorder product " + std::to_string(hdr.product) +
                              ", not one of the ZUZ recorders lumbra reads");
            // product is cleared after the message so the sentinel does not remain for later
            // calls.
            product = 0;
        }
        io.reset();
        return st;
    }
    return open_first_frame();
}

void CHV_ZUZ::set_product()
{
    // Product 1 uses sub_product to tell the M2VD and M264 kinds apart; with any other sub_product
    // it leaves product 0, which is not the 0xFFFFFFFF value open_common rejects, so that drive
    // still opens and set_audio_format gives it no audio.
    switch (hdr.product) {
    case 67:
        product = kTagKtra;
        break;
    case 65:
        product = kTagOble;
        break;
    case 1:
        if (hdr.sub_product == 0) {
            product = kTagM2vd;
            zlog(3, "ZUZ drive_open() ---- detect M2 drive");
        } else if (hdr.sub_product == 2) {
            product = kTagM264;
            zlog(3, "ZUZ drive_open() ---- detect M264 drive");
        } else {
            product = 0;
        }
        break;
    case 2:
    case 4:
    case 5:
        product = kTagT264;
        zlog(3, "ZUZ drive_open() ---- detect T264 drive");
        break;
    case 16:
    case 18:
    case 19:
        product = kTagSrbc;
        zlog(3, "ZUZ drive_open() ---- detect SRB900 drive");
        break;
    default:
        product = 0xFFFFFFFFu;
        break;
    }
}

void CHV_ZUZ::set_audio_format()
{
    // audio is the unit kind written by read_audio, audio_chunk the size at which gather_locked
    // stops gathering, and audio_max the largest single audio part it accepts; 68 is the
    // two-channel kind whose parts carry a 256-byte header.
    if (product == kTagKtra || product == kTagM2vd) {
        audio = 20, audio_chunk = 768, audio_max = 3072;
    } else if (product == kTagOble || product == kTagT264 || product == kTagSrbc) {
        audio = 17, audio_chunk = 1008, audio_max = 4200;
    } else if (product == kTagM264) {
        audio = 68, audio_chunk = 2560, audio_max = 16000;
    } else {
        audio = 0, audio_chunk = 0, audio_max = 0;
    }
}

// KTRA and M2VD frames start their video with the recorder's own 64-byte header, which frame_parts
// is told about.
bool CHV_ZUZ::private_video_header() const { return product == kTagKtra || product == kTagM2vd; }

// Sizes from the header decide every later read and allocation, so they are
// checked against the source before anything is built on them.
HDA_STATUS CHV_ZUZ::open_layout_checks()
{
    // why names the first failed check and text is its message; each later check runs only while
    // why is still null, so the block size, which the other checks use, is judged first.
    const char* why = nullptr;
    std::string text;
    const uint64_t have = source_bytes;
    // A region the header places past the end: the source is cut short, or
    // the header is damaged; both numbers say which is likelier.
    auto past_end = [&](const char* what, uint64_t from, uint64_t bytes) {
        return std::string("the header places ") + what + " at bytes " + std::to_string(from) + "-" +
               std::to_string(from + bytes) + ", past the end of the source, which holds " + std::to_string(have) +
               " bytes: it is truncated (the header announces at least " + std::to_string(from + bytes) +
               " bytes) or its header is damaged";
    };
    // A block holds whole sectors and at least two, so 1536 passes while 1000 (not a multiple of
    // 512) and 512 (one sector) fail.
    if (hdr.bs < 2 * kSector || hdr.bs % kSector != 0 || hdr.bs > kMaxBlockBytes) {
        why = "block size";
        text = "impossible header field: the block size is " + std::to_string(hdr.bs) +
               " bytes, where a ZUZ block holds whole sectors from 1 KiB to " + std::to_string(kMaxBlockBytes >> 20) +
               " MiB";
    }
    if (type == kTypeZuzDrive && !why) {
        // The table size bounds apply only to drives; an archive's table size is derived from its
        // block count in open_first_frame.
        if (hdr.nh_bytes < kEntrySize || hdr.nh_bytes > kMaxTableBytes) {
            why = "block table size";
            text = "impossible header field: the block table size is " + std::to_string(hdr.nh_bytes) +
                   " bytes (16 to " + std::to_string(kMaxTableBytes) + ")";
        } else if (hdr.mini_start / kSector + (hdr.nh_bytes + kSector - 1) / kSector > source_bytes / kSector) {
            why = "block table position";
            text = past_end("the block table", hdr.mini_start, hdr.nh_bytes);
        } else if (hdr.v_start / kSector >= source_bytes / kSector || hdr.v_start / kSector > 0xFFFFFFFFu ||
                   hdr.bs > source_bytes) {
            // A drive cut inside its video area still plays what is there;
            // a block larger than the whole source is no drive's.
            why = "video area position";
            text = past_end("the video area", hdr.v_start, hdr.bs);
        }
    } else if (!why) {
        // The block count is bounded by the entries the largest table can hold, kMaxTableBytes /
        // 16.
        if (hdr.blocks == 0 || hdr.blocks > kMaxTableBytes / kEntrySize) {
            why = "block count";
            text = "impossible header field: the archive's block count is " + std::to_string(hdr.blocks) + " (1 to " +
                   std::to_string(kMaxTableBytes / kEntrySize) + ")";
        } else if (source_bytes < static_cast<uint64_t>(hdr.bs) + kSector) {
            why = "block size";  // not even one block fits in the file
            text = "the file holds " + std::to_string(have) + " bytes, less than one block of " +
                   std::to_string(hdr.bs) + " bytes and its header: it is truncated";
        }
    }
    if (why) {
        zlog(3, "ZUZ drive_open() ---- header %s does not fit the drive!", why);
        return fail_with(HDA_E_DRIVE, text);
    }
    return HDA_OK;
}

std::string CHV_ZUZ::missing_drive_header(const uint8_t* header) const
{
    // Under 1024 bytes, sector 1 is not whole, so the header cannot be there.
    if (source_bytes < 2 * kSector)
        return "the drive holds " + std::to_string(source_bytes) +
               " bytes and ends before sector 1, where a ZUZ drive keeps its header: it is truncated";
    char text[200];
    std::snprintf(text, sizeof text,
                  "not a ZUZ recorder drive: sector 1 begins with 0x%08x where a ZUZ drive has its header "
                  "(\"HvVd\" or \"HvVf\")",
                  get32(header, kSector, kHdrMagic, Order::kLittle));
    return text;
}

// Where the header of an archive cut short begins: its magic then stands
// less than 512 bytes before the end. UINT64_MAX when it is not there.
uint64_t CHV_ZUZ::cut_header_offset()
{
    // Zero-initialised, and at most the last 1024 bytes of the source are read into it.
    uint8_t tail[2 * kSector] = {};
    const size_t n = static_cast<size_t>(std::min<uint64_t>(source_bytes, sizeof tail));
    const uint64_t at = source_bytes - n;
    read_bytes(at, tail, n);
    // Only starts in the last 511 bytes are tried, where a 512-byte header could not fit whole:
    // with n = 1024, p runs from 513 to 1020, and a match at 513 leaves 511 bytes, one short;
    // under 512 bytes the whole tail is searched.
    for (size_t p = n >= kSector ? n - kSector + 1 : 0; p + 4 <= n; ++p) {
        const uint32_t le = get32(tail, n, p, Order::kLittle), be = get32(tail, n, p, Order::kBig);
        // Both byte orders and both header magics are accepted; the first match, nearest the
        // front, gives the absolute offset at + p.
        if (le == kMagicHeaderD || le == kMagicHeaderF || be == kMagicHeaderD || be == kMagicHeaderF)
            return at + p;
    }
    return UINT64_MAX;
}

// An archive cut a few bytes short keeps every block and its table: when
// the fields the reader uses (up to te) are still in the file, the header
// is taken from where it begins and the rest of it reads as zeros, and the
// archive opens marked as truncated.
bool CHV_ZUZ::recover_cut_header()
{
    const uint64_t from = cut_header_offset();
    // Recovery needs every byte up to the end of te, 184 bytes from the header start: a header 300
    // bytes before the end qualifies, one 100 bytes before does not.
    if (from == UINT64_MAX || from + kHdrTe + 4 > source_bytes)
        return false;
    uint8_t* header = at(kHeaderCopy);
    std::memset(header, 0, kSector);
    // Reads the fewer than 512 bytes left; the rest of the copy stays zero from the memset.
    read_bytes(from, header, static_cast<size_t>(source_bytes - from));
    // A header found 300 bytes before the end gives 512 - 300 = 212 missing bytes;
    // open_first_frame copies this note into failure_ when the open succeeds.
    damage_.missing_bytes = from + kSector - source_bytes;
    damage_.note = "the file is truncated: its archive header begins at byte " + std::to_string(from) +
                   ", so the archive ends at byte " + std::to_string(from + kSector) + ", but the file holds " +
                   std::to_string(source_bytes) + " bytes (" + std::to_string(damage_.missing_bytes) +
                   " missing, all of them after the fields the header is read by)";
    open_damage = damage_;
    zlog(3, "ZUZ drive_open() ---- archive header at %llu, %llu bytes missing", static_cast<unsigned long long>(from),
         static_cast<unsigned long long>(damage_.missing_bytes));
    return true;
}

// An archive ends with its header, so a file cut short loses it first: its
// magic then stands less than 512 bytes before the end, or is gone.
std::string CHV_ZUZ::missing_archive_header()
{
    // A magic found in the last 511 bytes gives a truncation message with the exact count of
    // missing bytes.
    if (const uint64_t from = cut_header_offset(); from != UINT64_MAX) {
        const uint64_t end = from + kSector;
        return "the file is truncated: its archive header begins at byte " + std::to_string(from) +
               ", so the archive ends at byte " + std::to_string(end) + ", but the file holds " +
               std::to_string(source_bytes) + " bytes (" + std::to_string(end - source_bytes) + " missing)";
    }
    uint8_t first[kSector] = {};
    read_bytes(0, first, kSector);
    // A frame magic at byte 0 in either order shows video is there even though the header is gone.
    if (get32(first, kSector, 0, Order::kLittle) == kMagicFrame || get32(first, kSector, 0, Order::kBig) == kMagicFrame)
        return "the file holds ZUZ video but no archive header in its last 512 bytes, where an archive ends: it is "
               "truncated (" +
               std::to_string(source_bytes) + " bytes are left)";
    return "not a ZUZ archive: its last 512 bytes hold no archive header (\"HvVd\" or \"HvVf\")";
}

uint64_t CHV_ZUZ::block_offset(uint32_t block) const
{
    // On a drive blocks follow the video area's start sector: v_start_sec 2048 with bs 1048576
    // puts block 3 at 1048576 + 3145728 = 4194304.
    if (type == kTypeZuzDrive)
        return static_cast<uint64_t>(v_start_sec) * kSector + static_cast<uint64_t>(block) * hdr.bs;
    return static_cast<uint64_t>(block) * hdr.bs;
}

bool CHV_ZUZ::block_in_source(uint32_t block) const
{
    const uint64_t off = block_offset(block);
    // For drives vbz is the block size in sectors, so this checks that the sector just past the
    // block still fits 32 bits.
    if (type == kTypeZuzDrive && (off / kSector + vbz) > 0xFFFFFFFFull)
        return false;  // sector numbers are 32 bits
    // The whole block has to lie in the source; block_starts_in_source asks only for its first
    // sector.
    return off + hdr.bs <= source_bytes;
}

// A frame header that gives no picture size (0 x 0): the size from the
// video object layer header of the first I-frame of the block that holds
// it. Both stay 0 when none is there.
void CHV_ZUZ::size_from_vol(uint32_t vb)
{
    constexpr size_t kLookBytes = 4u << 20;  // I-frames stand near the start of a block
    // Bytes available from the block's start, or 0 when it starts past the end, in which case the
    // buffer is empty and no frame is read.
    const uint64_t there = source_bytes > block_offset(vb) ? source_bytes - block_offset(vb) : 0;
    // The block's last sector, its trailer, is left out, and no more than 4 MiB is read.
    std::vector<uint8_t> block(std::min<uint64_t>({hdr.bs - kSector, kLookBytes, there}));
    size_t got = 0;
    read_bytes(block_offset(vb), block.data(), block.size(), &got);
    Frame f;
    // Walks the records in order and stops at the first position where no valid frame header
    // stands or a record runs past the bytes read.
    for (size_t pos = 0; pos + kUnit <= got; pos += f.length()) {
        if (parse_frame(block.data() + pos, got - pos, swap, f) != FrameCheck::kOk || pos + f.length() > got)
            break;
        FrameParts parts;
        // Only I-frames whose video part lies within their record are handed to the video object
        // layer search.
        if (!f.is_iframe() || !frame_parts(block.data() + pos, f, private_video_header(), parts) ||
            static_cast<uint64_t>(parts.video_off) + parts.video_len > f.length())
            continue;
        mzr::VolSize vs;
        // The first I-frame whose video yields a size sets width and height, and the walk ends
        // there.
        if (mzr::find_vol_size(block.data() + pos + parts.video_off, parts.video_len, &vs)) {
            width = vs.width;
            height = vs.height;
            zlog(3, "ZUZ drive_open() ---- frame header gives no size: %d x %d from the video object layer", width,
                 height);
            return;
        }
    }
    zlog(3, "ZUZ drive_open() ---- frame header gives no size and no video object layer header was found");
}

bool CHV_ZUZ::block_starts_in_source(uint32_t block) const
{
    const uint64_t off = block_offset(block);
    if (type == kTypeZuzDrive && (off / kSector + vbz) > 0xFFFFFFFFull)
        return false;
    // Only the block's first sector has to be in the source, so a block cut short by the source's
    // end still counts as started.
    return off + kSector <= source_bytes;
}

void CHV_ZUZ::tlb_set()
{
    // Buffers start right after the table copy; positions come from table_bytes, hdr.bs and each
    // channel's block count as they stand at the call.
    size_t p = kTableCopy + table_bytes;
    for (int c = 0; c < kChannels; ++c) {
        Channel& pc = pcd[c];
        if (pc.blocks == 0)
            continue;
        // A channel with one block gets a single bs-sized buffer that both csb entries share; with
        // more it gets two: with start T and bs 1 MiB, a three-block channel 0 gets T and T + 1
        // MiB, and a one-block channel 1 then gets T + 2 MiB for both.
        pc.csb[0].base = pc.csb[1].base = p;
        p += hdr.bs;
        if (pc.blocks > 1) {
            pc.csb[1].base += hdr.bs;
            p += hdr.bs;
        }
        for (Buffer& b : pc.csb)
            b.end = b.base + hdr.bs - kSector;
        zlog(9, "ZUZ tlb_set() ---- ch %d: nh = %d csb[0/1] = %d-%d", c, static_cast<int>(pc.blocks),
             static_cast<int>(pc.csb[0].base), static_cast<int>(pc.csb[1].base));
    }
}

HDA_STATUS CHV_ZUZ::open_first_frame()
{
    uint8_t* table = at(kTableCopy);
    uint32_t limit;
    size_t got = 0;
    if (type == kTypeZuzDrive) {
        // For drives vbz counts sectors per block, while for archives below it holds the block
        // size in bytes; block_in_source uses it only for drives.
        v_start_sec = static_cast<uint32_t>(hdr.v_start / kSector);
        vbz = hdr.bs / kSector;
        // The table is read from the sector holding mini_start; at most 16384 bytes of it, 1024
        // entries, are scanned for the first blocks.
        read_bytes(hdr.mini_start / kSector * kSector, table, kOpenScanBytes, &got);
        limit = std::min<uint32_t>(kOpenScanBytes, hdr.nh_bytes) / kEntrySize;
        zlog(3, "ZUZ drive_open() ---- vbz = %d\n", vbz);
    } else {
        total_blocks = hdr.blocks;
        // An archive's table size is derived from its block count, 16 bytes per entry.
        hdr.nh_bytes = static_cast<uint32_t>(kEntrySize) * hdr.blocks;
        vbz = hdr.bs;
        v_start_sec = 0;
        ts = hdr.ts;
        te = hdr.te;
        // An archive of fewer than 1024 blocks ends before 16384 bytes of
        // table: a short read here is normal and only the entries read count.
        read_bytes(hdr.mini_start, table, kOpenScanBytes, &got);
        // Limited by the low 16 bits of the count and by the entries actually read: 70000 blocks
        // give 4464, and a full 16384-byte read gives 1024, so 1024 entries are scanned.
        limit = std::min<uint32_t>(hdr.blocks & 0xFFFF, static_cast<uint32_t>(got / kEntrySize));
        zlog(3, "ZUZ image_open() ---- ts/te = %d-%d", ts, te);
    }
    return scan_first_blocks(table, limit);
}

HDA_STATUS CHV_ZUZ::scan_first_blocks(const uint8_t* table, uint32_t limit)
{
    // Entries are taken in big-endian order whenever the header's order flag asks for it.
    const Order order = entry_order(swap);
    int64_t first_video = -1;
    bool audio_found = false;
    // Scanning stops once both a video block and an audio block are found, or at limit; one entry
    // can count as both.
    for (uint32_t i = 0; i < limit && (first_video < 0 || !audio_found); ++i) {
        const Entry e = parse_entry(table + static_cast<size_t>(i) * kEntrySize, kEntrySize, order);
        // Entries naming a camera outside the channel range are passed over for both searches.
        if (first_video < 0 && e.is_video() && e.camera < kChannels) {
            first_video = i;
            zlog(3, "ZUZ drive_open() ---- first video = %d, ch = %d, type = %d, start/end = %d-%d", i, e.camera,
                 e.type, e.start, e.end);
        } else {
            zlog(9, "ZUZ drive_open() ---- check block = %d, ch = %d, type = %d, start/end = %d-%d", i, e.camera,
                 e.type, e.start, e.end);
        }
        if (!audio_found && e.has_audio() && e.camera < kChannels) {
            audio_found = true;
            audio_first = e.camera;
            zlog(3, "ZUZ drive_open() ---- first audio = %d, ch = %d, flag = %d, start/end = %d-%d", i, e.camera,
                 e.flag, e.start, e.end);
        }
    }
    if (first_video < 0) {
        zlog(3, "ZUZ drive_open() ---- no vide on the drive!");
        // With no video block the source is released, so the object is left without one.
        io.reset();
        return fail_with(HDA_E_NOVIDEO, "none of the first " + std::to_string(limit) +
                                            " entries of the block table is a video block: no recording to play");
    }
    const uint32_t vb = static_cast<uint32_t>(first_video);
    uint8_t sector[kSector];
    // The first sector of the first video block holds the first frame header.
    read_bytes(block_offset(vb), sector, kSector);
    zlog(3, "ZUZ drive_open() ---- first vb = %d frame offset = %d", vb, static_cast<int>(block_offset(vb)));
    Frame f;
    // parse_frame supplies the time, offsets and byte order for the log lines; width and height
    // come from the raw header bytes instead.
    parse_frame(sector, kSector, swap, f);
    const uint32_t magic = get32(sector, kSector, 0, f.order);
    zlog(3, "ZUZ drive_open() ---- first frame magic = 0x%x, time = %d-%d", magic, f.sec, f.ms);
    // Sizes are stored in units of 8 pixels: a byte of 88 gives 704.
    width = static_cast<uint16_t>(sector[kFrmWidth8] * 8);
    height = static_cast<uint16_t>(sector[kFrmHeight8] * 8);
    if (width == 0 || height == 0)
        size_from_vol(vb);
    // The audio format is set only when one of the scanned entries carried the audio flag;
    // otherwise all three audio values are zero.
    if (audio_found)
        set_audio_format();
    else
        audio = 0, audio_chunk = 0, audio_max = 0;
    // Under 704 wide gives 2 (352 x 240), 704 wide but under 480 high gives 1 (704 x 240), and 704
    // x 480 or larger gives 0.
    res = width < 704 ? 2 : (height < 480 ? 1 : 0);
    zlog(3, "ZUZ drive_open() ---- magic = 0x%x, aoff = %d, moff = %d, size = %d x %d, res = %d, audio = %d", magic,
         f.aoff, f.moff, width, height, res, audio);
    // failure_ keeps the truncation note of a recovered archive header, and is empty otherwise,
    // even though the open succeeds.
    failure_ = damage_.note;
    return HDA_OK;
}
