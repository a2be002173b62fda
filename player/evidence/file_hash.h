// Hashing a whole drive, image or output file at the speed of the disk: the
// caller's thread reads the source in large blocks while one thread per
// algorithm digests them, so three digests cost little more than one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "player/evidence/digest.h"

namespace evidence {

struct HashResult {
    uint64_t bytes = 0;            // bytes hashed: the whole source unless it failed
    std::vector<std::string> hex;  // one per algorithm asked for, in that order
    int error = 0;                 // errno of the open or of a read; 0 when whole
};

// Called on the reading thread after each block: bytes done, of total.
using HashProgress = std::function<void(uint64_t done, uint64_t total)>;

// Hashes everything path holds (opened read-only).
HashResult hash_file(const std::string& path, const std::vector<Algorithm>& algorithms,
                     const HashProgress& progress = {});

// The SHA-256 of a whole file as hex, "" when it cannot be read.
std::string sha256_of_file(const std::string& path, uint64_t* bytes = nullptr);

}  // namespace evidence
