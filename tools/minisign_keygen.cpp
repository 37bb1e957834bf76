// Generates an Ed25519 key pair in minisign's formats (libsodium), for the
// updater's signature key. Not part of the normal build:
//   cmake --build build --target minisign_keygen
//   build/tools/minisign_keygen <secret-key-file> <public-key-file>
// Prints the updater "pubkey" setting: base64 of the whole public-key file
// (comment line + key line, 152 characters). The secret key is written
// unencrypted (minisign's "no password" form, KDF algorithm 0) with mode
// 0600 and must never be committed.
#include <sodium.h>
#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "minisign_format.hpp"

using minisign::b64;
using minisign::le64;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <secret-key-file> <public-key-file>\n", argv[0]);
    return 2;
  }
  if (sodium_init() < 0) return 1;
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  unsigned char keynum[8];
  std::string pub_file;
  for (;;) {
    crypto_sign_keypair(pk, sk);
    randombytes_buf(keynum, sizeof keynum);
    char hex[32];
    std::snprintf(hex, sizeof hex, "%" PRIX64, le64(keynum));
    // Keep the key id's hex at 16 digits so the setting is exactly 152 characters.
    if (std::string(hex).size() != 16) continue;
    std::vector<unsigned char> pub{'E', 'd'};
    pub.insert(pub.end(), keynum, keynum + 8);
    pub.insert(pub.end(), pk, pk + sizeof pk);
    pub_file = "untrusted comment: minisign public key " + std::string(hex) + "\n" + b64(pub.data(), pub.size()) + "\n";
    break;
  }
  // Secret key: "Ed" | kdf "\0\0" (none) | checksum "B2" | salt(32) | opslimit(8) | memlimit(8)
  //             | keynum(8) | sk(64) | blake2b-256("Ed" | keynum | sk)(32)
  std::vector<unsigned char> sec{'E', 'd', 0, 0, 'B', '2'};
  sec.resize(sec.size() + 32 + 8 + 8, 0);
  sec.insert(sec.end(), keynum, keynum + 8);
  sec.insert(sec.end(), sk, sk + sizeof sk);
  std::vector<unsigned char> ck{'E', 'd'};
  ck.insert(ck.end(), keynum, keynum + 8);
  ck.insert(ck.end(), sk, sk + sizeof sk);
  unsigned char sum[32];
  crypto_generichash(sum, sizeof sum, ck.data(), ck.size(), nullptr, 0);
  sec.insert(sec.end(), sum, sum + 32);
  const std::string sec_file = "untrusted comment: minisign secret key (unencrypted)\n" + b64(sec.data(), sec.size()) +
                               "\n";
  sodium_memzero(sk, sizeof sk);

  umask(077);
  std::ofstream(argv[1], std::ios::binary) << sec_file;
  chmod(argv[1], 0600);
  std::ofstream(argv[2], std::ios::binary) << pub_file;
  const std::string setting = b64(reinterpret_cast<const unsigned char*>(pub_file.data()), pub_file.size());
  std::printf("%s\n", setting.c_str());
  return 0;
}
