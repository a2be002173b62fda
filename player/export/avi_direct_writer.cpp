/*
 * Turns prepared units into AVI files chunk by chunk, splitting into numbered parts under a size
 * limit. open resets all state and starts part 0 and the index spill file. write adds the empty
 * frames the timing asks for and then the unit's chunk, after split_if_needed may have ended the
 * part and started the next. finish ends the last part and commits every file; abort discards
 * them. Chunks gather in chunks_ and index entries in index_ and then in one spill file shared by
 * all parts, where each Part remembers where its entries begin. end_part appends padding, the idx1
 * header and the entries, then patches the header's sizes and counts.
 */
#include "player/export/avi_direct_writer.h"

#include <cerrno>
#include <algorithm>
#include <cstring>

#include <unistd.h>

#include "platform/byte_order.h"
#include "player/export/export_log.h"

namespace player {

namespace {

// Per-chunk lines, below the player's log level unless asked for.
constexpr int kUnitLogLevel = 6;
// The size of the blocks in which spilled index entries are copied back into the AVI file.
constexpr size_t kSpillCopyBlock = 64 * 1024;
// The "idx1" id and its size field.
constexpr size_t kIdx1Header = 8;
// The most padding end_part adds so that idx1 starts at a multiple of 4.
constexpr size_t kMaxPad = 3;
// Chunks of at least this part of the buffer skip it.
constexpr size_t kDirectFraction = 32;

// A chunk's body is padded to an even length, as RIFF readers expect when
// they walk the chunks without the index; the size field keeps the true
// length.
size_t padded(size_t n) { return n + (n & 1); }

}  // namespace

// The state of the file being written; start_part replaces it at each split.
struct AviDirectWriter::Part {
    OutputFile* file = nullptr;
    AviHeaderFields fields;
    uint64_t flushed = 0;  // bytes of this file already written
    uint64_t index_entries = 0;
    uint64_t spill_start = 0;  // where this file's entries begin in the spill file
    uint64_t spilled = 0;      // bytes of entries in the spill file
    uint64_t movi_end = 0;     // end of the movi list (after the padding)
    uint64_t video_chunks = 0;
    uint64_t audio_bytes = 0;
    uint64_t chunks = 0;
};

AviDirectWriter::AviDirectWriter(const char* log_name, platform::Log* log)
    : log_name_(log_name),
      log_(log)
{
}

AviDirectWriter::~AviDirectWriter() { abort(); }

// Part 0 is the path itself, and part n is stem-(n-1).ext, so "/a/b.avi" gives "/a/b-0.avi" and
// "/a/b-1.avi" for parts 1 and 2. A dot before the last slash is not an extension: "/a.d/b" gives
// "/a.d/b-0".
std::string AviDirectWriter::part_name(const std::string& path, size_t n)
{
    if (n == 0)
        return path;
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = has_ext ? path.substr(0, dot) : path;
    const std::string ext = has_ext ? path.substr(dot) : "";
    return stem + "-" + std::to_string(n - 1) + ext;
}

// Only the first failure is named: the open part, which is the last entry of files_. The error
// code passes through unchanged.
int AviDirectWriter::fail(int error)
{
    if (failed_file_.empty())
        failed_file_ = part_name(path_, files_.empty() ? 0 : files_.size() - 1);
    return error;
}

int AviDirectWriter::open(const std::string& path, const AviStreams& streams, const AviWriterLimits& limits)
{
    // Files from an earlier run are discarded first, so a used writer starts fresh.
    abort();
    path_ = path;
    streams_ = streams;
    // A zero rate becomes 6, so neither AviTiming nor the header's microseconds per frame divides
    // by zero.
    if (streams_.fps == 0)
        streams_.fps = 6;
    // Audio of an unknown type (tag 0) is dropped, and write then skips audio units.
    if (streams_.has_audio && streams_.audio.format_tag == 0)
        streams_.has_audio = false;
    limits_ = limits;
    timing_ = std::make_unique<AviTiming>(streams_.fps);
    stats_ = {};
    parts_.clear();
    failed_file_.clear();
    chunks_.reserve(limits_.chunk_buffer);
    index_.reserve(limits_.index_buffer);
    if (const int e = start_part())
        return e;
    // On failure, the .tmp name is reported and abort removes the part 0 file already created.
    if (const int e = index_spill_.create(path, ".tmp")) {
        export_log(log_, 1, "Skivra ---- cannot create tmp file for archiving ... ");
        failed_file_ = path + ".tmp";
        abort();
        return e;
    }
    // start_part read the spill's size before the spill existed, so the first part's entries are
    // set to begin at 0 here.
    part_->spill_start = 0;
    return 0;
}

int AviDirectWriter::start_part()
{
    auto file = std::make_unique<OutputFile>();
    // The file joins files_ before create, so abort also discards a part whose creation failed,
    // and fail names it.
    const std::string name = part_name(path_, files_.size());
    files_.push_back(std::move(file));
    if (const int e = files_.back()->create(name)) {
        export_log(log_, 1, "Skivra ---- cannot fopen %s ... ", name.c_str());
        return fail(e);
    }
    part_ = std::make_unique<Part>();
    part_->file = files_.back().get();
    // This part's entries follow all earlier parts' entries in the shared spill file.
    part_->spill_start = index_spill_.size();
    chunks_.clear();
    index_.clear();
    // The header starts the buffer and file_pos counts it, so chunk offsets include it.
    append_avi_header(streams_, &chunks_, &part_->fields);
    return 0;
}

uint64_t AviDirectWriter::file_pos() const { return part_->flushed + chunks_.size(); }

// The file's size if a chunk of chunk_bytes and entries index entries (with
// their chunks' headers) were added and the file ended there.
uint64_t AviDirectWriter::projected_size(size_t chunk_bytes, uint32_t entries) const
{
    // Counts the chunk, its headers, the worst-case padding, the idx1 header and every entry. For
    // example, file_pos 1000, a 100-byte chunk, 1 new entry and 5 existing ones give
    // 1000+100+8+3+8+6*16 = 1215.
    return file_pos() + chunk_bytes + uint64_t(entries) * kAviChunkHeader + kMaxPad + kIdx1Header +
           (part_->index_entries + entries) * kAviIndexEntry;
}

int AviDirectWriter::flush_chunks()
{
    if (chunks_.empty())
        return 0;
    if (const int e = part_->file->write(chunks_.data(), chunks_.size()))
        return fail(e);
    part_->flushed += chunks_.size();
    chunks_.clear();
    return 0;
}

int AviDirectWriter::flush_index()
{
    if (index_.empty())
        return 0;
    if (const int e = index_spill_.write(index_.data(), index_.size()))
        return fail(e);
    export_log(log_, kUnitLogLevel, "hv_avi_func: write %d entry", int(index_.size() / kAviIndexEntry));
    part_->spilled += index_.size();
    index_.clear();
    return 0;
}

int AviDirectWriter::put_index(uint32_t id, uint32_t flags, uint64_t chunk_pos, uint32_t size)
{
    // The buffer is written to the spill before an entry would overflow it.
    if (index_.size() + kAviIndexEntry > limits_.index_buffer)
        if (const int e = flush_index())
            return e;
    uint8_t entry[kAviIndexEntry];
    // Offsets count from the "movi" type field, not from the file start.
    put_avi_index_entry(entry, id, flags, uint32_t(chunk_pos - part_->fields.movi_type), size);
    index_.insert(index_.end(), entry, entry + kAviIndexEntry);
    ++part_->index_entries;
    return 0;
}

int AviDirectWriter::put_chunk(uint32_t id, const uint8_t* prefix, size_t prefix_size, const uint8_t* data, size_t size,
                               uint32_t flags)
{
    const size_t body = prefix_size + size;
    // For example, a 5-byte body needs 8 + 6 = 14 bytes.
    const size_t need = kAviChunkHeader + padded(body);
    if (chunks_.size() + need > limits_.chunk_buffer)
        if (const int e = flush_chunks())
            return e;
    // Flushing leaves file_pos unchanged, so this is the chunk's start either way.
    const uint64_t at = file_pos();
    uint8_t head[kAviChunkHeader];
    platform::store_le32(head, id);
    platform::store_le32(head + 4, uint32_t(body));
    static const uint8_t kZero = 0;
    // With the default 1 MiB buffer, chunks of 32 KiB or more take this path.
    if (need >= limits_.chunk_buffer / kDirectFraction) {
        // A large chunk goes straight to the file (after what the buffer
        // holds) instead of being copied into the buffer first.
        if (const int e = flush_chunks())
            return e;
        const OutputFile::Piece pieces[] = {
            {head, sizeof head}, {prefix, prefix_size}, {data, size}, {&kZero, body & 1}};
        if (const int e = part_->file->write_pieces(pieces, 4))
            return fail(e);
        part_->flushed += need;
    } else {
        chunks_.insert(chunks_.end(), head, head + sizeof head);
        chunks_.insert(chunks_.end(), prefix, prefix + prefix_size);
        if (size)
            chunks_.insert(chunks_.end(), data, data + size);
        if (body & 1)
            chunks_.push_back(0);
    }
    ++part_->chunks;
    // The index records the unpadded body size, like the chunk header.
    return put_index(id, flags, at, uint32_t(body));
}

int AviDirectWriter::split_if_needed(const PreparedUnit& u, uint32_t dummies)
{
    // A part holding no chunk is never split, so an oversized unit is written instead of starting
    // empty parts one after another.
    if (part_->chunks == 0)
        return 0;
    // Each empty frame adds a header-only chunk and its own index entry, hence dummies + 1.
    const uint64_t projected = projected_size(u.prefix_size + padded(u.size), dummies + 1);
    const uint64_t hard = limits_.split_bytes;
    // Ending at an I-frame gives the next file a picture to start from;
    // the last stretch before the hard limit is kept for waiting for one.
    const uint64_t soft = hard - std::min<uint64_t>(hard / 8, 64u << 20);
    if (projected <= soft || (projected <= hard && !(u.video && u.key)))
        return 0;
    if (const int e = end_part())
        return e;
    export_log(log_, 1, "Skivra ---- new file name %s... ", part_name(path_, files_.size()).c_str());
    return start_part();
}

int AviDirectWriter::write(const PreparedUnit& u)
{
    // Before open or after finish there is no part, so this returns EBADF.
    if (!part_)
        return EBADF;
    if (!u.video && !streams_.has_audio)
        return 0;
    uint32_t dummies = 0;
    if (u.video) {
        dummies = timing_->frame(u.time_ms);
        const int64_t delta = timing_->target_ms() - timing_->written_ms();
        if (timing_->jumped())
            export_log(log_, 1, "%s ---- big jump delta = %d, present = %d", log_name_, int(delta),
                       int(timing_->target_ms()));
        if (timing_->reduced())
            export_log(log_, 1, "%s ---- reducing gap delta = %d, present = %d", log_name_, int(delta),
                       int(timing_->target_ms()));
    }
    // The split is decided before the empty frames, so they land in the same part as their unit.
    if (const int e = split_if_needed(u, dummies))
        return e;
    const uint32_t video_id = avi_chunk_id(true, true);
    for (uint32_t i = 0; i < dummies; ++i) {
        export_log(log_, kUnitLogLevel, "%s ---- insert dummyyyyyyyyyyyyy", log_name_);
        if (const int e = put_chunk(video_id, nullptr, 0, nullptr, 0, 0))
            return e;
        ++part_->video_chunks;
        ++stats_.frames;
        ++stats_.dummy_frames;
    }
    const uint32_t id = avi_chunk_id(u.video, true);
    if (const int e = put_chunk(id, u.prefix, u.prefix_size, u.data, u.size, u.key ? kAviKeyFrame : 0))
        return e;
    if (u.video) {
        ++part_->video_chunks;
        ++stats_.frames;
    } else {
        // Audio is counted in bytes; patch_part turns this into blocks.
        part_->audio_bytes += u.size;
        stats_.audio_bytes += u.size;
        ++stats_.audio_chunks;
    }
    return 0;
}

int AviDirectWriter::patch_part()
{
    Part& p = *part_;
    const AviHeaderFields& f = p.fields;
    const uint64_t end = p.file->size();
    uint8_t v[4];
    auto patch = [&](size_t at, uint64_t value) {
        platform::store_le32(v, uint32_t(value));
        // Offset 0 means there is no such field, so without an audio stream the audio length is
        // skipped.
        return at ? p.file->write_at(at, v, 4) : 0;
    };
    const uint16_t align = avi_audio_block_align(streams_.audio);
    // The movi size counts from the type field to movi_end.
    int e = patch(f.movi_size, p.movi_end - f.movi_size - 4);
    if (!e)
        e = patch(f.total_frames, p.video_chunks);
    if (!e)
        e = patch(f.video_length, p.video_chunks);
    if (!e && streams_.has_audio)
        e = patch(f.audio_length, p.audio_bytes / align);
    // The RIFF size excludes the "RIFF" id and the size field itself.
    if (!e)
        e = patch(4, end - 8);
    export_log(log_, 1, "Skivra ---- write %d frames to avi file ...\n", int(p.video_chunks));
    return e ? fail(e) : 0;
}

int AviDirectWriter::end_part()
{
    Part& p = *part_;
    // The index starts at a multiple of 4.
    const size_t pad = size_t((4 - file_pos() % 4) % 4);
    chunks_.insert(chunks_.end(), pad, 0);
    p.movi_end = file_pos();
    uint8_t head[kIdx1Header];
    std::memcpy(head, "idx1", 4);
    // The size covers all of this part's entries, both spilled and still buffered.
    platform::store_le32(head + 4, uint32_t(p.index_entries * kAviIndexEntry));
    chunks_.insert(chunks_.end(), head, head + sizeof head);
    export_log(log_, 1, "Skivra ---- archive finished reading disk ... ");
    if (const int e = flush_chunks())
        return e;
    std::vector<uint8_t> block(kSpillCopyBlock);
    // The part's spilled range is copied first and the buffered rest after it, which keeps the
    // entries in chunk order.
    for (uint64_t done = 0; done < p.spilled;) {
        const size_t n = size_t(std::min<uint64_t>(block.size(), p.spilled - done));
        int e = index_spill_.read_at(p.spill_start + done, block.data(), n);
        if (!e)
            e = p.file->write(block.data(), n);
        if (e)
            return fail(e);
        export_log(log_, kUnitLogLevel, "Skivra ---- write %d bytes to avi file ...\n", int(n));
        done += n;
    }
    export_log(log_, kUnitLogLevel, "Skivra ---- write final %d bytes to avi file ...\n", int(index_.size()));
    if (!index_.empty()) {
        if (const int e = p.file->write(index_.data(), index_.size()))
            return fail(e);
        index_.clear();
    }
    // Patching comes last so that the file size used for RIFF is final.
    if (const int e = patch_part())
        return e;
    if (const int e = p.file->close())
        return fail(e);
    parts_.push_back({p.file->path(), p.file->size()});
    return 0;
}

int AviDirectWriter::finish()
{
    if (!part_)
        return EBADF;
    int e = end_part();
    size_t committed = 0;
    // Files are committed in order, stopping at the first failure.
    for (; !e && committed < files_.size(); ++committed) {
        e = files_[committed]->commit();
        if (e)
            failed_file_ = files_[committed]->path();
    }
    if (e) {
        // A set is whole or not there: the files already renamed go too.
        for (size_t i = 0; i + 1 < committed; ++i)
            ::unlink(files_[i]->path().c_str());
        abort();
        return e;
    }
    index_spill_.discard();
    part_.reset();
    files_.clear();
    export_log(log_, 1, "Skivra ---- archive success: released avi convertor ... ");
    return 0;
}

void AviDirectWriter::abort()
{
    // Every file is discarded, including the part whose creation failed.
    for (auto& f : files_)
        f->discard();
    files_.clear();
    index_spill_.discard();
    part_.reset();
    chunks_.clear();
    index_.clear();
    parts_.clear();
}

}  // namespace player
