// Lookup in the embedded asset table and the page protocol.
#include "assets/embedded_assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdlib>

#include "assets/phf.hpp"

namespace qa {

// Adds up the Brotli streams on each call; keys and displacements are not included.
std::uint64_t EmbeddedAssets::compressed_bytes() const {
  std::uint64_t n = 0;
  for (const auto& e : entries) n += e.brotli.size();
  return n;
}

std::uint64_t EmbeddedAssets::plain_bytes() const {
  std::uint64_t n = 0;
  for (const auto& e : entries) n += e.plain_size;
  return n;
}

// Names are compared exactly, case included, and the first match wins. A missing header and an
// empty one look the same. The view points into this response and must not outlive it.
std::string_view AssetResponse::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (k == name) return v;
  return {};
}

// ---- lookup -------------------------------------------------------------------

const AssetEntry* find_asset_entry(const EmbeddedAssets& table, std::string_view key) {
  // Without entries there is no slot that could be returned.
  if (table.entries.empty() || table.displacements.empty()) return nullptr;
  const PhfHashes h = phf_hash(key, table.hash_key);
  const std::uint32_t slot = phf_index(h, table.displacements, static_cast<std::uint32_t>(table.entries.size()));
  const AssetEntry& e = table.entries[slot];
  // The hash sends unknown keys to some slot as well, so this comparison is what tells a hit from
  // a miss.
  if (e.key.size() != key.size() || e.key != key) return nullptr;
  return &e;
}

namespace {

// Scratch memory of the Brotli decoder, kept per thread between requests.
// Without it every request maps a fresh ring buffer (up to the stream's
// window, 4 MiB) and page-faults through it, which costs several times the
// decoding itself. Only the decoder's working memory is reused: every request
// still decompresses its asset anew into its own buffer.
class DecoderScratch {
 public:
  // Frees the blocks on the free list only. brotli_decompress destroys its decoder before it
  // returns, which hands the blocks back before the thread ends.
  ~DecoderScratch() {
    for (auto& b : free_) std::free(b.base);
  }
  // Brotli takes plain function pointers, so the object travels through the opaque argument.
  static void* alloc(void* opaque, std::size_t size) { return static_cast<DecoderScratch*>(opaque)->take(size); }
  static void release(void* opaque, void* p) {
    if (p) static_cast<DecoderScratch*>(opaque)->give(p);
  }

 private:
  static constexpr std::size_t kHeader = 16;            // keeps the decoder's 16-byte alignment
  static constexpr std::size_t kKeepLimit = 24u << 20;  // bytes kept per thread at most
  struct Block {
    void* base;
    std::size_t capacity;
  };
  // Best fit: the smallest kept block that is large enough. With 100, 400 and 200 bytes kept, a
  // request for 150 takes the 200 block. The capacity is written in front of the returned pointer,
  // where give finds it.
  void* take(std::size_t size) {
    // The list size serves as the mark for "none found".
    std::size_t best = free_.size();
    for (std::size_t i = 0; i < free_.size(); ++i)
      if (free_[i].capacity >= size && (best == free_.size() || free_[i].capacity < free_[best].capacity)) best = i;
    Block b;
    if (best != free_.size()) {
      b = free_[best];
      free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(best));
      // kept_ counts only blocks on the free list, so a block leaves the sum while the decoder
      // holds it.
      kept_ -= b.capacity;
    } else {
      b.base = std::malloc(size + kHeader);
      if (!b.base) return nullptr;
      b.capacity = size;
    }
    *static_cast<std::size_t*>(b.base) = b.capacity;
    return static_cast<char*>(b.base) + kHeader;
  }
  // p must come from take, since the capacity is read 16 bytes before it.
  void give(void* p) {
    Block b{static_cast<char*>(p) - kHeader, 0};
    b.capacity = *static_cast<std::size_t*>(b.base);
    // With 22 MiB kept, a 4 MiB block would make 26 MiB and is freed at once. The cap of 16 blocks
    // keeps the linear search in take short.
    if (kept_ + b.capacity > kKeepLimit || free_.size() >= 16) {
      std::free(b.base);
      return;
    }
    kept_ += b.capacity;
    free_.push_back(b);
  }
  std::vector<Block> free_;
  std::size_t kept_ = 0;
};

}  // namespace

