// CHV_MZR: the drive reader of the MZR recorder family (drive type 8, a
// recorder drive; type 9, an MZR image file). The layout is in
// drive/mzr_layout.h: a ring of segments cut into 1 MB blocks, each block
// ending in an index of its media records.
//
// Playback model. The recorded range is a cyclic sequence of "ring
// positions" from the oldest segment to the latest. Normally a position is
// one segment. When the ring wrapped inside one segment (the recorder is
// rewriting the segment that also holds the oldest data), that segment
// appears twice: as position 0 with its old blocks (from the oldest block to
// its last valid block) and as the last position with its new blocks (from 0
// to the latest block), so that it is played and searched in ring order. In
// an image the segments after a wrap are numbered on past the drive's
// segment count, so image positions are simply word 50 + k.
//
// Threads. The filter's control thread calls hda_set, set_time and the
// archive operations; the playback thread calls track_delv, track_next,
// feed_audio; the pins call hda_get; worker threads run track_reload. All
// track state is guarded by hda_lock. The one exception is the block data of
// the set a preload has claimed (a set neither active nor queued):
// track_reload fills it without holding hda_lock, and nothing else touches
// that set until the preload publishes it. Up to two preloaded blocks queue
// behind the active one, so the worker reads the next block while the
// playback thread still works through the one before it. The audio cursor
// reads in the active set or the first queued one, never in a free set.
// Preloads are serialised by reload_mutex_; a preload whose generation is
// stale when it finishes is discarded, so a seek or a direction change never
// switches to a block loaded for the old position.
// track_next and the other playback entry points take hda_lock themselves
// and must not be called with it held (track_next releases it while it
// waits for a preload). Preloads run on one long-lived worker thread that a
// post wakes; thread_wait() (the destructor, a new open) stops and joins it.
//
// Frame header byte 24 carries the PTS sub-second part in microseconds. The
// pins read that field in 100-ns units (as the ZUZ reader writes it); the
// conversion for MZR units belongs to the filter, not to this reader.
//
// The track runs from the oldest position to the latest and does not wrap
// round: past the latest block (going backward, before the oldest) track_next
// and track_delv return HDA_END_OF_DATA, as they do when the range holds no
// usable entry at all, until a seek or a turn of direction.
//
// Buffers handed to hda_get must hold mzr::kMaxUnitBytes bytes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "drive/hda.h"
#include "drive/mzr/mzr_io.h"
#include "drive/mzr/mzr_layout.h"

namespace platform {
class OutputFile;
}

// The sector format() clears near the end of a drive of `total` sectors.
uint32_t mzr_format_probe_sector(uint32_t total);

class CHV_MZR : public CHV_HDA {
public:
    // source: where the work area comes from (CHV_HDA); nullptr: calloc.
    explicit CHV_MZR(WorkAreaSource* source = nullptr);
    ~CHV_MZR() override;

    HDA_STATUS track_reload(uint32_t arg) override;
    HDA_STATUS worker2(uint32_t) override { return HDA_OK; }
    HDA_STATUS worker3(uint32_t) override { return HDA_OK; }
    HDA_STATUS worker4(uint32_t) override { return HDA_OK; }
    HDA_STATUS drive_open(uint8_t number, uint8_t type, const char* name) override;
    HDA_STATUS format() override;
    HDA_STATUS track_init() override;
    HDA_STATUS hda_set(uint32_t code, intptr_t a, uint32_t b) override;
    uint32_t track_next() override;
    uint32_t hda_get(uint32_t code, uint8_t* buffer, uint32_t n) override;
    uint32_t track_delv(uint32_t* ch_exist) override;
    // As CHV_HDA says: kAudioNone, or the lead (0-1999 ms) of the unit held.
    // Audio 2 s or more ahead is left for a later call (kAudioNone).
    HDA_STATUS feed_audio(uint8_t channel) override;
    // The archive graph's walk: the next picture of the archive channel, or
    // 0xFFFFFFFF past the archive's end.
    uint32_t archive_va() override;
    HDA_STATUS export_segment(uint8_t* records) override;
    HDA_STATUS export_event(uint8_t* records) override;
    HDA_STATUS disk_image(const char* path, uint32_t part) override;
    HDA_STATUS initial() override;
    // Stops and joins the preload worker, then the base class's workers.
    HDA_STATUS thread_wait() override;

