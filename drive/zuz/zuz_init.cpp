// CHV_ZUZ index building: recover_mini, the block lists, and track_init.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "drive/zuz/zuz.h"
#include "drive/zuz/zuz_log.h"

using namespace zuz;

// Resets the scan so an archive returns with its defaults (min_round 0xFFFFFFFF, max_round 1), and
// zeroes the whole table copy first so entries past what a short read delivers read as non-video.
// For a drive, the read starts at mini_start rounded down to a sector, because drive sources read
// only whole sectors.
void CHV_ZUZ::recover_mini(RoundScan& scan)
{
    scan = RoundScan{};
    uint8_t* table = at(kTableCopy);
    std::memset(table, 0, table_bytes);
    size_t got = 0;
    if (type == kTypeZuzArchive) {
        // Archive tables were written whole; a truncated file leaves the
        // missing entries zero, which are not video.
        read_bytes(hdr.mini_start, table, hdr.nh_bytes, &got);
        zlog(3, "ZUZ recover_mini() ---- read %d bytes of mini header\n", static_cast<int>(got));
        return;
    }
    read_bytes(hdr.mini_start / kSector * kSector, table, table_bytes, &got);
    const size_t entries = hdr.nh_bytes / kEntrySize;
    scan = scan_rounds(table, entries, entry_order(swap));
    // The table reaches the disk only now and then; the blocks written since
    // carry their newer round in their own trailers.
    uint8_t trailer[kSector];
    // Checks at most 32 entries, starting at the one the recorder writes next and wrapping at the
    // end of the table; with 100 entries and oldest 90 it visits 90 to 99, then 0 to 21. Each
    // block's trailer is its last sector. Only min_round and max_round are widened here; latest
    // and oldest keep the values from the table walk.
    for (uint32_t j = 0; j < 32 && entries > 0; ++j) {
        const uint32_t k = static_cast<uint32_t>((scan.oldest + j) % entries);
        if (!block_in_source(k) || !read_bytes(block_offset(k) + hdr.bs - kSector, trailer, kSector))
            continue;
        const Entry t = parse_entry(trailer, kSector, entry_order(swap));
        uint8_t* slot = table + static_cast<size_t>(k) * kEntrySize;
        const Entry old = parse_entry(slot, kEntrySize, entry_order(swap));
        // A trailer is copied over its table entry only when it is video, names a camera below 16,
        // and carries a round that differs from the table's.
        if (!t.is_video() || t.camera >= kChannels || t.round == old.round)
            continue;
        zlog(3, "ZUZ recover_mini() ---- block %d mini header round = %d recovered to %d", k, old.round, t.round);
        widen_rounds(scan, t.round);
        std::memcpy(slot, trailer, kEntrySize);
    }
}

// Blocks that lie wholly past the end of the source cannot play: their
// entries in the table copy are marked free, so no list holds them, and
// listed in *past. A block the end cuts through stays: the frames before the
// cut play. *needed is where the last video block of the table ends.
void CHV_ZUZ::drop_blocks_past_end(uint8_t* table, size_t entries, std::vector<uint32_t>* past, uint64_t* needed)
{
    // The caller must start *needed at 0, since it only ever grows to the largest block end seen.
    const Order order = entry_order(swap);
    for (size_t i = 0; i < entries; ++i) {
        uint8_t* slot = table + i * kEntrySize;
        if (!parse_entry(slot, kEntrySize, order).is_video())
            continue;
        const uint32_t block = static_cast<uint32_t>(i);
        *needed = std::max(*needed, block_offset(block) + hdr.bs);
        if (block_starts_in_source(block))
            continue;
        // Zeroing the type byte makes parse_entry report the entry as non-video, so round_list and
        // archive_lists skip it.
        slot[0] = 0;
        past->push_back(block);
    }
}