// Decodes the stream through two 4 KiB buffers and returns nullopt for damaged, truncated or
// overlong input. size_hint only sets the initial reservation; a wrong value costs memory or time
// but does not change the result.
std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> stream, std::size_t size_hint) {
  thread_local DecoderScratch scratch;
  BrotliDecoderState* st = BrotliDecoderCreateInstance(&DecoderScratch::alloc, &DecoderScratch::release, &scratch);
  if (!st) return std::nullopt;
  std::string out;
  out.reserve(std::max(stream.size(), size_hint));
  constexpr std::size_t kChunk = 4096;
  std::uint8_t in_buf[kChunk];
  std::uint8_t out_buf[kChunk];
  std::size_t pos = 0;
  std::size_t avail_in = 0;
  const std::uint8_t* next_in = in_buf;
  bool ok = false;
  for (;;) {
    // Refills only once the decoder has used up its input. When it stops because out_buf is full,
    // the rest of in_buf is still needed.
    if (avail_in == 0 && pos < stream.size()) {
      const std::size_t n = std::min(kChunk, stream.size() - pos);
      std::copy_n(stream.data() + pos, n, in_buf);
      pos += n;
      avail_in = n;
      next_in = in_buf;
    }
    std::size_t avail_out = kChunk;
    std::uint8_t* next_out = out_buf;
    const BrotliDecoderResult r = BrotliDecoderDecompressStream(st, &avail_in, &next_in, &avail_out, &next_out,
                                                                nullptr);
    // Comes before the result is examined, since the call that reports success may also have
    // written the last bytes.
    out.append(reinterpret_cast<const char*>(out_buf), kChunk - avail_out);
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
      ok = (avail_in == 0 && pos == stream.size());  // trailing bytes: damaged
      break;
    }
    if (r == BROTLI_DECODER_RESULT_ERROR) break;
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && avail_in == 0 && pos == stream.size()) break;  // truncated
  }
  BrotliDecoderDestroyInstance(st);
  if (!ok) return std::nullopt;
  return out;
}

// A missing key and a stream that does not decode both give nullopt, so serve_asset moves on to
// its next candidate in either case.
std::optional<std::string> lookup_asset(const EmbeddedAssets& table, std::string_view key) {
  const AssetEntry* e = find_asset_entry(table, key);
  if (!e) return std::nullopt;
  return brotli_decompress(e->brotli, e->plain_size);
}

// ---- request path and key ---------------------------------------------------------

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_replacement(std::string& out) { out += "\xEF\xBF\xBD"; }

// UTF-8 with each maximal invalid subpart replaced by U+FFFD (Unicode's
// "substitution of maximal subparts", as lossy decoders do).
std::string utf8_lossy(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  const std::size_t n = in.size();
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
  while (i < n) {
    const unsigned char b = byte(i);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    std::size_t need = 0;
    // Bounds for the first continuation byte only; later ones use 80 to BF. The narrower cases
    // shut out overlong forms (E0 from A0, F0 from 90), surrogates (ED up to 9F) and values above
    // U+10FFFF (F4 up to 8F).
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b == 0xE0) {
      need = 2;
      lo = 0xA0;
    } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
      need = 2;
    } else if (b == 0xED) {
      need = 2;
      hi = 0x9F;
    } else if (b == 0xF0) {
      need = 3;
      lo = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3) {
      need = 3;
    } else if (b == 0xF4) {
      need = 3;
      hi = 0x8F;
    } else {
      // Stray continuation bytes, C0, C1 and F5 to FF cannot start a character.
      append_replacement(out);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool valid = true;
    for (std::size_t k = 0; k < need; ++k, ++j) {
      const unsigned char lo_k = (k == 0) ? lo : 0x80;
      const unsigned char hi_k = (k == 0) ? hi : 0xBF;
      if (j >= n || byte(j) < lo_k || byte(j) > hi_k) {
        valid = false;
        break;
      }
    }
    if (valid) {
      out.append(in.substr(i, need + 1));
      i = j;
    } else {
      append_replacement(out);
      // Resumes at the byte that did not fit, which may start a character itself: E2 82 41 becomes
      // one U+FFFD followed by "A".
      i = (j == i) ? i + 1 : j;
    }
  }
  return out;
}

}  // namespace

