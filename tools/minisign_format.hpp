#pragma once
// Small pieces of minisign's file formats shared by the key and signing tools.
#include <sodium.h>

#include <cstdint>
#include <string>

namespace minisign {

// Standard base64, as minisign writes its key and signature lines.
inline std::string b64(const unsigned char* p, std::size_t n) {
  std::string out(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), p, n, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.find('\0'));
  return out;
}

// Key ids and scrypt limits are stored little-endian.
inline std::uint64_t le64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace minisign
