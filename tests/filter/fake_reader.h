// A scripted drive reader for the filter's tests: track_delv walks a list
// of units, hda_get writes headers that carry the unit's time, and every
// call the filter makes is counted. Thread-safe like a real reader.
#pragma once

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "drive/hda.h"
#include "lumbra/unit_header.h"

namespace lvt::testing {

// One scripted unit: track_delv makes it the current unit, and hda_get writes its header and
// payload.
struct FakeUnit {
    uint8_t channel = 0;
    uint8_t kind = 0x82;
    uint32_t seconds = 1000;
    uint32_t remainder = 0;  // as written at byte 24
    uint32_t size = 100;
    uint32_t present = 1;    // the channel-present mask after this unit
    bool fail_read = false;  // hda_get answers with a failure
};

struct SetCall {
    uint32_t code;
    intptr_t a;
    uint32_t b;
};

class FakeReader : public CHV_HDA {
public:
    // These values are what tests read back as product, width 352, height 240, res 1 and a time
    // range from 1000 to 2000.
    FakeReader()
    {
        product = lumbra::make_tag('M', '2', '6', '4');
        width = 352;
        height = 240;
        res = 1;
        ts = 1000;
        te = 2000;
    }
    ~FakeReader() override { thread_wait(); }

    // Configuration (before the filter uses the reader).
    std::vector<FakeUnit> units;
    bool loop = false;          // start over at the end instead of HDA_END_OF_DATA
    bool seek_rewinds = false;  // a seek (hda_set 11) starts the units over
    HDA_STATUS open_status = HDA_OK;
    std::deque<int32_t> feed_results;  // feed_audio answers; then feed_default
    int32_t feed_default = -1;
    void set_times(uint32_t begin, uint32_t end)
    {
        ts = begin;
        te = end;
    }
    void set_time_now(uint32_t t)
    {
        // Locked because track_delv and hda_set also write trk_time.sec under m from the filter's
        // threads.
        std::lock_guard<std::mutex> l(m);
        trk_time.sec = t;
    }
    void set_audio(uint16_t code) { audio = code; }
    void set_events(uint32_t n) { events = n; }
    void set_archive(uint32_t end, uint8_t channel)
    {
        arv_end = end;
        aud_ch = channel;
    }
    void set_trk_size(uint32_t n) { trk_size = n; }
    // What channels_near_position answers (the default asks kInfoChMask).
    void set_near(uint32_t mask) { near_ = mask; }
    // A zero near_ means unset, so the fake cannot be made to answer an empty mask; it falls back
    // to the base instead.
    uint32_t channels_near_position() override
    {
        const uint32_t n = near_.load();
        return n ? n : CHV_HDA::channels_near_position();
    }

    // What the filter did.
    std::atomic<int> delv_calls{0}, video_reads{0}, drops{0}, blue_reads{0}, audio_reads{0}, feeds{0};
    // Returns a copy taken under the lock, so a test can inspect it while filter threads keep
    // calling hda_set.
    std::vector<SetCall> set_calls()
    {
        std::lock_guard<std::mutex> l(m);
        return sets;
    }
    std::vector<uint32_t> evm_codes()
    {
        std::lock_guard<std::mutex> l(m);
        return evms;
    }
    uint8_t current_speed() const { return speed; }
    int8_t current_dir() const { return dir; }

    HDA_STATUS track_reload(uint32_t) override { return HDA_OK; }
    HDA_STATUS worker2(uint32_t) override { return HDA_OK; }
    HDA_STATUS worker3(uint32_t) override { return HDA_OK; }
    HDA_STATUS worker4(uint32_t) override { return HDA_OK; }
    HDA_STATUS initial() override { return HDA_OK; }

    HDA_STATUS drive_open(uint8_t n, uint8_t t, const char*) override
    {
        number = n;
        type = t;
        return open_status;
    }
    HDA_STATUS track_init() override
    {
        trk_size = 1000;
        return HDA_OK;
    }

    HDA_STATUS hda_set(uint32_t code, intptr_t a, uint32_t b) override
    {
        std::lock_guard<std::mutex> l(m);
        sets.push_back({code, a, b});
        switch (code) {
        // A negative speed is refused with HDA_E_ARG. b goes through int32_t to int8_t, so a
        // direction of -1 is stored as -1.
        case kSetSpeed:
            if (a < 0)
                return HDA_E_ARG;
            speed = uint8_t(a);
            dir = int8_t(int32_t(b));
            return HDA_OK;
        // Audio follow accepts only 0 or 1; anything else is HDA_E_ARG.
        case kSetAudioFollow:
            if (a != 0 && a != 1)
                return HDA_E_ARG;
            audio_follow = uint8_t(a);
            return HDA_OK;
        case kSetTime:
            if (a < 0)
                return HDA_E_ARG;
            trk_time.sec = uint32_t(a);
            // With seek_rewinds, every seek makes the next track_delv start again at the first
            // unit.
            if (seek_rewinds)
                next = 0;
            return HDA_OK;
        case kSetGetFps:
            if (!a)
                return HDA_E_FAIL;
            *reinterpret_cast<uint32_t*>(a) = 25;
            return HDA_OK;
        case kSetArchiveChannel:
            if (!a)
                return HDA_E_FAIL;
            // Requires a non-null a; the channel itself comes from b.
            aud_ch = uint8_t(b);
            return HDA_OK;
        default:
            return HDA_OK;
        }
    }

