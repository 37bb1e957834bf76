// Hash-and-displace perfect hashing ("Lookup"), shared by the
// run-time lookup and the build-time generator (tools/qa_gen).
//
// hash(key)  = SipHash-1-3/128 of the key's bytes with keys (0, hash_key):
//              g = bits 32..63 of h1, f1 = bits 0..31 of h1, f2 = bits 0..31 of h2.
// slot(key)  = (d2 + f1 * d1 + f2) mod n, unsigned 32-bit wrapping arithmetic,
//              where (d1, d2) = displacements[g mod displacements.size()].
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qa {

inline constexpr std::size_t kPhfLambda = 5;  // average bucket size: ceil(n / 5) displacement pairs

struct PhfHashes {
  std::uint32_t g = 0;
  std::uint32_t f1 = 0;
  std::uint32_t f2 = 0;
};

PhfHashes phf_hash(std::string_view key, std::uint64_t hash_key);

inline std::uint32_t phf_displace(std::uint32_t f1, std::uint32_t f2, std::uint32_t d1, std::uint32_t d2) {
  return d2 + f1 * d1 + f2;  // wraps modulo 2^32
}

// Slot index; `displacements` and `len` must be non-empty / non-zero.
std::uint32_t phf_index(const PhfHashes& h, std::span<const std::pair<std::uint32_t, std::uint32_t>> displacements,
                        std::uint32_t len);

struct PhfTable {
  std::uint64_t hash_key = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> displacements;
  std::vector<std::uint32_t> slots;  // slots[i] = index into the input keys of the key in slot i
};

// Builds a table for distinct keys: tries hash keys from a fixed sequence
// (first `first_hash_key`, then a SplitMix64 stream seeded by it) until every
// bucket, largest first, finds a displacement (d1, d2) in [0, n)^2 that puts
// its keys in free, distinct slots. Deterministic for the same keys.
// nullopt for duplicate keys. Empty input gives an empty table.
std::optional<PhfTable> phf_generate(const std::vector<std::string>& keys,
                                     std::uint64_t first_hash_key = 0xb33780d1db3dcb27ULL);

}  // namespace qa
