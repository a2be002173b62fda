// Message digests through OpenSSL's libcrypto: SHA-256 for everything the
// system records, MD5 and SHA-1 beside it because examiners still quote
// them. None is written by hand here.
//
// A Digest is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace evidence {

enum class Algorithm { kSha256, kMd5, kSha1 };

// "sha256", "md5", "sha1".
const char* algorithm_name(Algorithm a);
// The algorithm of a name above; false for any other.
bool parse_algorithm(const std::string& name, Algorithm* out);

class Digest {
public:
    explicit Digest(Algorithm a = Algorithm::kSha256);
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    // False only when libcrypto refused (never for the three algorithms
    // above in a sound installation); the digest then reads as failed.
    bool ok() const { return ok_; }
    void update(const void* data, size_t size);
    // The digest as lower-case hex; the Digest starts afresh after it.
    // Empty when libcrypto failed at any step.
    std::string hex();

    Algorithm algorithm() const { return algorithm_; }

private:
    void reset();

    Algorithm algorithm_;
    struct Context;
    std::unique_ptr<Context> ctx_;
    bool ok_ = false;
};

// The SHA-256 of a buffer, as hex.
std::string sha256_hex(const void* data, size_t size);

}  // namespace evidence
