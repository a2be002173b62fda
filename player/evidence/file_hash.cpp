#include "player/evidence/file_hash.h"

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "player/evidence/source_bytes.h"

namespace evidence {

namespace {

constexpr size_t kBlock = 4u << 20;
constexpr size_t kSlots = 4;

// A ring of blocks: the reader fills a slot, every digest thread hashes it,
// the last one to finish hands it back to the reader. A slot of size 0 ends
// the stream.
class BlockRing {
public:
    struct Slot {
        std::vector<uint8_t> data;  // the reader's while pending is 0, the digests' while it is not
        size_t size = 0;
        uint64_t seq = 0;
        size_t pending = 0;  // guarded by mutex_: digests still to hash it
    };

    explicit BlockRing(size_t consumers)
        : consumers_(consumers)
    {
        for (Slot& s : slots_)
            s.data.resize(kBlock);
    }

    // Reader: the slot for block seq once every digest is done with it.
    std::vector<uint8_t>& acquire(uint64_t seq)
    {
        std::unique_lock lock(mutex_);
        Slot& s = slots_[seq % kSlots];
        freed_.wait(lock, [&] { return s.pending == 0; });
        return s.data;
    }
    // Reader: block seq holds size bytes (0: the end).
    void publish(uint64_t seq, size_t size)
    {
        {
            std::lock_guard lock(mutex_);
            Slot& s = slots_[seq % kSlots];
            s.seq = seq;
            s.size = size;
            s.pending = consumers_;
        }
        filled_.notify_all();
    }
    // Digest thread: waits for block seq; its bytes stay put until release.
    const Slot* wait(uint64_t seq)
    {
        std::unique_lock lock(mutex_);
        Slot& s = slots_[seq % kSlots];
        filled_.wait(lock, [&] { return s.pending > 0 && s.seq == seq; });
        return &s;
    }
    void release(uint64_t seq)
    {
        bool free;
        {
            std::lock_guard lock(mutex_);
            free = --slots_[seq % kSlots].pending == 0;
        }
        if (free)
            freed_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable filled_, freed_;
    const size_t consumers_;
    Slot slots_[kSlots];
};

void digest_loop(BlockRing& ring, Digest& d)
{
    for (uint64_t seq = 0;; ++seq) {
        const BlockRing::Slot* s = ring.wait(seq);
        const size_t size = s->size;
        if (size)
            d.update(s->data.data(), size);
        ring.release(seq);
        if (!size)
            return;
    }
}

}  // namespace

HashResult hash_file(const std::string& path, const std::vector<Algorithm>& algorithms, const HashProgress& progress)
{
    HashResult r;
    std::unique_ptr<SourceBytes> src;
    if ((r.error = SourceBytes::open(path, &src)) != 0)
        return r;
    if (algorithms.empty()) {
        r.error = EINVAL;
        return r;
    }
    std::vector<std::unique_ptr<Digest>> digests;
    for (Algorithm a : algorithms)
        digests.push_back(std::make_unique<Digest>(a));
    BlockRing ring(digests.size());
    std::vector<std::thread> threads;
    for (auto& d : digests)
        threads.emplace_back(digest_loop, std::ref(ring), std::ref(*d));

    const uint64_t total = src->size();
    uint64_t seq = 0;
    for (;; ++seq) {
        std::vector<uint8_t>& buf = ring.acquire(seq);
        size_t done = 0;
        const int e = src->read_at(r.bytes, buf.data(), buf.size(), &done);
        if (e)
            r.error = e;
        if (e || done == 0)
            break;
        r.bytes += done;
        ring.publish(seq, done);
        if (progress)
            progress(r.bytes, total);
    }
    ring.publish(seq, 0);
    for (std::thread& t : threads)
        t.join();
    for (auto& d : digests) {
        r.hex.push_back(d->hex());
        if (r.hex.back().empty() && !r.error)
            r.error = EIO;
    }
    return r;
}

std::string sha256_of_file(const std::string& path, uint64_t* bytes)
{
    const HashResult r = hash_file(path, {Algorithm::kSha256});
    if (bytes)
        *bytes = r.bytes;
    return r.error ? "" : r.hex[0];
}

}  // namespace evidence
