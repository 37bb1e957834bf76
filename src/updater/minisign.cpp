/*
 * Checks a downloaded file against a minisign signature and one public key, then checks that the
 * signed comment names the expected file and version. Keys and signatures arrive as base64 of a
 * whole minisign text file, whose lines hold base64 again, so both pass through decoded_lines and
 * then from_base64. verify_file needs a key from parse_public_key and works in a fixed order:
 * format, key id, file signature, comment signature, comment fields. An empty result means that
 * every step passed; otherwise the text tells which one failed.
 */
#include "updater/minisign.hpp"

#include <sodium.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <utility>
#include <vector>

namespace qa::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// sodium_init returns 1 when the library is already initialised, so only a negative result is a
// failure. The static runs it once, even with several threads.
bool sodium_ready() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}

std::optional<std::vector<unsigned char>> from_base64(std::string_view text, const char* ignore) {
  // Room for the longest possible result: 56 characters give 45 bytes, enough for a 42-byte key.
  // The vector is cut to the decoded length afterwards.
  std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // Decoding may stop early without an error, so the end pointer must also reach the end of the
  // text. With a null ignore set, even a space or line break makes the text invalid.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), ignore, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

// The lines of a decoded file, without line ends (LF or CRLF).
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  // A final line end adds no empty line: "a\r\nb\n" gives "a" and "b". Empty lines in between are
  // kept, because callers pick lines by index.
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.emplace_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

std::optional<std::vector<std::string>> decoded_lines(std::string_view base64_file) {
  // Line breaks and blanks are allowed only in this outer layer; the inner key and signature lines
  // are decoded without any.
  auto bytes = from_base64(base64_file, " \t\r\n");
  if (!bytes) return std::nullopt;
  return lines_of(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

// The trusted comment's tab-separated "<name>:<value>" fields. A field named
// twice, or a control character inside a field, makes the comment unreadable:
// what it names must not depend on which copy a reader takes.
std::optional<std::vector<std::pair<std::string_view, std::string_view>>> comment_fields(std::string_view comment) {
  // The views point into the caller's comment text and must not outlive it.
  std::vector<std::pair<std::string_view, std::string_view>> fields;
  while (true) {
    const auto tab = comment.find('\t');
    const std::string_view field = comment.substr(0, tab);
    for (const char c : field)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    // The first colon splits the field, so "file:a:b" has the name "file" and the value "a:b". A
    // field without a colon is skipped, though its characters have been checked.
    const auto colon = field.find(':');
    if (colon != std::string_view::npos) {
      const auto name = field.substr(0, colon);
      for (const auto& [seen, _] : fields)
        if (seen == name) return std::nullopt;
      fields.emplace_back(name, field.substr(colon + 1));
    }
    if (tab == std::string_view::npos) return fields;
    comment.remove_prefix(tab + 1);
  }
}

// Call this only once the comment's own signature has been verified, since the fields prove
// nothing before that. Both names must match exactly, as no case or version format is normalised.
std::optional<std::string> check_comment(std::string_view comment, const SignedRelease& release) {
  const auto fields = comment_fields(comment);
  if (!fields)
    return "the update's signature has an ambiguous trusted comment (a field named twice, or a control character)";
  auto field = [&](std::string_view name) -> std::optional<std::string_view> {
    for (const auto& [n, value] : *fields)
      if (n == name) return value;
    return std::nullopt;
  };
  const auto file = field("file");
  if (!file || file->empty())
    return "the update's signature names no file, so it cannot be told from another file signed by the key";
  if (*file != release.file_name)
    return "the update's signature is for the file \"" + std::string(*file) + "\", not for \"" + release.file_name +
           "\" that the update manifest names";
  // A signature without a version would pass for any version a manifest announces.
  const auto version = field("version");
  if (!version || version->empty())
    return "the update's signature names no version, so it cannot be told from another release of \"" +
           release.file_name + "\"";
  if (*version != release.version)
    return "the update's signature is for version " + std::string(*version) + ", not for version " + release.version +
           " that the update manifest announces";
  return std::nullopt;
}

}  // namespace

std::string key_id_hex(const std::array<unsigned char, 8>& id) {
  std::uint64_t v = 0;
  // The id is stored lowest byte first, so the loop starts at the last byte. The bytes 01 02
  // followed by six zeros print as 0000000000000201.
  for (int i = 7; i >= 0; --i) v = (v << 8) | id[static_cast<std::size_t>(i)];
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016" PRIX64, v);
  return hex;
}

std::optional<PublicKey> parse_public_key(std::string_view base64_file, std::string& error) {
  if (!sodium_ready()) {
    error = "the signature library cannot start";
    return std::nullopt;
  }
  auto lines = decoded_lines(base64_file);
  std::optional<std::vector<unsigned char>> raw;
  if (lines && lines->size() >= 2 && (*lines)[0].starts_with(kUntrusted)) raw = from_base64((*lines)[1], nullptr);
  // The 42 bytes are a 2-byte algorithm mark, the 8-byte key id and the 32-byte key.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') {
    error = "the updater's public key is not a minisign public key";
    return std::nullopt;
  }
  PublicKey key;
  std::copy(raw->begin() + 2, raw->begin() + 10, key.key_id.begin());
  std::copy(raw->begin() + 10, raw->end(), key.key.begin());
  return key;
}

std::optional<std::string> verify_file(const std::filesystem::path& file, std::string_view base64_signature,
                                       const PublicKey& key, std::uint64_t max_bytes, const SignedRelease& release) {
  if (!sodium_ready()) return "the signature library cannot start";
  if (base64_signature.find_first_not_of(" \t\r\n") == std::string_view::npos) return "the update has no signature";
  auto lines = decoded_lines(base64_signature);
  std::optional<std::vector<unsigned char>> sig, global;
  if (lines && lines->size() >= 4 && (*lines)[0].starts_with(kUntrusted) && (*lines)[2].starts_with(kTrusted)) {
    sig = from_base64((*lines)[1], nullptr);
    global = from_base64((*lines)[3], nullptr);
  }
  // The 74 bytes are a 2-byte algorithm mark, the 8-byte key id and the 64-byte signature. The
  // second signature, over the comment, comes without mark or id.
  if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES)
    return "the update's signature is not a minisign signature";
  // "ED" signs a BLAKE2b hash of the file, "Ed" the file's bytes themselves. The choice decides
  // below what goes into message.
  const bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
  const bool legacy = (*sig)[0] == 'E' && (*sig)[1] == 'd';
  if (!prehashed && !legacy) return "the update's signature uses an unknown algorithm";
  std::array<unsigned char, 8> id;
  std::copy(sig->begin() + 2, sig->begin() + 10, id.begin());
  // The id is only a label that allows a clearer error; the proof is the signature check further
  // down.
  if (id != key.key_id)
    return "the update is signed with key " + key_id_hex(id) + ", not with the updater's key " + key_id_hex(key.key_id);
  // Points into sig's buffer, so sig must stay unchanged until the comment check is done.
  const unsigned char* signature = sig->data() + 10;

  std::ifstream in(file, std::ios::binary);
  if (!in) return "cannot read the downloaded update";
  std::vector<unsigned char> message;
  if (prehashed) {
    crypto_generichash_state st;
    crypto_generichash_init(&st, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<char> buf(1 << 16);
    // The last, short read fails but still delivers bytes, hence the gcount test. A file of 70000
    // bytes is hashed as 65536 and then 4464, and the next read yields 0 and ends the loop.
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0)
      crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(buf.data()),
                                static_cast<unsigned long long>(in.gcount()));
    message.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash_final(&st, message.data(), message.size());
  } else {
    std::error_code ec;
    // This form needs the whole file in memory, so max_bytes bounds the allocation. The hashed
    // form reads in pieces and does not consult max_bytes.
    auto size = std::filesystem::file_size(file, ec);
    if (ec || size > max_bytes) return "the downloaded update is too large to check";
    message.resize(size);
    if (!in.read(reinterpret_cast<char*>(message.data()), static_cast<std::streamsize>(size)))
      return "cannot read the downloaded update";
  }
  // bad() and not fail(), because the hashing loop normally ends with the fail bit set at the end
  // of the file.
  if (in.bad()) return "cannot read the downloaded update";
  if (crypto_sign_verify_detached(signature, message.data(), message.size(), key.key.data()) != 0)
    return "the update's signature does not match the downloaded file";

  // The trusted comment is signed together with the file's signature.
  const std::string& trusted = (*lines)[2];
  // The second signature covers the 64 signature bytes followed by the comment text without its
  // prefix. This ties the comment to this file's signature, so a comment taken from another
  // release does not verify.
  std::vector<unsigned char> signed_comment(signature, signature + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), trusted.begin() + static_cast<long>(kTrusted.size()), trusted.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(), key.key.data()) != 0)
    return "the update's trusted comment is not signed by the updater's key";
  return check_comment(std::string_view(trusted).substr(kTrusted.size()), release);
}

}  // namespace qa::updater
