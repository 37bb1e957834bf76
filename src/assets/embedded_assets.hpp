// Embedded web assets.
//
// Every file of the web interface's build output (web/dist, cache variable
// QUILLASTRO_WEB_DIST) is Brotli-compressed at build time by tools/qa_gen into
// one read-only table placed in the executable (the compressed bytes are one
// blob pulled in with the assembler's .incbin). Lookup is a hash-and-displace
// perfect hash over SipHash-1-3 (128-bit) of the key.
//
// Use (the shell's "app" URI-scheme handler):
//   qa::AssetResponse r = qa::serve_asset(qa::embedded_assets(),
//       "app://quillastro.localhost/assets/x.js?v=1", qa::kPageOrigin);
//   // r.status 200 or 500; r.headers in order: Content-Type, Access-Control-Allow-Origin
//
// Everything here is pure and thread-safe: the table is static, immutable
// data; every call decompresses into its own buffer (nothing is cached).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qa {

// One entry: key ("/index.html", "/assets/index-x.js": leading "/", "/"
// between folders, case-sensitive) and the file as one Brotli stream.
struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> brotli;
  std::uint64_t plain_size = 0;  // size of the file before compression (statistics only)
};

// The table. Plain aggregate of views into static data, so tests can copy it
// and replace an entry (e.g. a damaged stream) without touching the original.
struct EmbeddedAssets {
  std::uint64_t hash_key = 0;                                              // SipHash-1-3 keys are (0, hash_key)
  std::span<const std::pair<std::uint32_t, std::uint32_t>> displacements;  // ceil(n / 5) pairs (d1, d2)
  std::span<const AssetEntry> entries;                                     // n entries, in slot order
  // "'sha256-<base64>'" of every script's plain bytes, ordered by script file
  // name compared without regard to case. Nothing reads them (no CSP is configured).
  std::span<const std::string_view> csp_script_hashes;
  // The per-page hash map is empty: not represented.

  std::size_t size() const { return entries.size(); }
  std::uint64_t compressed_bytes() const;
  std::uint64_t plain_bytes() const;
};

// The web interface's table, embedded in the executable (generated).
const EmbeddedAssets& embedded_assets();

// ---- lookup ("Lookup") ----------------------------------------

// Slot of `key` in the perfect-hash table (steps 1-2), or nullptr when the
// slot's key differs (step 3) or the table is empty.
const AssetEntry* find_asset_entry(const EmbeddedAssets& table, std::string_view key);

// key -> decompressed bytes, or nullopt (absent key, or a stream that fails to
// decode). Decompresses anew on every call.
std::optional<std::string> lookup_asset(const EmbeddedAssets& table, std::string_view key);

// Brotli-decodes one stream through 4,096-byte input and output buffers;
// nullopt on any error (including a truncated stream or trailing bytes). The
// result's initial capacity is the larger of the compressed length and
// `size_hint` (the entry's plain size, so the buffer never regrows). The
// decoder's scratch memory (its ring buffer) is reused per thread; the
// content is decompressed anew on every call.
std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> stream, std::size_t size_hint = 0);

// ---- serving ("Serving one request") ---------------------------

struct AssetResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // in this order
  std::string body;
  // Convenience: the value of a header (exact name), or "" when absent.
  std::string_view header(std::string_view name) const;
};

// Answers one request of the page protocol. `request_uri` is the full request
// address ("app://quillastro.localhost/assets/x.js?v=1#f"); `origin` is the
// window's origin (kPageOrigin): stripped from the address and echoed in
// "Access-Control-Allow-Origin".
//   200: body = decompressed asset, headers "Content-Type" (content_type_for)
//        and "Access-Control-Allow-Origin".
//   500: no "index.html" either: "Content-Type: text/plain", the same
//        "Access-Control-Allow-Origin", body "asset not found: <path>".
// The request method and range headers are irrelevant: the whole asset is sent.
AssetResponse serve_asset(const EmbeddedAssets& table, std::string_view request_uri, std::string_view origin);

// ---- building blocks, exposed for tests ------------------------------------

// Steps 1-5 of serving: the request path after cutting "?"/"#", stripping the
// origin, one trailing "/", percent-decoding (invalid UTF-8 -> U+FFFD), and
// "" -> "index.html" / one leading "/" removed.
std::string asset_request_path(std::string_view request_uri, std::string_view origin);

// Step 6: "/" + the parts of `path` joined with "/"; "/" and "\" separate
// parts; empty and "." parts vanish; ".." parts are kept.
std::string asset_key(std::string_view path);

// Percent-decoding then lossy UTF-8 (each maximal invalid subsequence -> U+FFFD).
std::string percent_decode_lossy(std::string_view text);

// Content type from the body and the request path of step 5: file-signature
// sniffing (skipped for ".svg"), else the extension rules; default "text/html".
std::string content_type_for(std::string_view body, std::string_view request_path);

// File-signature sniffer: the MIME type of the leading bytes, or "" when no
// signature matches. Fonts give "application/font-sfnt" / "application/font-woff",
// HTML "text/html", XML "text/xml", "#!/" "text/x-shellscript".
std::string_view sniff_mime_type(std::span<const std::uint8_t> bytes);

// Extension rules of step 3 (the part after the last ".", the whole path
// when it holds none). Unknown: "text/html".
std::string_view mime_from_extension(std::string_view path);

}  // namespace qa