std::string percent_decode_lossy(std::string_view text) {
  std::string raw;
  raw.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must be present. "%41" becomes "A", while "%4" at the end and "%zz" stay as they
    // are. Decoded bytes are not scanned again, so "%2541" yields "%41".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int h = hex_value(text[i + 1]);
      const int l = hex_value(text[i + 2]);
      if (h >= 0 && l >= 0) {
        raw += static_cast<char>(h * 16 + l);
        i += 2;
        continue;
      }
    }
    raw += text[i];
  }
  return utf8_lossy(raw);
}

// For example, the origin followed by "/docs/?x=1" is cut to "/docs/", then "/docs", and returns
// "docs". The trailing slash goes before decoding, so one written as "%2F" is kept.
std::string asset_request_path(std::string_view request_uri, std::string_view origin) {
  // 1. Queries and fragments are ignored.
  const std::size_t cut = request_uri.find_first_of("?#");
  if (cut != std::string_view::npos) request_uri = request_uri.substr(0, cut);
  // 2. Remove the page-origin prefix; anything else is the empty path.
  std::string_view path;
  // substr clips at the end, so a URI shorter than the origin just compares unequal.
  if (request_uri.substr(0, origin.size()) == origin) path = request_uri.substr(origin.size());
  // 3. One trailing "/".
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // 4. Percent-decoding, invalid UTF-8 -> U+FFFD.
  std::string decoded = percent_decode_lossy(path);
  // 5. "" -> "index.html"; otherwise one leading "/" removed.
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

// Turns a path into the table's key form: one "/" before each part, with empty and "." parts
// dropped and backslashes treated as separators. "a//./b\c" becomes "/a/b/c". A ".." is kept as an
// ordinary part, not resolved.
std::string asset_key(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") {
      key += '/';
      key += part;
    }
    start = end + 1;
  }
  if (key.empty()) key.push_back('/');
  return key;
}

// ---- serving --------------------------------------------------------------------

AssetResponse serve_asset(const EmbeddedAssets& table, std::string_view request_uri, std::string_view origin) {
  const std::string path = asset_request_path(request_uri, origin);

  // Up to four keys are tried: "guide" leads to "/guide", "/guide.html", "/guide/index.html" and
  // finally "/index.html". An unknown path thus receives the index page with status 200.
  std::optional<std::string> body = lookup_asset(table, asset_key(path));
  if (!body) body = lookup_asset(table, asset_key(path + ".html"));
  if (!body) body = lookup_asset(table, asset_key(path + "/index.html"));
  if (!body) body = lookup_asset(table, asset_key("index.html"));

  AssetResponse r;
  // Reached only when the index page cannot be delivered either.
  if (!body) {
    r.status = 500;
    r.headers.emplace_back("Content-Type", "text/plain");
    r.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
    r.body = "asset not found: " + path;
    return r;
  }
  r.status = 200;
  // Uses the requested path, not the key that matched, and has to run before the body is moved out
  // below.
  r.headers.emplace_back("Content-Type", content_type_for(*body, path));
  r.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
  r.body = std::move(*body);
  return r;
}

}  // namespace qa
