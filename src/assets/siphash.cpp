/*
 * Computes SipHash over a byte buffer, with one template serving both round settings and both
 * output widths. Input is mixed in as 64-bit words, then a last word carries the leftover bytes
 * and the length, and the finishing rounds produce h1 and, for wide output, h2. The exported
 * functions only choose the template parameters.
 */
#include "assets/siphash.hpp"

#include <cstring>

namespace qa {
namespace {

inline std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

inline std::uint64_t load_le64(const unsigned char* p) {
  std::uint64_t v = 0;
  // Building the value byte by byte gives the same result on any host byte order and needs no
  // alignment of p.
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

struct State {
  std::uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
  std::uint64_t fold() const { return v0 ^ v1 ^ v2 ^ v3; }
};

template <int C, int D, bool Wide>
SipHash128 siphash(std::uint64_t k0, std::uint64_t k1, const void* data, std::size_t len) {
  const auto* in = static_cast<const unsigned char*>(data);
  State s{0x736f6d6570736575ULL ^ k0, 0x646f72616e646f6dULL ^ k1, 0x6c7967656e657261ULL ^ k0,
          0x7465646279746573ULL ^ k1};
  if (Wide) s.v1 ^= 0xee;

  const std::size_t full = len - (len % 8);
  for (std::size_t i = 0; i < full; i += 8) {
    const std::uint64_t m = load_le64(in + i);
    s.v3 ^= m;
    for (int r = 0; r < C; ++r) s.round();
    s.v0 ^= m;
  }
  // The top byte is the length modulo 256 and the lower ones hold up to 7 leftover bytes. For 10
  // input bytes, in[8] lands in bits 0..7, in[9] in bits 8..15, and 10 on top.
  std::uint64_t b = static_cast<std::uint64_t>(len & 0xff) << 56;
  for (std::size_t i = 0; i < len % 8; ++i) b |= static_cast<std::uint64_t>(in[full + i]) << (8 * i);
  s.v3 ^= b;
  for (int r = 0; r < C; ++r) s.round();
  s.v0 ^= b;

  s.v2 ^= Wide ? 0xee : 0xff;
  for (int r = 0; r < D; ++r) s.round();
  SipHash128 out;
  out.h1 = s.fold();
  if (Wide) {
    s.v1 ^= 0xdd;
    for (int r = 0; r < D; ++r) s.round();
    out.h2 = s.fold();
  }
  return out;
}

}  // namespace

std::uint64_t siphash13_64(std::uint64_t k0, std::uint64_t k1, const void* data, std::size_t len) {
  return siphash<1, 3, false>(k0, k1, data, len).h1;
}
SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, const void* data, std::size_t len) {
  return siphash<1, 3, true>(k0, k1, data, len);
}
std::uint64_t siphash24_64(std::uint64_t k0, std::uint64_t k1, const void* data, std::size_t len) {
  return siphash<2, 4, false>(k0, k1, data, len).h1;
}
SipHash128 siphash24_128(std::uint64_t k0, std::uint64_t k1, const void* data, std::size_t len) {
  return siphash<2, 4, true>(k0, k1, data, len);
}

}  // namespace qa
