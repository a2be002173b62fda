/*
 * Wraps libcrypto's EVP digest interface. Context owns an EVP_MD_CTX; reset initialises it for the
 * chosen algorithm, update feeds bytes, and hex finalises, formats, then resets so the same Digest
 * can start again. Any failing libcrypto call clears ok_, after which update does nothing and hex
 * returns an empty string.
 */
#include "player/evidence/digest.h"

#include <openssl/evp.h>

namespace evidence {

struct Digest::Context {
    // EVP_MD_CTX_new can return null; reset checks for that.
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(md); }
};

namespace {

const EVP_MD* md_of(Algorithm a)
{
    switch (a) {
    case Algorithm::kSha256:
        return EVP_sha256();
    case Algorithm::kMd5:
        return EVP_md5();
    case Algorithm::kSha1:
        return EVP_sha1();
    }
    // Reached only for a value outside the enum; null makes reset fail.
    return nullptr;
}

}  // namespace

const char* algorithm_name(Algorithm a)
{
    switch (a) {
    case Algorithm::kSha256:
        return "sha256";
    case Algorithm::kMd5:
        return "md5";
    case Algorithm::kSha1:
        return "sha1";
    }
    return "";
}

bool parse_algorithm(const std::string& name, Algorithm* out)
{
    // Exact, case-sensitive match: "SHA256" is rejected, and *out is left untouched on failure.
    for (Algorithm a : {Algorithm::kSha256, Algorithm::kMd5, Algorithm::kSha1}) {
        if (name == algorithm_name(a)) {
            *out = a;
            return true;
        }
    }
    return false;
}

Digest::Digest(Algorithm a)
    : algorithm_(a),
      ctx_(std::make_unique<Context>())
{
    reset();
}

Digest::~Digest() = default;

void Digest::reset()
{
    const EVP_MD* md = md_of(algorithm_);
    ok_ = ctx_->md && md && EVP_DigestInit_ex(ctx_->md, md, nullptr) == 1;
}

void Digest::update(const void* data, size_t size)
{
    // Zero-size updates are skipped, and after a failure no further bytes are fed.
    if (ok_ && size)
        ok_ = EVP_DigestUpdate(ctx_->md, data, size) == 1;
}

std::string Digest::hex()
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    const bool ok = ok_ && EVP_DigestFinal_ex(ctx_->md, out, &n) == 1;
    // Reset even after a failure, so the next use starts afresh.
    reset();
    if (!ok)
        return "";
    static const char kHex[] = "0123456789abcdef";
    // Two hex characters per byte: a 32-byte SHA-256 gives 64 characters.
    std::string s(2 * n, '0');
    for (unsigned int i = 0; i < n; ++i) {
        // High nibble first: byte 0xA5 becomes "a5".
        s[2 * i] = kHex[out[i] >> 4];
        s[2 * i + 1] = kHex[out[i] & 15];
    }
    return s;
}

std::string sha256_hex(const void* data, size_t size)
{
    Digest d(Algorithm::kSha256);
    d.update(data, size);
    return d.hex();
}

}  // namespace evidence
