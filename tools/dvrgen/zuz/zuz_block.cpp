/*
 * Fills one fixed-size block buffer with frame records and then seals it. add checks that a record
 * fits ahead of the room the I-frame index and trailer will need, and write_record lays the record
 * out in units. add_event notes events for the trailer. finish writes the trailer in the last
 * sector and the index in the sectors before it. The order is construct or reset, add frames and
 * events, finish(round), then read data(); every multi-byte field follows big_.
 */
#include "tools/dvrgen/zuz/zuz_block.h"

#include <algorithm>
#include <cstring>

#include "tools/dvrgen/byte_order.h"
#include "tools/dvrgen/zuz/zuz_layout.h"

namespace dvrgen {

using namespace zuz;

namespace {

// Rounds up to whole units: 1 byte gives 1 unit, and kUnit + 1 bytes give 2.
uint32_t units(uint32_t bytes) { return (bytes + kUnit - 1) / kUnit; }

}  // namespace

ZuzBlock::ZuzBlock(uint32_t block_size, bool big_endian, bool private_header, int width, int height)
    : bs_(block_size),
      big_(big_endian),
      private_(private_header),
      width_(width),
      height_(height),
      buf_(block_size, 0)
{
}

void ZuzBlock::reset()
{
    std::fill(buf_.begin(), buf_.end(), uint8_t(0));
    used_ = 0;
    channel_ = -1;
    flag_ = 0;
    start_ = end_ = 0;
    last_ms_ = 0;
    frames_.clear();
    index_.clear();
    events_.clear();
}

// Ceiling of the index bytes over whole sectors; no I-frames need no index pages.
uint32_t ZuzBlock::index_pages(uint32_t iframes) const { return (iframes * kIdxEntry + kSector - 1) / kSector; }

uint32_t ZuzBlock::tail_offset() const { return bs_ - kSector * (1 + index_pages(uint32_t(index_.size()))); }

// Must give the same unit count that write_record stores in kFrmUnits: a head unit, the video
// part, the audio and meta parts only when they are non-empty, then the trailer units.
uint32_t ZuzBlock::record_size(const FrameData& f) const
{
    uint32_t video = 4 + (private_ ? kPrivateHeader : 0) + uint32_t(f.video.size());
    uint32_t n = units(video);
    if (!f.audio.empty())
        n += units(4 + uint32_t(f.audio.size()));
    if (!f.meta.empty())
        n += units(4 + uint32_t(f.meta.size()));
    return kUnit * (1 + n + kFrameTrailer / kUnit);
}

bool ZuzBlock::add(const FrameData& f)
{
    uint32_t size = record_size(f);
    uint32_t iframes = uint32_t(index_.size()) + (f.intra ? 1 : 0);
    // Counted with this frame's I-frame included, since adding it can need one more index page and
    // so shrink the room for records.
    uint64_t limit = uint64_t(bs_) - kSector * (1 + uint64_t(index_pages(iframes)));
    // The terminator is kept free so used() still fits. The record's start is stored as a 16-bit
    // unit number, so a block filled past 0xFFFF units refuses more frames.
    if (uint64_t(used_) + size + kTerminator > limit || used_ / kUnit > 0xFFFF)
        return false;
    // An equal second is accepted; only an earlier one is refused.
    if (f.sec < end_ && !frames_.empty())
        return false;  // time never runs backwards inside a block

    if (frames_.empty()) {
        channel_ = f.channel;
        start_ = f.sec;
    }
    // The I-frame's position in index_, taken before the push; write_record stores it only for
    // I-frames.
    uint16_t inum = uint16_t(index_.size());
    if (f.intra)
        index_.emplace_back(uint16_t(f.sec - start_), uint16_t(used_ / kUnit));
    write_record(f, used_, inum);

    FrameInfo info;
    info.sec = f.sec;
    info.ms = f.ms;
    info.intra = f.intra;
    info.offset = used_;
    info.seq = f.seq;
    info.video_bytes = uint32_t(f.video.size());
    info.audio_bytes = uint32_t(f.audio.size());
    info.meta_bytes = uint32_t(f.meta.size());
    frames_.push_back(info);

    used_ += size;
    end_ = f.sec;
    last_ms_ = uint64_t(f.sec) * 1000 + f.ms;
    if (!f.audio.empty())
        flag_ |= kFlagAudio;
    return true;
}

void ZuzBlock::write_record(const FrameData& f, uint32_t at, uint16_t inum)
{
    // r is the record's head unit; the parts start one unit later at p, and aoff, moff and toff
    // count units from p. With 3 video units, no audio and 1 meta unit, these are 3, 3 and 4.
    uint8_t* r = buf_.data() + at;
    uint8_t* p = r + kUnit;
    uint32_t vlen = (private_ ? kPrivateHeader : 0) + uint32_t(f.video.size());
    put_u32(p, vlen, big_);
    uint8_t* v = p + 4;
    if (private_) {
        // The recorder's private header; players skip it. It repeats the
        // frame's time, kind and size.
        put_u32(v, f.sec, big_);
        put_u16(v + 4, f.ms, big_);
        put_u16(v + 6, f.intra ? kKindIFrame : 0, big_);
        put_u16(v + 8, uint16_t(width_), big_);
        put_u16(v + 10, uint16_t(height_), big_);
        put_u32(v + 12, uint32_t(f.video.size()), big_);
        v += kPrivateHeader;
    }
    // Padding between the parts stays zero because the buffer is zeroed by the constructor and by
    // reset, never by add; reset must run between blocks.
    std::memcpy(v, f.video.data(), f.video.size());
    uint32_t aoff = units(4 + vlen);
    uint32_t moff = aoff;
    if (!f.audio.empty()) {
        put_u32(p + kUnit * aoff, uint32_t(f.audio.size()), big_);
        std::memcpy(p + kUnit * aoff + 4, f.audio.data(), f.audio.size());
        moff = aoff + units(4 + uint32_t(f.audio.size()));
    }
    uint32_t toff = moff;
    if (!f.meta.empty()) {
        put_u32(p + kUnit * moff, uint32_t(f.meta.size()), big_);
        std::memcpy(p + kUnit * moff + 4, f.meta.data(), f.meta.size());
        toff = moff + units(4 + uint32_t(f.meta.size()));
    }
    // Frame trailer: sequence, time and channel, as the recorder's overlay
    // status keeps them.
    uint8_t* t = p + kUnit * toff;
    put_u32(t, f.seq, big_);
    put_u32(t + 4, f.sec, big_);
    put_u16(t + 8, f.ms, big_);
    t[10] = uint8_t(f.channel);
    // 1 marks an I-frame and 2 any other frame.
    t[11] = f.intra ? 1 : 2;

    put_u32(r + kFrmMagic, kMagicFrame, big_);
    put_u32(r + kFrmSec, f.sec, big_);
    put_u16(r + kFrmMs, f.ms, big_);
    put_u16(r + kFrmKind, f.intra ? kKindIFrame : 0, big_);
    r[kFrmWidth8] = uint8_t(width_ / 8);
    r[kFrmHeight8] = uint8_t(height_ / 8);
    put_u32(r + kFrmSeq, f.seq, big_);
    put_u16(r + kFrmUnits, uint16_t(1 + toff + kFrameTrailer / kUnit), big_);
    put_u16(r + kFrmAoff, uint16_t(aoff), big_);
    put_u16(r + kFrmMoff, uint16_t(moff), big_);
    put_u16(r + kFrmToff, uint16_t(toff), big_);
    put_u16(r + kFrmChannel, uint16_t(f.channel), big_);
    put_u16(r + kFrmInum, f.intra ? inum : 0, big_);
}

bool ZuzBlock::add_event(const EventPlan& event)
{
    // The first frame sets start_, and event times are stored as offsets from it, so an event
    // needs at least one frame and a time no earlier than start_.
    if (events_.size() >= kMaxTrailerEvents || frames_.empty() || event.time < start_)
        return false;
    events_.push_back(event);
    flag_ |= event.type & kFlagEventMask;
    return true;
}

// info() calls this with round 0; the caller sets the real round.
TableEntry ZuzBlock::entry(uint32_t round) const
{
    TableEntry e;
    e.type = kTypeVideo;
    e.camera = uint8_t(channel_);
    e.flag = flag_;
    e.start = start_;
    e.end = end_;
    e.round = round;
    return e;
}

void ZuzBlock::put_trailer(uint8_t* trl, const TableEntry& e, uint16_t iframes, uint8_t ipages, uint32_t frames,
                           bool big)
{
    // Zeroing first leaves the event fields at zero, so a trailer written only through this call
    // has no events.
    std::memset(trl, 0, kSector);
    trl[kEntType] = e.type;
    trl[kEntCamera] = e.camera;
    put_u16(trl + kEntFlag, e.flag, big);
    put_u32(trl + kEntStart, e.start, big);
    put_u32(trl + kEntEnd, e.end, big);
    put_u32(trl + kEntRound, e.round, big);
    put_u32(trl + kTrlMagic, kMagicBlock, big);
    put_u16(trl + kTrlIFrames, iframes, big);
    trl[kTrlIPages] = ipages;
    put_u32(trl + kTrlFrames, frames, big);
    put_u32(trl + kTrlVersion, kTrailerVersion, big);
    put_u32(trl + kTrlEventVersion, kEventVersion, big);
}

void ZuzBlock::finish(uint32_t round)
{
    uint8_t* trl = buf_.data() + bs_ - kSector;
    put_trailer(trl, entry(round), uint16_t(index_.size()), uint8_t(index_pages(uint32_t(index_.size()))),
                uint32_t(frames_.size()), big_);
    put_u32(trl + kTrlEventCount, uint32_t(events_.size()), big_);
    for (size_t i = 0; i < events_.size(); ++i) {
        put_u16(trl + kTrlEventTypes + 2 * i, events_[i].type, big_);
        // Offsets are seconds from the block's first frame, in 16 bits.
        put_u16(trl + kTrlEventOffsets + 2 * i, uint16_t(events_[i].time - start_), big_);
    }
    // The same index_pages count that add reserved room for, so the index ends exactly at the
    // trailer sector.
    uint8_t* idx = buf_.data() + tail_offset();
    std::memset(idx, 0, size_t(trl - idx));
    for (size_t k = 0; k < index_.size(); ++k) {
        put_u16(idx + kIdxEntry * k + kIdxSeconds, index_[k].first, big_);
        put_u16(idx + kIdxEntry * k + kIdxUnit, index_[k].second, big_);
    }
}

BlockInfo ZuzBlock::info() const
{
    BlockInfo b;
    b.entry = entry(0);
    b.frames = uint32_t(frames_.size());
    b.iframes = uint16_t(index_.size());
    b.ipages = uint8_t(index_pages(uint32_t(index_.size())));
    b.events = events_;
    return b;
}

}  // namespace dvrgen
