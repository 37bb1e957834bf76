// Signs a release file for the updater with a minisign secret key that is
// given at run time and never kept in the repository:
//   cmake --build build --target minisign_sign
//   build/tools/minisign_sign [--legacy] <secret-key-file> <file> <version>
// Writes <file>.minisig and prints its base64, the "signature" value of the
// update manifest. The signature is Ed25519 over the file's BLAKE2b-512 hash
// ("ED"); --legacy signs the file itself ("Ed"). The trusted comment,
// "timestamp:<seconds>\tfile:<name>\tversion:<version>", names the file as
// the package's address will end and the version the manifest will announce:
// the updater refuses the file under any other name or version. A
// password-protected key (scrypt) reads its password from standard input.
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "minisign_format.hpp"

using minisign::b64;
using minisign::le64;

namespace {

constexpr std::size_t kKeynumSkBytes = 8 + crypto_sign_SECRETKEYBYTES + 32;
// "Ed" | kdf (2) | checksum alg (2) | salt (32) | opslimit (8) | memlimit (8) | keynum, key, checksum
constexpr std::size_t kSecretFileBytes = 2 + 2 + 2 + 32 + 8 + 8 + kKeynumSkBytes;

int fail(const std::string& why) {
  std::fprintf(stderr, "minisign_sign: %s\n", why.c_str());
  return 1;
}

bool read_file(const std::string& path, std::vector<unsigned char>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The password of an encrypted key, without echo on a terminal.
std::string read_password() {
  termios old{};
  const bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &old) == 0;
  if (tty) {
    std::fprintf(stderr, "Password: ");
    termios quiet = old;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string pw;
  std::getline(std::cin, pw);
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    std::fprintf(stderr, "\n");
  }
  return pw;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool legacy = !args.empty() && args[0] == "--legacy";
  if (legacy) args.erase(args.begin());
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: %s [--legacy] <secret-key-file> <file> <version>\n", argv[0]);
    return 2;
  }
  if (sodium_init() < 0) return fail("cannot start libsodium");

  std::vector<unsigned char> key_text;
  if (!read_file(args[0], key_text)) return fail("cannot read the secret key " + args[0]);
  std::string text(key_text.begin(), key_text.end());
  sodium_memzero(key_text.data(), key_text.size());
  auto nl = text.find('\n');
  std::string line = nl == std::string::npos ? "" : text.substr(nl + 1, text.find('\n', nl + 1) - nl - 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::vector<unsigned char> sec(kSecretFileBytes + 3);
  std::size_t sec_len = 0;
  if (sodium_base642bin(sec.data(), sec.size(), line.data(), line.size(), nullptr, &sec_len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      sec_len != kSecretFileBytes || std::memcmp(sec.data(), "Ed", 2) != 0 || std::memcmp(sec.data() + 4, "B2", 2) != 0)
    return fail("not a minisign secret key: " + args[0]);
  sodium_memzero(text.data(), text.size());
  sodium_memzero(line.data(), line.size());

  unsigned char* salt = sec.data() + 6;
  unsigned char* keynum_sk = sec.data() + 6 + 32 + 16;
  if (std::memcmp(sec.data() + 2, "Sc", 2) == 0) {
    std::string pw = read_password();
    std::vector<unsigned char> stream(kKeynumSkBytes);
    if (crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), pw.data(), pw.size(), salt,
                                           le64(sec.data() + 38), static_cast<std::size_t>(le64(sec.data() + 46))) != 0)
      return fail("cannot derive the key from the password (out of memory?)");
    for (std::size_t i = 0; i < kKeynumSkBytes; ++i) keynum_sk[i] ^= stream[i];
    sodium_memzero(stream.data(), stream.size());
    sodium_memzero(pw.data(), pw.size());
  } else if (sec[2] != 0 || sec[3] != 0) {
    return fail("unknown key protection in " + args[0]);
  }
  const unsigned char* keynum = keynum_sk;
  const unsigned char* sk = keynum_sk + 8;
  unsigned char sum[32];
  std::vector<unsigned char> ck{'E', 'd'};
  ck.insert(ck.end(), keynum_sk, keynum_sk + 8 + crypto_sign_SECRETKEYBYTES);
  crypto_generichash(sum, sizeof sum, ck.data(), ck.size(), nullptr, 0);
  sodium_memzero(ck.data(), ck.size());
  if (sodium_memcmp(sum, keynum_sk + 8 + crypto_sign_SECRETKEYBYTES, sizeof sum) != 0)
    return fail("wrong password or damaged secret key");

  std::vector<unsigned char> data;
  if (!read_file(args[1], data)) return fail("cannot read " + args[1]);
  const std::string name = std::filesystem::path(args[1]).filename().string();
  if ((name + args[2]).find_first_of("\t\r\n") != std::string::npos || args[2].empty())
    return fail("the file name and the version must be one field each");
  const std::string comment = "timestamp:" + std::to_string(std::time(nullptr)) + "\tfile:" + name +
                              "\tversion:" + args[2];

  std::vector<unsigned char> sig{'E', legacy ? static_cast<unsigned char>('d') : static_cast<unsigned char>('D')};
  sig.insert(sig.end(), keynum, keynum + 8);
  sig.resize(sig.size() + crypto_sign_BYTES);
  if (legacy) {
    crypto_sign_detached(sig.data() + 10, nullptr, data.data(), data.size(), sk);
  } else {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, data.data(), data.size(), nullptr, 0);
    crypto_sign_detached(sig.data() + 10, nullptr, hash, sizeof hash, sk);
  }
  std::vector<unsigned char> signed_comment(sig.begin() + 10, sig.end());
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  unsigned char global[crypto_sign_BYTES];
  crypto_sign_detached(global, nullptr, signed_comment.data(), signed_comment.size(), sk);
  sodium_memzero(sec.data(), sec.size());

  const std::string sig_file = "untrusted comment: signature from minisign secret key\n" + b64(sig.data(), sig.size()) +
                               "\ntrusted comment: " + comment + "\n" + b64(global, sizeof global) + "\n";
  const std::string out_path = args[1] + ".minisig";
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  if (!(out << sig_file) || !out.flush()) return fail("cannot write " + out_path);
  std::printf("%s\n", b64(reinterpret_cast<const unsigned char*>(sig_file.data()), sig_file.size()).c_str());
  return 0;
}
