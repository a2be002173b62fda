// Builds one ZUZ video block in memory: frame records from byte 0, the
// I-frame index in the sectors before the trailer, the trailer in the last
// sector. The round is filled in when the block gets its place on the drive.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/dvrgen/zuz/zuz_frame_source.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

namespace dvrgen {

class ZuzBlock {
public:
    ZuzBlock(uint32_t block_size, bool big_endian, bool private_header, int width, int height);

    bool empty() const { return frames_.empty(); }
    int channel() const { return channel_; }
    // Last frame time in ms, to order blocks flushed at the end.
    uint64_t last_ms() const { return last_ms_; }

    // Appends the frame's record; false when it does not fit (the block
    // then has to be closed first). A frame too large for an empty block
    // also returns false.
    bool add(const FrameData& frame);
    // Records an event of this block; false when the trailer is full.
    bool add_event(const EventPlan& event);

    // The table entry this block gets with `round`.
    TableEntry entry(uint32_t round) const;
    // Finishes the trailer and index for `round`. The block's bytes are
    // data()[0, used()) and data()[tail_offset(), size()).
    void finish(uint32_t round);
    const std::vector<uint8_t>& data() const { return buf_; }
    uint32_t used() const { return used_ + kTerminator; }
    uint32_t tail_offset() const;

    // Fills the first fields of a trailer sector (zeroed first): the entry,
    // magic, I-frame index size, frame count and versions, no events.
    static void put_trailer(uint8_t* trl, const TableEntry& e, uint16_t iframes, uint8_t ipages, uint32_t frames,
                            bool big);

    // What the manifest records (block number and round filled by the caller).
    BlockInfo info() const;
    const std::vector<FrameInfo>& frames() const { return frames_; }

    void reset();

private:
    static constexpr uint32_t kTerminator = 32;  // zero record that ends the frame run

    uint32_t record_size(const FrameData& f) const;
    void write_record(const FrameData& f, uint32_t at, uint16_t inum);
    uint32_t index_pages(uint32_t iframes) const;

    uint32_t bs_;
    bool big_;
    bool private_;
    int width_, height_;
    std::vector<uint8_t> buf_;
    uint32_t used_ = 0;
    int channel_ = -1;
    uint16_t flag_ = 0;
    uint32_t start_ = 0, end_ = 0;
    uint64_t last_ms_ = 0;
    std::vector<FrameInfo> frames_;
    std::vector<std::pair<uint16_t, uint16_t>> index_;  // seconds from start, record unit
    std::vector<EventPlan> events_;
};

}  // namespace dvrgen
