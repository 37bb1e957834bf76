// SipHash against the reference test vectors (key 00 01 .. 0f, message 00 01 .. len-1),
// and the hash-and-displace table built on it.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "assets/phf.hpp"
#include "assets/siphash.hpp"

namespace {

// Checks keyed hash functions against fixed expected outputs, then checks the lookup table built
// from them. The vector tests generate an input of a given length, hash it and compare the digest
// with a table row, either as byte-order hex or as a plain integer. The table tests first pin how
// one 128-bit hash is cut into three 32-bit parts. They then generate tables and look every key up
// again through its hash, the stored displacements and the slot count.
constexpr std::uint64_t kK0 = 0x0706050403020100ULL;
// Both key words are the bytes 00..0f read little-endian, so byte 08 is the lowest byte of this
// word and 0f the highest. Swapping the words or their byte order would make each vector that uses
// this key fail.
constexpr std::uint64_t kK1 = 0x0f0e0d0c0b0a0908ULL;

std::vector<unsigned char> message(std::size_t len) {
  std::vector<unsigned char> m(len);
  // Each byte is its own index, so length 3 gives 00 01 02. The cast would wrap at 256, but the
  // longest vector here is 63 bytes.
  for (std::size_t i = 0; i < len; ++i) m[i] = static_cast<unsigned char>(i);
  return m;
}

std::string bytes_of(std::uint64_t v) {  // little-endian, as the reference lists them
  std::string s;
  // Takes the lowest byte first: 0x726fdb47dd0e0e31 comes out as "310e0edd47db6f72", the row for
  // length 0. The buffer needs three chars, two hex digits and the terminator, and %02x keeps
  // leading zeros so the result is 16 characters for any value.
  for (int i = 0; i < 8; ++i) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", static_cast<unsigned>((v >> (8 * i)) & 0xff));
    s += b;
  }
  return s;
}

// The first half of the digest is h1 and the second is h2, each written low byte first, which
// gives the 32 characters of a 128-bit row.
std::string bytes_of(const qa::SipHash128& h) { return bytes_of(h.h1) + bytes_of(h.h2); }

// Reference SipHash-2-4, 64-bit output (the reference implementation's vectors_sip64).
const std::vector<std::pair<std::size_t, std::string>> kSip24_64 = {
    {0, "310e0edd47db6f72"},  {1, "fd67dc93c539f874"},  {2, "5a4fa9d909806c0d"},  {3, "2d7efbd796666785"},
    {4, "b7877127e09427cf"},  {5, "8da699cd64557618"},  {6, "cee3fe586e46c9cb"},  {7, "37d1018bf50002ab"},
    {8, "6224939a79f5f593"},  {9, "b0e4a90bdf82009e"},  {10, "f3b9dd94c5bb5d7a"}, {11, "a7ad6b22462fb3f4"},
    {12, "fbe50e86bc8f1e75"}, {13, "903d84c02756ea14"}, {14, "eef27a8e90ca23f7"}, {15, "e545be4961ca29a1"},
    {63, "724506eb4c328a95"},
};

// Reference SipHash-2-4, 128-bit output (vectors_sip128).
const std::vector<std::pair<std::size_t, std::string>> kSip24_128 = {
    {0, "a3817f04ba25a8e66df67214c7550293"},  {1, "da87c1d86b99af44347659119b22fc45"},
    {2, "8177228da4a45dc7fca38bdef60affe4"},  {3, "9c70b60c5267a94e5f33b6b02985ed51"},
    {4, "f88164c12d9c8faf7d0f6e7c7bcd5579"},  {5, "1368875980776f8854527a07690e9627"},
    {6, "14eeca338b208613485ea0308fd7a15e"},  {7, "a1f1ebbed8dbc153c0b84aa61ff08239"},
    {8, "3b62a9ba6258f5610f83e264f31497b4"},  {9, "264499060ad9baabc47f8b02bb6d71ed"},
    {10, "00110dc378146956c95447d3f3d0fbba"}, {11, "0151c568386b6677a2b4dc6f81e5dc18"},
    {12, "d626b266905ef35882634df68532c125"}, {13, "9869e247e9c08b10d029934fc4b952f7"},
    {14, "31fcefac66d7de9c7ec7485fe4494902"}, {15, "5493e99933b0a8117e08ec0f97cfc3d9"},
    {16, "6ee2a4ca67b054bbfd3315bf85230577"}, {63, "5150d1772f50834a503e069a973fbd7c"},
};

// SipHash-1-3, 64-bit output, key 0 (values from the reference implementation
// built with one compression and three finalisation rounds).
const std::vector<std::pair<std::size_t, std::uint64_t>> kSip13_64_key0 = {
    {0, 0xd1fba762150c532cULL},  {1, 0x68a914128e01e473ULL},  {2, 0x010bac45c41e3669ULL},  {3, 0x4d4c9a4a8ef6e0adULL},
    {4, 0x7cc43f98813e4dbdULL},  {5, 0x5abe2169dff36275ULL},  {6, 0xe3c25f87624f1cdbULL},  {7, 0x2f098ab0c751325aULL},
    {8, 0xead411e67ebe2eeaULL},  {9, 0x75927f9d95124362ULL},  {10, 0xaf9f77a65ab51a1dULL}, {11, 0xfe64ce8b6617fcffULL},
    {12, 0xa6baf4fb0f9fe1c2ULL}, {13, 0xa0cf3211850f8e0dULL}, {14, 0x7f86049379fbfe67ULL}, {15, 0xf30eb725bb91c9eaULL},
    {16, 0x8972188433a5c5b7ULL},
};

}  // namespace

