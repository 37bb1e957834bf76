/*
 * Hashes keys into three 32-bit values, turns these into a slot through a displacement pair, and
 * searches for the pairs that make the mapping collision-free. The search and phf_index both rest
 * on phf_hash and phf_displace, so a change to that arithmetic invalidates every table already
 * generated. A key outside the table still gets some slot, so a lookup has to compare the stored
 * key itself.
 */
#include "assets/phf.hpp"

#include <algorithm>
#include <unordered_set>

#include "assets/siphash.hpp"

namespace qa {

PhfHashes phf_hash(std::string_view key, std::uint64_t hash_key) {
  const SipHash128 h = siphash13_128(0, hash_key, key.data(), key.size());
  PhfHashes out;
  out.g = static_cast<std::uint32_t>(h.h1 >> 32);
  out.f1 = static_cast<std::uint32_t>(h.h1);
  out.f2 = static_cast<std::uint32_t>(h.h2);
  return out;
}

std::uint32_t phf_index(const PhfHashes& h, std::span<const std::pair<std::uint32_t, std::uint32_t>> displacements,
                        std::uint32_t len) {
  // The divisor must equal buckets_len in try_generate: 12 keys give 3 pairs, so g = 10 reads pair
  // 1.
  const auto& [d1, d2] = displacements[h.g % static_cast<std::uint32_t>(displacements.size())];
  return phf_displace(h.f1, h.f2, d1, d2) % len;
}

namespace {

std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::optional<PhfTable> try_generate(const std::vector<PhfHashes>& hashes, std::uint64_t hash_key) {
  const std::size_t n = hashes.size();
  const std::size_t buckets_len = (n + kPhfLambda - 1) / kPhfLambda;
  struct Bucket {
    std::size_t idx;
    std::vector<std::size_t> keys;
  };
  std::vector<Bucket> buckets(buckets_len);
  for (std::size_t i = 0; i < buckets_len; ++i) buckets[i].idx = i;
  for (std::size_t i = 0; i < n; ++i) buckets[hashes[i].g % buckets_len].keys.push_back(i);
  // Large buckets are hardest to place, so they go first while most slots are free. The stable
  // sort keeps equal sizes in index order, which makes the result repeatable.
  std::stable_sort(buckets.begin(), buckets.end(),
                   [](const Bucket& a, const Bucket& b) { return a.keys.size() > b.keys.size(); });

  const auto len = static_cast<std::uint32_t>(n);
  std::vector<std::optional<std::uint32_t>> map(n);
  // Holds the number of the last trial that claimed each slot, so nothing is cleared between
  // trials. Trials count from 1, so the initial 0 never looks claimed.
  std::vector<std::uint64_t> try_map(n, 0);
  std::uint64_t generation = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> disps(buckets_len, {0, 0});
  std::vector<std::pair<std::uint32_t, std::size_t>> to_add;

  for (const Bucket& bucket : buckets) {
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < len && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < len && !placed; ++d2) {
        to_add.clear();
        ++generation;
        bool ok = true;
        for (std::size_t k : bucket.keys) {
          const std::uint32_t slot = phf_displace(hashes[k].f1, hashes[k].f2, d1, d2) % len;
          if (map[slot] || try_map[slot] == generation) {
            ok = false;
            break;
          }
          try_map[slot] = generation;
          to_add.emplace_back(slot, k);
        }
        // A failed trial has touched only try_map and to_add, so there is nothing to undo in map.
        if (!ok) continue;
        disps[bucket.idx] = {d1, d2};
        for (auto [slot, k] : to_add) map[slot] = static_cast<std::uint32_t>(k);
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  PhfTable t;
  t.hash_key = hash_key;
  t.displacements = std::move(disps);
  t.slots.reserve(n);
  // Each optional is set by now: n keys went into n distinct slots.
  for (auto& s : map) t.slots.push_back(*s);
  return t;
}

}  // namespace

std::optional<PhfTable> phf_generate(const std::vector<std::string>& keys, std::uint64_t first_hash_key) {
  {
    std::unordered_set<std::string_view> seen;
    for (const auto& k : keys)
      if (!seen.insert(k).second) return std::nullopt;
  }
  if (keys.empty()) {
    PhfTable t;
    t.hash_key = first_hash_key;
    return t;
  }
  std::uint64_t state = first_hash_key;
  std::uint64_t hash_key = first_hash_key;
  for (int attempt = 0; attempt < 100000; ++attempt) {
    std::vector<PhfHashes> hashes;
    hashes.reserve(keys.size());
    for (const auto& k : keys) hashes.push_back(phf_hash(k, hash_key));
    // Two keys of one bucket whose f1 and f2 agree modulo n can collide under all pairs; rehashing
    // with another hash key is the way out.
    if (auto t = try_generate(hashes, hash_key)) return t;
    hash_key = splitmix64(state);
  }
  return std::nullopt;
}

}  // namespace qa
