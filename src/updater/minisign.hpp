#pragma once
// Minisign signatures checked with libsodium: Ed25519 over the BLAKE2b-512
// hash of the file ("ED") or over the file itself (the legacy "Ed"), plus
// the signature over the trusted comment.
//
// Public key file:  "untrusted comment: ...\n" base64("Ed" | key id (8) | key (32)) "\n"
// Signature file:   "untrusted comment: ...\n" base64(alg (2) | key id (8) | signature (64)) "\n"
//                   "trusted comment: <text>\n" base64(Ed25519(signature | <text>)) "\n"
// The updater's settings and the update manifest carry both files in base64.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qa::updater {

struct PublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

// Reads the base64 of a public-key file; `error` says why when nothing is returned.
std::optional<PublicKey> parse_public_key(std::string_view base64_file, std::string& error);

// The key id as minisign prints it: 16 upper-case hex digits.
std::string key_id_hex(const std::array<unsigned char, 8>& id);

// What a release's trusted comment must name. The release tool writes
// "timestamp:<seconds>\tfile:<name>\tversion:<version>"; both the file and
// the version must be there, each once, exactly as the update names them.
struct SignedRelease {
  std::string file_name;  // the last part of the package's address
  std::string version;    // the version the update manifest announces
};

// Checks `file` against the base64 of a signature file, and its trusted
// comment against `release`, so that no other file the key ever signed
// (an older release, another file) passes for this one. Nothing on success,
// otherwise why the file is refused. The legacy form reads the whole file,
// so at most `max_bytes` of it.
std::optional<std::string> verify_file(const std::filesystem::path& file, std::string_view base64_signature,
                                       const PublicKey& key, std::uint64_t max_bytes, const SignedRelease& release);

}  // namespace qa::updater
