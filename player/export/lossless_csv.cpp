/*
 * Buffers the frame list in memory and writes it out in chunks: create opens the file and queues
 * the header row, each add appends one row and writes the buffer once it holds 64 KiB, and commit
 * writes the rest before committing the file. Errors are passed on as the output file's codes.
 */
#include "player/export/lossless_csv.h"

#include <cstdio>
#include <ctime>

namespace player {

namespace {

constexpr size_t kFlushAt = 1 << 16;

}  // namespace

std::string utc_ms_text(int64_t us)
{
    // Rounds toward minus infinity so the milliseconds never go negative: -1 µs gives s = -1 and
    // ms = 999.
    const int64_t s = us >= 0 ? us / 1000000 : -((-us + 999999) / 1000000);
    const int64_t ms = (us - s * 1000000) / 1000;
    const std::time_t t = static_cast<std::time_t>(s);
    std::tm tm{};
    char buf[48] = "";
    if (gmtime_r(&t, &tm)) {
        const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
        std::snprintf(buf + n, sizeof buf - n, ".%03lldZ", static_cast<long long>(ms));
    }
    return buf;
}

int FrameCsv::create(const std::string& output)
{
    if (int e = file_.create(path_for(output)))
        return e;
    pending_ = "channel,frame,pts,recorded_utc,type,bytes,source_sector\n";
    return 0;
}

int FrameCsv::add(const CsvFrame& f)
{
    char line[160];
    const std::string sector = f.source_offset == UINT64_MAX ? "" : std::to_string(f.source_offset / 512);
    std::snprintf(line, sizeof line, "%u,%llu,%.6f,%s,%c,%llu,%s\n", f.channel,
                  static_cast<unsigned long long>(f.frame), double(f.pts_us) / 1e6, utc_ms_text(f.recorded_us).c_str(),
                  f.key ? 'I' : 'P', static_cast<unsigned long long>(f.bytes), sector.c_str());
    pending_ += line;
    return pending_.size() >= kFlushAt ? flush() : 0;
}

int FrameCsv::commit()
{
    if (int e = flush())
        return e;
    return file_.commit();
}

int FrameCsv::flush()
{
    const int e = file_.write(pending_.data(), pending_.size());
    pending_.clear();
    return e;
}

}  // namespace player
