// CHV_ZUZ: the reader of ZUZ recorder drives (type 16) and of their archive
// files (type 17).
//
// Open (drive_open) checks the header, byte order and product and reads the
// picture and audio parameters of the first frame; track_init builds the
// per-channel block lists and loads each channel's first two blocks. Playback
// then runs on the filter's playback thread (track_delv, hda_get, feed_audio)
// while the player thread seeks and changes speed (hda_set), and worker tasks
// (track_reload) load each channel's next block into its inactive buffer.
//
// Locking: every channel record and the track fields are guarded by hda_lock;
// all entry points take it. A worker plans and publishes its block load under
// it and reads the block without it (zuz_reload.cpp): the buffer it fills is
// not loaded meanwhile, so nothing plays from it. Waiting for a load never
// happens with hda_lock held, except that a seek waits for a worker's read
// (which needs no lock) before it loads the same buffer; worker tasks are
// never posted with it held (posting may join an earlier worker that waits
// for the lock).
//
// The track ends where the channels' lists end: once every channel has
// played its last block in the direction of play (or has nothing to play),
// track_next and track_delv return HDA_END_OF_DATA until a seek or a turn.
#pragma once

#include <cstdint>
#include <memory>

#include <string>
#include <vector>

#include "drive/hda.h"
#include "drive/zuz/zuz_avr.h"
#include "drive/zuz/zuz_channel.h"
#include "drive/zuz/zuz_index.h"
#include "drive/zuz/zuz_io.h"
#include "drive/zuz/zuz_layout.h"

namespace platform {
class File;
class OutputFile;
}  // namespace platform

class CHV_ZUZ : public CHV_HDA {
public:
    // Work-area layout: channel records, reader fields and the 512-byte
    // trailer/meta area take the first 35072 bytes (the area is at the end),
    // the header copy follows, then the block table, then the block buffers.
    static constexpr uint32_t kTlbFixed = 35072;
    static constexpr size_t kTrailerArea = kTlbFixed - 512;
    static constexpr size_t kHeaderCopy = kTlbFixed;
    static constexpr size_t kTableCopy = kHeaderCopy + 512;
    static constexpr uint32_t kOpenScanBytes = 16384;  // 1024 table entries
    static constexpr uint32_t kMaxBlockBytes = 64u << 20;
    static constexpr uint32_t kMaxTableBytes = 32u << 20;

    CHV_ZUZ();
    ~CHV_ZUZ() override;

    HDA_STATUS track_reload(uint32_t channel) override;
    HDA_STATUS worker2(uint32_t arg) override;
    HDA_STATUS worker3(uint32_t arg) override;
    HDA_STATUS worker4(uint32_t arg) override;
    HDA_STATUS drive_open(uint8_t number, uint8_t type, const char* name) override;
    HDA_STATUS track_init() override;
    HDA_STATUS hda_set(uint32_t code, intptr_t a, uint32_t b) override;
    uint32_t track_next() override;
    // buffer must hold 64 bytes plus the frame's payload (at most bs - 544).
    uint32_t hda_get(uint32_t code, uint8_t* buffer, uint32_t n) override;
    uint32_t track_delv(uint32_t* ch_exist) override;
    // The channels with a block of their list within a second of trk_time.
    uint32_t channels_near_position() override;
    // As CHV_HDA says: kAudioNone, or the lead (1-2499 ms) of the audio held.
    HDA_STATUS feed_audio(uint8_t channel) override;
    HDA_STATUS initial() override;
    uint32_t archive_va() override;
    // 15 (start, end), 16 (channel, types), 17 (u32* count), 18 (hit
    // records; returns how many were written).
    HDA_STATUS evm_control(uint32_t code, uintptr_t a, uintptr_t b) override;
    HDA_STATUS export_segment(uint8_t* records) override;
    HDA_STATUS export_event(uint8_t* records) override;
    HDA_STATUS log_export(const char* path) override;
    // The records log_export writes, into *records. HDA_E_DRIVE for a
    // source without a log table (archives); HDA_E_FAIL when a group of the
    // table cannot be read, with *records holding those before it and
    // failure() naming the sectors.
    HDA_STATUS log_records(std::vector<uint8_t>* records);
    HDA_STATUS disk_image(const char* path, uint32_t part) override;

    // Borrowed; called on the thread that runs disk_image. Null: none.
    void set_avr_observer(zuz::AvrObserver* observer) { avr_observer = observer; }