    // Runs the open sequence of drive_open on a disk the caller already
    // holds (type 8 with its total sector count, or type 9). Tools and tests
    // use it; drive_open uses it once the drive or file is open.
    HDA_STATUS open_disk(std::unique_ptr<mzr::Disk> disk, uint8_t number, uint8_t type, uint32_t total_sectors);

    // Called by disk_image on its thread after every chunk it writes, with
    // the sectors of the range written so far and in all; set it before
    // disk_image runs.
    void set_image_progress(std::function<void(uint64_t done, uint64_t total)> progress)
    {
        image_progress_ = std::move(progress);
    }

    // Read-only views for diagnostics and tests.
    uint32_t seg_size() const { return seg_size_; }
    uint32_t seg_num() const { return seg_num_; }
    uint32_t sys_size() const { return sys_size_; }
    uint32_t blk_per_seg() const { return blk_per_seg_; }
    uint32_t dev_word(uint32_t i) const;
    // Where the track stands (field tags as on the reader's fields below).
    struct Cursor {
        uint32_t seg, blk, pos;
        int32_t media, start_01M, end_01M, start_88M, end_88M;
        int32_t au88m;
    };
    Cursor cursor();                                                                     // takes hda_lock
    uint8_t fps_of(uint32_t channel) const { return channel < 16 ? fps_[channel] : 0; }  // needs hda_lock
    // Sector reads issued so far (benchmarks count them).
    uint64_t sector_reads() const { return sector_reads_; }
    // The channels whose video the recorded range holds, as a mask (also
    // kept for hda_info(kInfoChMask)); reads block indexes (20 KB each), so
    // it is asked for, not kept up by track_init: every block's up to
    // kChannelScanBlocks, beyond that as many spread evenly over the range
    // (a drive of terabytes holds a million blocks). 0 before track_init.
    static constexpr uint32_t kChannelScanBlocks = 4096;
    uint32_t recorded_channels() override;
    uint32_t channels_near_position() override;
    // Sectors the last disk_image wrote as zeros because they could not be read.
    uint64_t image_unreadable() const { return image_unreadable_; }

private:
    friend class MzrTestPeer;

    // One of the block buffers: a block with its spill and index, and the
    // header of its segment.
    struct TrackSet {
        uint8_t* data = nullptr;        // block data, then spill
        uint8_t* index = nullptr;       // the block index, right after data
        uint8_t* seg_header = nullptr;  // kSegHeaderBuf bytes
        uint8_t* scratch = nullptr;     // this set's own index scratch
        size_t data_len = 0;            // bytes of data that hold disk data
        uint32_t seg = 0, blk = 0, pos = 0;
    };
    struct Range {
        int32_t first = 0, last = -1;
        bool empty() const { return last < first; }
    };

    // Work area sizes; the work area is sized from what it holds.
    static constexpr size_t kDataBuf = 1232896;  // 1 MB - index + spill
    static constexpr size_t kSetRead = size_t(mzr::kBlockReadSectors) * mzr::kSectorBytes;
    static constexpr size_t kSegHeaderBuf = 6144;
    static constexpr size_t kScratch = 26624;
    static constexpr size_t kMeta = 1536;
    static constexpr size_t kSetBytes = kSetRead + kSegHeaderBuf + kScratch;  // whole pages

    // Locking of the functions below, as the ZUZ reader marks it: "needs
    // hda_lock" ones are called with it held; "takes hda_lock" ones take it
    // themselves; the rest read only what open and track_init fixed, and
    // the buffers and track sets their caller hands them, which the caller
    // owns (under hda_lock, or as the set a preload has claimed).