// "blocks 3 (sectors 18688-18815), 9 (...) and 40 more": the blocks left out,
// the first few with their sectors.
std::string CHV_ZUZ::name_blocks(const std::vector<uint32_t>& blocks) const
{
    // Names at most four blocks. With six blocks, four are listed and "and 2 more" follows. A
    // block of 128 sectors that starts at sector 1000 reads "(sectors 1000-1127)".
    constexpr size_t kNamed = 4;
    std::string text = blocks.size() == 1 ? "block " : "blocks ";
    for (size_t k = 0; k < blocks.size() && k < kNamed; ++k) {
        const uint64_t first = block_offset(blocks[k]) / kSector;
        text += (k ? ", " : "") + std::to_string(blocks[k]) + " (sectors " + std::to_string(first) + "-" +
                std::to_string(first + hdr.bs / kSector - 1) + ")";
    }
    if (blocks.size() > kNamed)
        text += " and " + std::to_string(blocks.size() - kNamed) + " more";
    return text;
}

// Says in damage() what the index left out, and logs it.
void CHV_ZUZ::note_damage(const std::vector<uint32_t>& past, uint64_t needed, const std::vector<uint32_t>& bad_camera)
{
    std::string note;
    // A drive's header announces where its video area ends; an archive has
    // only its table to tell (a drive table that lists blocks past the end
    // its header announces is corrupt, not the drive cut short).
    const bool drive = type == kTypeZuzDrive && hdr.blocks > 0;
    // Example: v_start 1,048,576, 100 blocks and bs 65,536 announce 7,602,176 bytes; a
    // 7,000,000-byte source then records 602,176 missing bytes. missing_bytes is set only if
    // nothing has set it yet.
    const uint64_t announced = drive ? hdr.v_start + static_cast<uint64_t>(hdr.blocks) * hdr.bs : needed;
    if (announced > source_bytes && damage_.missing_bytes == 0) {
        damage_.missing_bytes = announced - source_bytes;
        note = std::string("the source is truncated: its ") +
               (drive ? "header announces a video area up to byte " : "block table lists blocks up to byte ") +
               std::to_string(announced) + ", but it holds " + std::to_string(source_bytes) + " bytes (" +
               std::to_string(announced - source_bytes) + " missing)";
    }
    if (!past.empty())
        note += (note.empty() ? "" : "; ") + std::to_string(past.size()) +
                " block(s) the block table lists lie wholly past the end of the source and are left out: " +
                name_blocks(past);
    if (!bad_camera.empty())
        note +=
            (note.empty() ? "" : "; ") + std::to_string(bad_camera.size()) +
            " video block(s) of the block table name a camera beyond 15 and are left out: " + name_blocks(bad_camera);
    // Overwritten on each call rather than added to, while the note is appended to any note
    // already there.
    damage_.skipped_blocks = static_cast<uint32_t>(past.size() + bad_camera.size());
    if (!note.empty()) {
        damage_.note = damage_.note.empty() ? note : damage_.note + "; " + note;
        zlog(3, "ZUZ track_init() ---- %s", note.c_str());
    }
}

// Block vectors are moved out of idx into pcd, so idx's channel lists are left moved-from
// afterwards. The audio format is set only when none is known yet and some listed block carried
// audio.
void CHV_ZUZ::adopt_index(Index& idx)
{
    nch = idx.nch;
    std::memcpy(chlist, idx.chlist, sizeof chlist);
    ch_mask = idx.ch_mask;
    segments = idx.segments;
    events = idx.events;
    ts = idx.ts;
    te = idx.te;
    total_blocks = idx.total_blocks;
    for (int c = 0; c < kChannels; ++c) {
        Channel& p = pcd[c];
        p.clear();
        ChannelList& cl = idx.ch[c];
        p.list = std::move(cl.blocks);
        p.blocks = static_cast<uint32_t>(p.list.size());
        p.rec = cl.rec;
        p.event = cl.event;
        p.blk_start = cl.start;
        p.blk_end = cl.end;
    }
    if (audio == 0 && idx.audio_seen)
        set_audio_format();
}