    // drive_open on a source the caller made (tests, the fuzz target): the
    // header is read from the source as drive_open reads it for this type.
    HDA_STATUS open_source(std::unique_ptr<zuz::Io> io, uint8_t type, uint32_t sectors);

    uint32_t nch_count() const { return nch; }

private:
    using Channel = zuz::Channel;

    // Open (zuz_open.cpp).
    HDA_STATUS open_common();
    HDA_STATUS open_layout_checks();
    // Why the source holds no header where it should, in plain words.
    std::string missing_drive_header(const uint8_t* header) const;
    std::string missing_archive_header();
    uint64_t cut_header_offset();
    bool recover_cut_header();
    void size_from_vol(uint32_t vb);
    HDA_STATUS open_first_frame();
    HDA_STATUS scan_first_blocks(const uint8_t* table, uint32_t limit);
    bool private_video_header() const;
    void set_product();
    void set_audio_format();
    bool read_bytes(uint64_t off, uint8_t* dst, size_t len, size_t* got = nullptr);
    uint64_t block_offset(uint32_t block) const;
    bool block_in_source(uint32_t block) const;
    // The block begins before the end of the source (it may be cut short).
    bool block_starts_in_source(uint32_t block) const;
    void tlb_set();

    // Index (zuz_init.cpp).
    void recover_mini(zuz::RoundScan& scan);
    void drop_blocks_past_end(uint8_t* table, size_t entries, std::vector<uint32_t>* past, uint64_t* needed);
    std::string name_blocks(const std::vector<uint32_t>& blocks) const;
    void note_damage(const std::vector<uint32_t>& past, uint64_t needed, const std::vector<uint32_t>& bad_camera);
    HDA_STATUS playlist();
    HDA_STATUS playlist_avr();
    void adopt_index(zuz::Index& index);
    void log_channels();

    // Track engine: the due-frame choice in zuz_track.cpp, block reloads in
    // zuz_reload.cpp, seeks, speed and the audio channel in zuz_seek.cpp.
    // "_locked" functions need hda_lock held.
    // kDone: the channel has nothing more to play in this direction.
    enum class Tick : uint8_t { kKey, kWait, kDone };
    // A reload of a channel's inactive buffer, as planned under hda_lock.
    struct Reload {
        int32_t next = 0;  // the list entry the buffer is to hold
        uint32_t block = 0;
        bool read = false;  // ... which it does not hold yet
        uint32_t gen = 0;
    };
    bool plan_reload_locked(int c, Reload& r);
    bool read_block(uint32_t block, uint8_t* dst);  // no lock needed
    void finish_reload_locked(int c, const Reload& r, bool read_ok);
    void reload_locked(int c);
    void swap_locked(int c);
    Tick tick_locked(int c, uint32_t* key);
    int get_channel_locked(int* wait_ch);
    uint32_t next_locked(int* wait_ch, uint32_t* passed);
    uint32_t delv_locked(int* wait_ch, uint32_t* passed);
    void pass_frame_locked(Channel& p, const zuz::Frame& f, bool advance_iframe);
    bool behind_position(const zuz::Frame& f) const;
    void set_position_locked(uint32_t sec, uint32_t ms)
    {
        pos_sec = sec;
        pos_ms = ms;
    }
    void turn_channel_locked(Channel& p);
    int16_t vb_set_time(int c, uint32_t offset);
    void skip_to_ts_locked(Channel& p, zuz::Buffer& b);
    void post_reload(int c);           // hda_lock must NOT be held
    uint32_t take_posts_locked();      // the channels whose reload is due, cleared
    void post_reloads(uint32_t mask);  // hda_lock must NOT be held
    void flush_posts();                // hda_lock must NOT be held
    void wait_loaded(int c);           // hda_lock must NOT be held
    // Due key of a channel whose due frame is known (smaller: due sooner).
    uint32_t key_of(const Channel& p) const
    {
        if (dir > 0)
            return (p.due_sec - trk_time.sec + 4) * 1024u + p.due_ms;
        return (trk_time.sec - p.due_sec + 32) * 1024u - p.due_ms;
    }
    // The frame at the channel's active cr (null when there is none there),
    // read once and kept in p.due while cr stays on it.
    const zuz::DueFrame* due_frame_locked(Channel& p);
    void keep_due_locked(Channel& p, const zuz::Frame& f);
    zuz::FrameCheck frame_check(const zuz::Buffer& b, size_t pos, zuz::Frame& f) const;
    bool frame_at(const zuz::Buffer& b, size_t pos, zuz::Frame& f) const;
    HDA_STATUS set_time(uint32_t t);
    void seek_channel_locked(int c, uint32_t t);
    void seek_in_list_locked(int c, uint32_t t);
    bool activate_block_locked(int c, int32_t i);  // true when it read the block
    HDA_STATUS set_speed(int32_t new_speed, int32_t new_dir);
    HDA_STATUS set_aud_channel(uint32_t channel, uint32_t force);
    void resync_audio_locked(int c);
    uint32_t fps_of(uint32_t* out, uint32_t channel);