    uint32_t track_next() override { return 0; }

    uint32_t track_delv(uint32_t* ch_exist) override
    {
        std::lock_guard<std::mutex> l(m);
        ++delv_calls;
        // With loop, the index wraps to 0; without it, HDA_END_OF_DATA follows the last unit.
        if (next >= units.size() && loop)
            next = 0;
        if (next >= units.size())
            return HDA_END_OF_DATA;
        cur = units[next++];
        ch = cur.channel;
        trk_type = cur.kind;
        trk_time.sec = cur.seconds;
        trk_size = cur.size;
        if (ch_exist)
            *ch_exist = cur.present;
        // Packs the channel into bits 8-15 and the kind into bits 0-7, e.g. channel 1 with kind
        // 0x82 gives 0x182.
        return uint32_t(cur.channel) << 8 | cur.kind;
    }

    uint32_t archive_va() override
    {
        {
            std::lock_guard<std::mutex> l(m);
            if (next >= units.size())
                return 0xFFFFFFFFu;  // past the archive range
        }
        uint32_t mask;
        // Only the low byte, the unit's kind, is returned.
        return track_delv(&mask) & 0xFF;
    }

    uint32_t hda_get(uint32_t code, uint8_t* buffer, uint32_t n) override
    {
        std::lock_guard<std::mutex> l(m);
        switch (code) {
        case kGetVideo:
        case kGetArchiveVideo:
            // A null buffer counts as a drop: the unit is skipped and nothing is copied.
            if (!buffer) {
                ++drops;
                return HDA_OK;
            }
            ++video_reads;
            // The read is counted before fail_read makes it fail with HDA_E_DRIVE.
            if (cur.fail_read)
                return HDA_E_DRIVE;
            write_unit(buffer, cur.kind, cur.size);
            return 64 + cur.size;
        case kGetStreamInfo:
            ++blue_reads;
            std::memset(buffer, 0, 64);
            put32(buffer, lumbra::kStreamDescriptionTag);
            // An n below 255 is used as the channel number; otherwise the current unit's channel
            // is used.
            buffer[18] = uint8_t(n < 255 ? n : ch);
            return 4;
        case kGetAudio:
        case kGetArchiveAudio: {
            ++audio_reads;
            // Audio is always 1056 bytes of kind 0x84, whatever the current unit's kind, but it
            // takes that unit's channel and seconds.
            const uint32_t len = 1056;
            write_unit(buffer, 0x84, len);
            return 64 + len;
        }
        default:
            return HDA_E_ARG;
        }
    }

    HDA_STATUS feed_audio(uint8_t) override
    {
        std::lock_guard<std::mutex> l(m);
        ++feeds;
        if (feed_results.empty())
            return uint32_t(feed_default);
        const int32_t r = feed_results.front();
        feed_results.pop_front();
        return uint32_t(r);
    }

    HDA_STATUS evm_control(uint32_t code, uintptr_t a, uintptr_t) override
    {
        std::lock_guard<std::mutex> l(m);
        evms.push_back(code);
        // Only kEvmCount with a non-null a writes an answer, a count of 3.
        if (code == kEvmCount && a)
            *reinterpret_cast<uint32_t*>(a) = 3;
        return HDA_OK;
    }

private:
    // Stores v little-endian.
    static void put32(uint8_t* p, uint32_t v)
    {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
        p[3] = uint8_t(v >> 24);
    }
    // Caller holds m.
    void write_unit(uint8_t* b, uint8_t kind, uint32_t size)
    {
        // The 64-byte header holds the product at byte 0, the size at 8 and 28, the channel at 18,
        // the kind at 19, seconds at 20 and remainder at 24; payload byte i holds i mod 256, so
        // byte 64 + 5 is 5.
        std::memset(b, 0, 64);
        put32(b, product);
        put32(b + 8, size);
        b[18] = cur.channel;
        b[19] = kind;
        put32(b + 20, cur.seconds);
        put32(b + 24, cur.remainder);
        put32(b + 28, size);
        for (uint32_t i = 0; i < size; ++i)
            b[64 + i] = uint8_t(i);
    }

    std::mutex m;
    // Atomic, so set_near and channels_near_position need no lock.
    std::atomic<uint32_t> near_{0};
    size_t next = 0;             // guarded by m
    FakeUnit cur;                // guarded by m
    std::vector<SetCall> sets;   // guarded by m
    std::vector<uint32_t> evms;  // guarded by m
};

}  // namespace lvt::testing
