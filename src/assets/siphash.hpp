// SipHash (Aumasson & Bernstein), our own implementation: SipHash-c-d with
// 64-bit and 128-bit output, keyed by two 64-bit words (k0, k1) read as the
// little-endian halves of the 16-byte key. SipHash-1-3/128 hashes the keys of
// the embedded asset table; 2-4 is here for the reference vectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qa {

struct SipHash128 {
  std::uint64_t h1 = 0;  // first 64-bit half (output bytes 0..7, little-endian)
  std::uint64_t h2 = 0;  // second half (output bytes 8..15)
};

std::uint64_t siphash13_64(std::uint64_t k0, std::uint64_t k1, const void* data, std::size_t len);
SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, const void* data, std::size_t len);
std::uint64_t siphash24_64(std::uint64_t k0, std::uint64_t k1, const void* data, std::size_t len);
SipHash128 siphash24_128(std::uint64_t k0, std::uint64_t k1, const void* data, std::size_t len);

inline SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view s) {
  return siphash13_128(k0, k1, s.data(), s.size());
}

}  // namespace qa