TEST(SipHash, Reference24Vectors64) {
  for (const auto& [len, expected] : kSip24_64) {
    // Length 0 gives an empty vector, whose data() may be null, so the hash must cope with a null
    // pointer when the size is zero.
    const auto m = message(len);
    EXPECT_EQ(bytes_of(qa::siphash24_64(kK0, kK1, m.data(), m.size())), expected) << "length " << len;
  }
}

TEST(SipHash, Reference24Vectors128) {
  for (const auto& [len, expected] : kSip24_128) {
    const auto m = message(len);
    EXPECT_EQ(bytes_of(qa::siphash24_128(kK0, kK1, m.data(), m.size())), expected) << "length " << len;
  }
}

TEST(SipHash, Reference13Vectors64) {
  for (const auto& [len, expected] : kSip13_64_key0) {
    const auto m = message(len);
    // Compared as integers, so no byte order is involved here, unlike the hex rows above.
    EXPECT_EQ(qa::siphash13_64(0, 0, m.data(), m.size()), expected) << "length " << len;
  }
}

// Passes a null pointer with length 0 on purpose: an empty message needs no buffer.
TEST(SipHash, Reference13Vector128) {
  // The 128-bit SipHash-1-3 vector for the empty message under key 00..0f.
  EXPECT_EQ(bytes_of(qa::siphash13_128(kK0, kK1, nullptr, 0)), "e77ebcb22788a5befd62db6add303001");
}

TEST(SipHash, StringOverloadHashesTheBytes) {
  const std::string s = "/index.html";
  const auto a = qa::siphash13_128(0, 0xb33780d1db3dcb27ULL, s);
  const auto b = qa::siphash13_128(0, 0xb33780d1db3dcb27ULL, s.data(), s.size());
  // The overload must hash exactly size() bytes, without a terminator. Both halves are compared
  // because each carries its own 64 bits.
  EXPECT_EQ(a.h1, b.h1);
  EXPECT_EQ(a.h2, b.h2);
}

TEST(PerfectHash, SplitsTheHashAsThePartSays) {
  const std::string key = "/assets/index.js";
  // The table's seed goes in as the second key word with the first fixed at 0, so this call must
  // mirror what phf_hash does with 42.
  const auto h = qa::siphash13_128(0, 42, key);
  const auto p = qa::phf_hash(key, 42);
  EXPECT_EQ(p.g, static_cast<std::uint32_t>(h.h1 >> 32));
  EXPECT_EQ(p.f1, static_cast<std::uint32_t>(h.h1));
  EXPECT_EQ(p.f2, static_cast<std::uint32_t>(h.h2));
  // The arithmetic wraps modulo 2^32: 0xffffffff * 3 is -3, so 4 - 3 + 2 gives 3. A wider
  // intermediate type must still be cut to 32 bits to agree.
  EXPECT_EQ(qa::phf_displace(0xffffffffu, 2u, 3u, 4u), static_cast<std::uint32_t>(4u + 0xffffffffu * 3u + 2u));
}

TEST(PerfectHash, EveryKeyFindsItsOwnSlot) {
  // The sizes straddle the bucket size of five: 5 keys need one displacement, 6 need two and 37
  // need eight, which is n / 5 rounded up.
  for (std::size_t n : {1u, 2u, 5u, 6u, 37u, 129u, 500u}) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < n; ++i) keys.push_back("/assets/file-" + std::to_string(i * 7919) + ".js");
    const auto t = qa::phf_generate(keys);
    ASSERT_TRUE(t) << n;
    EXPECT_EQ(t->displacements.size(), (n + 4) / 5) << n;
    ASSERT_EQ(t->slots.size(), n);
    std::set<std::uint32_t> seen(t->slots.begin(), t->slots.end());
    EXPECT_EQ(seen.size(), n);  // a permutation
    for (std::size_t slot = 0; slot < n; ++slot) {
      // slots[slot] is the index of the key that belongs in that slot. Hashing must use the
      // hash_key stored in the table, since the displacements only fit hashes made with it.
      const auto h = qa::phf_hash(keys[t->slots[slot]], t->hash_key);
      EXPECT_EQ(qa::phf_index(h, t->displacements, static_cast<std::uint32_t>(n)), slot);
    }
  }
}

TEST(PerfectHash, DeterministicEmptyAndDuplicates) {
  const std::vector<std::string> keys = {"/a", "/b", "/c", "/index.html"};
  const auto a = qa::phf_generate(keys);
  const auto b = qa::phf_generate(keys);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->hash_key, b->hash_key);
  EXPECT_EQ(a->displacements, b->displacements);
  EXPECT_EQ(a->slots, b->slots);
  // An empty key list is a success with empty tables, not a failure. A repeated key does fail,
  // because two equal keys hash alike and can never get separate slots.
  const auto empty = qa::phf_generate({});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->slots.empty());
  EXPECT_TRUE(empty->displacements.empty());
  EXPECT_FALSE(qa::phf_generate({"/a", "/a"}));
}