// The order matters: recover_mini fills the table copy that every later step reads, blocks past
// the end are marked free before round_list so no list holds them, channel_lists needs the
// total_blocks that round_list sets, and note_damage reads the bad cameras the lists collected.
HDA_STATUS CHV_ZUZ::playlist()
{
    RoundScan scan;
    recover_mini(scan);
    min_round = scan.min_round;
    max_round = scan.max_round;
    Index idx;
    uint64_t needed = 0;
    std::vector<uint32_t> past;
    drop_blocks_past_end(at(kTableCopy), hdr.nh_bytes / kEntrySize, &past, &needed);
    const auto ordered = round_list(at(kTableCopy), hdr.nh_bytes / kEntrySize, entry_order(swap), scan, idx);
    trk_size = 300;
    channel_lists(ordered, hdr.channels, idx);
    note_damage(past, needed, idx.bad_camera);
    adopt_index(idx);
    return HDA_OK;
}

// The scan from recover_mini goes unused here: archives have no rounds, and archive_lists walks
// the table in table order, narrowing the header's ts and te.
HDA_STATUS CHV_ZUZ::playlist_avr()
{
    RoundScan scan;
    recover_mini(scan);
    Index idx;
    trk_size = 300;
    uint64_t needed = 0;
    std::vector<uint32_t> past;
    drop_blocks_past_end(at(kTableCopy), hdr.nh_bytes / kEntrySize, &past, &needed);
    archive_lists(at(kTableCopy), hdr.nh_bytes / kEntrySize, entry_order(swap), hdr.ts, hdr.te, idx);
    note_damage(past, needed, idx.bad_camera);
    adopt_index(idx);
    return HDA_OK;
}

// For drives the logged nh is the first block number of the channel's list; this is read only for
// channels in chlist, whose lists are never empty.
void CHV_ZUZ::log_channels()
{
    for (int k = 0; k < nch; ++k) {
        const int c = chlist[k];
        const Channel& p = pcd[c];
        if (type == kTypeZuzArchive)
            zlog(3, "ZUZ clist() ---- ch %d: blocks = %d rec = %d event = %d, ts/te = %d-%d csb[0/1] = 0x%x-0x%x\n", c,
                 static_cast<int>(p.blocks), p.rec, p.event, p.blk_start, p.blk_end,
                 static_cast<unsigned>(p.csb[0].base), static_cast<unsigned>(p.csb[1].base));
        else
            zlog(3, "ZUZ clist() ---- ch %d: blocks = %d rec = %d event = %d, nh = %d pcd = %d csb[0/1] = 0x%x-0x%x\n",
                 c, static_cast<int>(p.blocks), p.rec, p.event, static_cast<int>(p.list.front().round), c,
                 static_cast<unsigned>(p.csb[0].base), static_cast<unsigned>(p.csb[1].base));
    }
}