    // Event search and exports (zuz_events.cpp).
    struct EventHit {
        uint32_t time;
        uint16_t type;
        uint8_t channel;
    };
    uint32_t evm_search_number(uint32_t c);
    uint32_t evm_search_result(uint8_t* buffer, uint32_t c);
    void evm_collect_locked(int c, bool result, std::vector<EventHit>& hits);

    // Archive feed of one channel (zuz_archive.cpp).
    HDA_STATUS arv_mark(uint32_t code, intptr_t a, uint32_t b);
    HDA_STATUS arv_channel(uint8_t* audio_out, uint32_t channel);
    uint8_t probe_audio_locked(int c);
    uint32_t archive_va_locked(int* wait_ch);

    // Archive files (zuz_disk_image.cpp).
    struct ArchiveItem {
        uint8_t channel;
        uint32_t block;
        uint8_t entry[zuz::kEntrySize];  // raw, from the repaired table
    };
    uint32_t arv_count(uint32_t end);  // hda_lock must be held
    HDA_STATUS disk_image_part(const std::string& path, uint32_t part, uint32_t* next_begin, uint32_t* unreadable);
    HDA_STATUS write_part(platform::OutputFile& out, zuz::AvrPart& part, const std::vector<ArchiveItem>& plan);
    HDA_STATUS output_failed(zuz::AvrPart& part, int error);

    // Media (zuz_media.cpp).
    uint32_t read_video(uint8_t* record, uint32_t channel);
    uint32_t read_audio(uint8_t* record, uint32_t channel);
    uint32_t stream_info(uint8_t* record, uint32_t channel);
    int32_t feed_locked(int c);
    int32_t feed_realign_locked(Channel& p, int c);
    void carry_audio_locked(Channel& p, const zuz::Buffer& old);
    const uint8_t* held_audio(const Channel& p);
    int32_t gather_locked(Channel& p, int c, int32_t lead);
    uint8_t* at(size_t off) { return tlb.get() + off; }
    const uint8_t* at(size_t off) const { return tlb.get() + off; }

    std::unique_ptr<zuz::Io> io;  // set by drive_open; read-only afterwards
    zuz::Header hdr;              // set by drive_open
    bool swap = false;            // set by drive_open
    uint64_t source_bytes = 0;    // set by drive_open
    SourceDamage open_damage;     // set by drive_open: what damage() starts from in track_init

    // Everything below: guarded by hda_lock.
    Channel pcd[zuz::kChannels];
    uint32_t v_start_sec = 0;
    uint32_t min_round = 0xFFFFFFFFu, max_round = 1;
    uint32_t total_blocks = 0;
    uint32_t vbz = 0;  // block size: sectors (drives) or bytes (archives)
    uint32_t ch_exist = 0;
    uint8_t nch = 0;
    uint8_t ticker = 0;
    uint8_t chlist[zuz::kChannels] = {};
    uint16_t audio_chunk = 0;
    uint16_t audio_max = 0;
    uint32_t table_bytes = 0;    // bytes of the table copy (nh_bytes, or the open scan)
    uint32_t pending_posts = 0;  // channels whose reload is to be posted after unlocking
    // The position: the time of the seek, or of the last unit track_delv
    // returned. Going forward nothing older is returned, going backward
    // nothing newer.
    uint32_t pos_sec = 0, pos_ms = 0;

    // Event search parameters and the count last reported for them, which
    // bounds what evm_search_result writes into the caller's buffer.
    uint32_t evm_start = 0, evm_end = 0;
    uint16_t evm_type = 0;
    uint8_t evm_ch = 0;
    struct {
        bool valid = false;
        uint32_t start, end, count;
        uint16_t type;
        uint8_t ch;
    } evm_reported;

    zuz::AvrObserver* avr_observer = nullptr;  // disk_image's thread only
};
