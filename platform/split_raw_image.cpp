/*
 * Joins numbered piece files into one read-only image whose offsets run through the pieces in
 * number order. open_split_raw_image opens each piece, records its size and its start offset in
 * the whole, and hands the list to SplitRawImage. read_at then finds the piece for each offset
 * with piece_at and splits reads that cross a boundary.
 */
#include "platform/split_raw_image.h"

#include "platform/file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace platform {

namespace {

// Three-digit suffixes give at most 999 pieces.
constexpr unsigned kMaxPieces = 999;

struct Piece {
    std::unique_ptr<File> file;
    uint64_t start = 0;  // offset of its first byte in the image
    uint64_t bytes = 0;
};

class SplitRawImage : public ReadOnlyImage {
public:
    SplitRawImage(const std::string& first, std::vector<Piece> pieces, uint64_t total)
        : ReadOnlyImage(first, total),
          pieces_(std::move(pieces))
    {
    }

    // For offset 90 and len 20 over pieces of 100 and 50 bytes, 10 bytes come from piece one at 90
    // and 10 from piece two at 0. done gets the count read even when an error stops the loop; an
    // offset at or past the end reads nothing and returns 0.
    int read_at(uint64_t offset, void* buf, size_t len, size_t* done) override
    {
        size_t got = 0;
        int err = (!buf && len) ? EINVAL : 0;
        auto* out = static_cast<uint8_t*>(buf);
        while (!err && got < len && offset + got < bytes()) {
            const uint64_t at = offset + got;
            const Piece& p = piece_at(at);
            const uint64_t in_piece = at - p.start;
            const size_t want = static_cast<size_t>(std::min<uint64_t>(len - got, p.bytes - in_piece));
            size_t n = 0;
            err = p.file->read_at(in_piece, out + got, want, &n);
            got += n;
            // A piece that shrank since the set was opened ends the image.
            if (!err && n < want)
                break;
        }
        if (done)
            *done = got;
        return err;
    }

private:
    // at < bytes(), so some piece holds it; pieces of 0 bytes are skipped.
    const Piece& piece_at(uint64_t at) const
    {
        // Finds the last piece whose start is at most at; with sizes 100, 0 and 50 the starts are
        // 0, 100 and 100, so at 100 gives the third piece.
        size_t lo = 0, hi = pieces_.size();
        while (hi - lo > 1) {
            const size_t mid = (lo + hi) / 2;
            if (pieces_[mid].start <= at)
                lo = mid;
            else
                hi = mid;
        }
        while (lo + 1 < pieces_.size() && pieces_[lo].bytes == 0)
            ++lo;
        return pieces_[lo];
    }

    const std::vector<Piece> pieces_;
};

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string split_piece_name(const std::string& first, unsigned number)
{
    char suffix[8];
    // The number is taken modulo 1000 and replaces first's last three characters: disk.001 and 12
    // give disk.012.
    std::snprintf(suffix, sizeof suffix, "%03u", number % 1000);
    return first.substr(0, first.size() - 3) + suffix;
}

int open_split_raw_image(const std::string& first, std::unique_ptr<DiskImage>* out)
{
    if (!out || first.size() < 4)
        return EINVAL;
    std::vector<Piece> pieces;
    uint64_t total = 0;
    for (unsigned n = 1; n <= kMaxPieces; ++n) {
        const std::string name = split_piece_name(first, n);
        // The first piece must open; the set ends where the numbers stop.
        if (n > 1 && !exists(name))
            break;
        Piece p;
        // A piece that fails to open or to report its size fails the whole open with that error.
        if (int err = File::open(name, FileAccess::Read, &p.file))
            return err;
        if (int err = p.file->size(&p.bytes))
            return err;
        p.start = total;
        total += p.bytes;
        pieces.push_back(std::move(p));
    }
    out->reset(new SplitRawImage(first, std::move(pieces), total));
    return 0;
}

}  // namespace platform