// Waits for worker threads before taking hda_lock. Under the lock it sizes the table copy, builds
// the index and grows the buffer for the block buffers. Each channel is then loaded under its own
// lock, and the position is finally set to ts.
HDA_STATUS CHV_ZUZ::track_init()
{
    failure_.clear();
    thread_wait();
    damage_ = open_damage;
    {
        platform::ScopedLock lock(hda_lock);
        if (!io)
            return fail_with(HDA_E_DRIVE, "no drive or archive is open");
        // Rounded up to whole sectors: with 512-byte sectors, nh_bytes 1000 becomes 1024.
        table_bytes = (hdr.nh_bytes + kSector - 1) / kSector * kSector;
        nch = 0;
        for (Channel& p : pcd)
            p.clear();
        // The first growth covers only the table copy; block buffers are sized once the channel
        // lists are known.
        if (tlb_grow(static_cast<uint32_t>(kTableCopy) + table_bytes, 1) != HDA_OK) {
            zlog(3, "ZUZ trk_init() ---- out of memory\n");
            return fail_with(HDA_E_NOMEM,
                             "out of memory for a block table of " + std::to_string(table_bytes) + " bytes");
        }
        tlb_set();
        trk_size = 0;
        ticker = 0;
        const HDA_STATUS st = type == kTypeZuzArchive ? playlist_avr() : playlist();
        if (HDA_FAILED(st)) {
            zlog(3, type == kTypeZuzArchive ? "ZUZ playlist_avr() ---- failed to build playlist\n"
                                            : "ZUZ playlist() ---- failed to build playlist\n");
            if (failure_.empty())
                fail_with(st, "the block table could not be read into a list of recordings");
            return st;
        }
        trk_size = 600;
        if (nch == 0) {
            zlog(3, "ZUZ track_init() ---- no vide on the drive!");
            return fail_with(HDA_E_NOVIDEO, "the block table lists no video block of any channel: nothing "
                                            "recorded to play");
        }
        // One block buffer per channel, two when the channel holds more than one block. Three
        // channels with 1, 5 and 9 blocks and bs 65,536 need 5 × 65,536 = 327,680 bytes beyond the
        // table copy. Sums that do not fit in 32 bits fail, since tlb_grow takes a uint32_t.
        uint64_t need = kTableCopy + static_cast<uint64_t>(table_bytes);
        for (int k = 0; k < nch; ++k)
            need += static_cast<uint64_t>(hdr.bs) * (pcd[chlist[k]].blocks > 1 ? 2 : 1);
        if (need > 0xFFFFFFFFull || tlb_grow(static_cast<uint32_t>(need), 1) != HDA_OK) {
            zlog(3, "ZUZ trk_init() ---- out of memory\n");
            fail_with(HDA_E_NOMEM, "out of memory for the block buffers of " + std::to_string(nch) + " channels");
            // Channels are cleared and nch zeroed so no half-built index is left behind after the
            // failure.
            for (Channel& p : pcd)
                p.clear();
            nch = 0;
            return HDA_E_NOMEM;
        }
        tlb_set();
        log_channels();
    }
    // The lock is taken and released once per channel, and flush_posts runs outside it.
    for (int k = 0; k < nch; ++k) {
        const int c = chlist[k];
        {
            platform::ScopedLock lock(hda_lock);
            Channel& p = pcd[c];
            p.active = 1;
            p.nh = -dir;
            reload_locked(c);
            zlog(3, "ZUZ track_init() ---- ch %d enter swap", c);
            swap_locked(c);
            // ticker is the first channel in chlist whose time range covers the current time,
            // stored as channel + 1 so that 0 means none is chosen.
            if (ticker == 0 && p.blk_start <= trk_time.sec && trk_time.sec <= p.blk_end) {
                zlog(3, "ZUZ track_init() ---- ticker = %d", c + 1);
                ticker = static_cast<uint8_t>(c + 1);
            }
            // Starting from 600, three channels add 133 each, for 999 in all.
            trk_size += 400 / nch;
        }
        flush_posts();
    }
    platform::ScopedLock lock(hda_lock);
    // Audio reading starts at the first buffer of the audio channel, at time ts.
    if (audio_first < kChannels && pcd[audio_first].blocks) {
        Channel& p = pcd[audio_first];
        p.ar = p.csb[0].base;
        p.ar_buf = 0;
        p.asize = 0;
        p.a_wait = 0;
        p.a_sec = ts;
        p.a_ms = 0;
        zlog(3, "ZUZ track_init() ---- ar = pcd[%d]->0x%x", audio_first, static_cast<unsigned>(p.ar));
    }
    trk_time.sec = ts;
    trk_time.ms = 0;
    set_position_locked(ts, 0);
    // What the recording lacks, for whoever shows it (the window's
    // information text, lumbra-cli info).
    failure_ = damage_.note;
    return HDA_OK;
}
