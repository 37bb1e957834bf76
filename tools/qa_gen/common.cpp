/*
 * Provides the file access, text encoding and option lookup used by the generator. Options are
 * parsed once into an ordered list of pairs, and both lookups scan it from the front, so the first
 * of two duplicate names wins. Unreadable files, failed writes and bad options are reported by
 * throwing Error.
 */
#include "common.hpp"

#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace qagen {

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw Error("cannot read " + p.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::filesystem::path& p, std::string_view data) {
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  // Process id and thread hash keep concurrent writers off each other's temporary file. The inner
  // scope closes the stream before the rename, so buffered bytes are flushed before the file takes
  // its final name.
  const auto tmp = p.string() + ".tmp." + std::to_string(getpid()) + "." +
                   std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw Error("cannot write " + tmp);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) throw Error("cannot write " + tmp);
  }
  std::filesystem::rename(tmp, p);
}

std::string cpp_string(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\' || c == '?' || c < 0x20 || c >= 0x7F) {
      char buf[8];
      // Three digits are the most an octal escape can hold, so a digit that follows stays
      // separate: byte 1 then '2' gives \0012.
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

std::string base64(const unsigned char* data, std::size_t n) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < n; i += 3) {
    // Missing bytes count as zero: the single byte 0x4D gives 0x4D0000, encoded as "TQ==".
    const unsigned v = (unsigned(data[i]) << 16) | (i + 1 < n ? unsigned(data[i + 1]) << 8 : 0u) |
                       (i + 2 < n ? unsigned(data[i + 2]) : 0u);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < n ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < n ? kAlphabet[v & 63] : '=';
  }
  return out;
}

std::string Args::get(const std::string& name) const {
  for (const auto& [k, v] : opts)
    if (k == name) return v;
  throw Error("missing option --" + name);
}

std::string Args::get(const std::string& name, const std::string& def) const {
  for (const auto& [k, v] : opts)
    if (k == name) return v;
  return def;
}

Args parse_args(int argc, char** argv, int first) {
  Args a;
  for (int i = first; i < argc; ++i) {
    std::string k = argv[i];
    if (k.rfind("--", 0) != 0 || i + 1 >= argc) throw Error("bad argument: " + k);
    // The value is taken unchecked, so it may itself begin with "--".
    a.opts.emplace_back(k.substr(2), argv[++i]);
  }
  return a;
}

}  // namespace qagen