    // mzr_open.cpp, mzr_open_image.cpp and mzr_touch.cpp; drive_open holds
    // hda_lock for them.
    HDA_STATUS open_drive_layout(const mzr::Geometry& g, uint32_t total_sectors);  // needs hda_lock
    HDA_STATUS open_image();                                                       // needs hda_lock
    // "" or, for an image shorter than its header announces, how much
    // shorter. Needs hda_lock.
    std::string image_shortfall() const;
    uint64_t image_missing_bytes() const;  // 0 unless image_shortfall() says something
    uint64_t image_unreadable_ = 0;        // set by disk_image, on its caller's thread
    uint64_t image_bytes_ = 0;             // of the ".mzr" file drive_open opened; 0: only its sectors are known
    uint32_t listed_events();              // needs hda_lock
    uint32_t block_channels(uint32_t pos, uint32_t blk, uint8_t* index);  // needs hda_lock
    // Reads the index of block blk (segment seg at ring position pos) into
    // index (kIndexBytes) and sets entries to those that play; false when
    // the index is not valid. Needs hda_lock.
    bool read_block_entries(uint32_t pos, uint32_t seg, uint32_t blk, uint8_t* index, Range* entries);
    HDA_STATUS open_finish();                                                                   // needs hda_lock
    void touch_block(const TrackSet& set, int32_t from, bool* audio_found, bool* video_found);  // needs hda_lock
    // Both need hda_lock (they set audio, width, height, frame_tag); the
    // archive touch calls them too.
    void touch_audio(const uint8_t* rec, const mzr::MediaEntry& e);
    bool touch_video(const uint8_t* rec, const mzr::MediaEntry& e, size_t data_len);

    // mzr_blocks.cpp: addresses and reads
    bool read_sectors(uint8_t* buf, int64_t sector, uint32_t count);
    int64_t seg_header_sector(uint32_t s) const;
    int64_t block_sector(uint32_t s, uint32_t b) const;
    int64_t index_sector(uint32_t s, uint32_t b) const;
    mzr::SegHeader read_seg_header(uint32_t s, uint8_t* buf);
    mzr::BlockIndex read_index(uint32_t s, uint32_t b, uint8_t* buf);
    bool blk_load(TrackSet& set, uint32_t s, uint32_t b);
    void set_dev_word(uint32_t i, uint32_t v);  // needs hda_lock (open and track_init)
    bool is_image() const { return type == kTypeMzrImage; }

    // mzr_ring.cpp: ring positions
    uint32_t ring_seg(uint32_t pos) const;
    Range pos_block_clip(uint32_t pos, const mzr::SegHeader& h) const;
    Range valid_blocks(uint32_t pos, uint32_t seg, const mzr::SegHeader& h, uint8_t* scratch);
    Range media_clip(uint32_t pos, uint32_t blk, uint16_t count) const;
    Range media_range(const TrackSet& set);
    bool step_position(uint32_t pos, int dir_step, uint8_t* hdr, uint8_t* scratch, uint32_t* out_pos, Range* blocks,
                       bool wrap = true);
    void setup_ring(uint32_t oldest, uint32_t latest, bool split);  // needs hda_lock
    bool entry_at(const TrackSet& set, int32_t i, mzr::MediaEntry* e) const;

    // mzr_init.cpp; all three need hda_lock (track_init holds it).
    HDA_STATUS init_locked();
    HDA_STATUS init_scan(uint32_t* oldest, uint32_t* oldest_blk, uint32_t* latest, uint32_t* latest_blk, bool* split);
    bool scan_segments(uint32_t* oldest, uint32_t* newest, uint32_t* last_valid, bool* overwrite);
    // mzr_presence.cpp; all four need hda_lock.
    void note_iframe_locked(uint8_t channel);
    uint32_t presence_mask_locked() const;
    void clear_presence_locked();
    uint32_t channels_near_cursor_locked();
    // mzr_track.cpp
    void audio_to_active();     // needs hda_lock
    void invalidate_preload();  // needs hda_lock
    // Takes reload_mutex_, then hda_lock: never called with hda_lock held.
    HDA_STATUS preload_one(bool* more);
    uint8_t free_set() const;          // needs hda_lock
    HDA_STATUS post_preload();         // takes preload_mutex_ only; with or without hda_lock
    void preload_loop();               // the preload worker's body
    HDA_STATUS switch_to_preloaded();  // needs hda_lock

    // mzr_search.cpp
    struct Hit {
        uint32_t pos = 0, seg = 0, blk = 0;
        int32_t media = 0;
    };
    HDA_STATUS set_time(uint32_t t);  // takes hda_lock
    // The rest need hda_lock (they read into scratch_ or move the cursor).
    HDA_STATUS position_at(uint32_t pos, uint32_t seg, uint32_t blk, int32_t media, bool recompute_blocks);
    bool search(uint32_t t, Hit* hit);
    bool search_position(uint32_t t, uint32_t* pos);
    bool search_block(uint32_t t, uint32_t pos, Hit* hit);
    uint32_t position_end(uint32_t pos, const mzr::SegHeader& h);

    // mzr_media.cpp; all take hda_lock.
    uint32_t read_video(uint8_t* buf);
    uint32_t hda_read_audio(uint8_t* buf);
    uint32_t stream_info(uint8_t* buf, uint32_t n);
    HDA_STATUS track_begin(bool latest);

    // mzr_audio.cpp
    int32_t feed_audio_locked(uint8_t channel, uint32_t* sleep_ms);  // needs hda_lock

    // mzr_archive.cpp; all take hda_lock.
    HDA_STATUS arv_mark(bool end, intptr_t a);
    HDA_STATUS archive_touch(uint8_t* audio_out, uint32_t channel);
    uint32_t archive_media(uint8_t* buf, bool audio);

    // mzr_image.cpp. The plan is made under hda_lock; the copy runs
    // without it, so playback and the progress query go on meanwhile.
    struct ImagePlan {
        int64_t start = 0, end = 0;      // disk sectors of the range (end: past its last)
        int64_t ring_end = 0;            // where the ring goes round (the device header's segment)
        bool wrap = false;               // the range goes round the ring
        uint32_t begin = 0, finish = 0;  // arv_begin and arv_end
        uint8_t header[mzr::kSectorBytes] = {};
        uint8_t seg_header[mzr::kSegHeaderBytes] = {};
    };
    struct ImageCopy {
        uint64_t done = 0, total = 0;  // sectors of the range written, and in all
        uint64_t unreadable = 0;       // sectors written as zeros
    };
    HDA_STATUS plan_image_locked(ImagePlan* plan);  // needs hda_lock
    // 0, or the errno of the write that failed.
    int copy_run(platform::OutputFile& out, uint8_t* buf, int64_t from, int64_t count, double t0, double time_per_mb,
                 const char* line, bool with_time, ImageCopy& copy);

    void set_disk(std::unique_ptr<mzr::Disk> disk)
    {
        disk_ = std::move(disk);
        disk_sectors_ = disk_ ? disk_->sectors() : 0;
    }

    std::unique_ptr<mzr::Disk> disk_;
    uint64_t disk_sectors_ = 0;  // what the disk holds (kUnknownSectors: no bound)
    std::mutex reload_mutex_;    // serialises track_reload runs

    // The preload worker: started by the first post, it runs track_reload
    // once for any number of posts made while it was busy or asleep, so a
    // block switch costs a wake-up instead of a thread start.
    std::mutex preload_mutex_;
    std::condition_variable preload_cv_;
    bool preload_wanted_ = false;                       // guarded by preload_mutex_
    bool preload_stop_ = false;                         // guarded by preload_mutex_
    std::unique_ptr<platform::Thread> preload_thread_;  // guarded by preload_mutex_

    // Set by open, fixed afterwards (seg_num_ reduced once by track_init).
    uint32_t seg_size_ = 0, seg_num_ = 0, sys_size_ = 0, blk_per_seg_ = 0;
    uint32_t geo_seg_num_ = 0;  // segments of the drive as its size gives them
    uint32_t ring_n_ = 0;       // modulus of segment numbers (drive: seg_num_; image: word 39)
    // The disk sector image sector 0 stands for (0 on a drive). sector_base
    // holds it as the image stores it, modulo 2^32; an archive that starts
    // in the drive's first 11 sectors has a negative base.
    int64_t base_ = 0;

    // Work area regions (pointers into tlb): the active set and the sets
    // that preloads queue behind it.
    static constexpr uint8_t kSets = 3;
    static constexpr uint8_t kAhead = kSets - 1;
    TrackSet sets_[kSets];
    uint8_t* audio_record_ = nullptr;  // kMaxRecordBytes; guarded by hda_lock
    // The device header copy: set by open and track_init under hda_lock,
    // fixed afterwards (the preload worker reads its ring words without it).
    uint8_t* dev_ = nullptr;
    uint8_t* scratch_ = nullptr;  // guarded by hda_lock
    uint8_t* meta_ = nullptr;     // allocated, not used by this family

    // Track state, guarded by hda_lock. split_ and ring_len_ are set by open
    // and track_init and fixed afterwards (the preload worker reads them).
    // The field tags name what a field counts, as the log lines do: _32M a
    // segment, _01M a 1 MB block of a segment, _88M a media entry of a
    // block's index. start_01M..end_01M: the valid blocks of the active
    // set's segment; start_88M..end_88M: the entries of the active block
    // that play; cur_88M: the entry the cursor stands on; au88m_: the entry
    // the audio cursor stands on.
    bool tracking_ = false;  // track_init succeeded
    bool split_ = false;     // ring wrapped inside one segment
    uint32_t ring_len_ = 0;  // number of ring positions
    uint8_t active_ = 0;
    uint8_t seen_ = 0;
    uint16_t presence_[16] = {};
    // channels_near_cursor_locked's last answer and where the cursor stood
    // for it: a start asks twice (the presence clear, then the filter's
    // flush), and beyond a block's edge each answer reads block indexes.
    struct NearAt {
        uint32_t seg = 0, blk = 0;
        int32_t cur = 0;
        int8_t dir = 0;
        bool operator==(const NearAt&) const = default;
    };
    NearAt near_at_;
    uint32_t near_mask_ = 0;
    bool near_known_ = false;  // false from track_init on, until the first scan
    uint8_t skip_[16] = {};
    int32_t start_01M = 0, end_01M = -1, start_88M = 0, end_88M = -1;
    uint32_t rec_offset_ = 0;
    int32_t cur_88M = 0;
    uint8_t fps_[16] = {};
    uint8_t frames_[16] = {};
    uint32_t fps_time_ = 0;
    uint32_t arv_start_seg_ = 0, arv_start_blk_ = 0, arv_start_pos_ = 0;
    int32_t arv_start_media_ = 0;
    uint32_t arv_end_seg_ = 0, arv_end_blk_ = 0, arv_end_pos_ = 0;
    int32_t arv_end_media_ = 0;
    // Audio cursor: the set it scans and where in it.
    uint8_t aud_set_ = 0;
    int32_t au88m_ = 0;
    uint32_t aud_seg_ = 0, aud_blk_ = 0;
    uint16_t aud_len_ = 0, aud_num_ = 0;
    mzr::Pts aud_pts_;
    uint32_t aud_size_ = 0;
    // Preload bookkeeping, guarded by hda_lock: the preloads of gen_ in the
    // order of play, each with its result and the valid block range of its
    // ring position. A failed preload ends the queue.
    struct Preloaded {
        uint8_t set = 0;
        HDA_STATUS status = HDA_OK;
        Range blocks;
    };
    uint32_t gen_ = 0;  // bumped by every seek and direction change
    Preloaded ahead_[kAhead];
    uint8_t ahead_n_ = 0;
    std::atomic<uint64_t> sector_reads_{0};
    // Set before disk_image runs; called on disk_image's thread only.
    std::function<void(uint64_t, uint64_t)> image_progress_;
};
