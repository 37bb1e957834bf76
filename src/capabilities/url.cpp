/*
 * Breaks an address into parts with one canonical spelling, so that different ways of writing the
 * same host or port compare equal as strings. parse_url trims the input, reads the scheme, then
 * the authority, and cuts fragment, query and path from what is left. A bracketed host goes to the
 * IPv6 reader under every scheme; other hosts are decoded and tested for IPv4 only when the scheme
 * is special. A host or port that can't be read fails the whole parse, so callers never get a
 * half-filled result.
 */
#include "capabilities/url.hpp"

#include <arpa/inet.h>

#include <cstdint>
#include <vector>

namespace qa {
namespace {

bool is_special(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

int hexv(char c) {
  if (is_digit(c)) return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes in a single pass, so "%2541" gives "%41" and not "A". A "%" without two hex digits after
// it is copied through, and parse_host then refuses it as a forbidden domain character.
std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hexv(s[i + 1]) >= 0 && hexv(s[i + 2]) >= 0) {
      out += static_cast<char>(hexv(s[i + 1]) * 16 + hexv(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// WHATWG "IPv4 number parser": decimal, 0x hex, leading-0 octal.
std::optional<std::uint64_t> ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  // Only a bare "0x" gets here, and it counts as zero.
  if (s.empty()) return 0;
  std::uint64_t v = 0;
  for (char c : s) {
    const int d = hexv(c);
    if (d < 0 || d >= radix) return std::nullopt;
    v = v * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
    if (v > 0xFFFFFFFFFFULL) v = 0xFFFFFFFFFFULL;  // saturate: too large anyway
  }
  return v;
}

// Returns at least one part, which is why callers may use back() unchecked: an empty string gives
// one empty part, and "1.2." gives "1", "2" and "". The parts are views into s.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t p = s.find(sep, start);
    if (p == std::string_view::npos) {
      parts.push_back(s.substr(start));
      break;
    }
    parts.push_back(s.substr(start, p - start));
    start = p + 1;
  }
  return parts;
}

bool ends_in_number(std::string_view host) {
  auto parts = split(host, '.');
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty()) {
    bool digits = true;
    for (char c : last) digits = digits && is_digit(c);
    if (digits) return true;
  }
  return ipv4_number(last).has_value();
}

// nullopt = failure
std::optional<std::string> parse_ipv4(std::string_view host) {
  auto parts = split(host, '.');
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> nums;
  for (auto p : parts) {
    auto n = ipv4_number(p);
    if (!n) return std::nullopt;
    nums.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < nums.size(); ++i)
    if (nums[i] > 255) return std::nullopt;
  // The last number fills the bytes the earlier ones leave. "127.1" has two numbers, so the last
  // may use three bytes (limit 16777216), and the sum 1 + 127 * 16777216 is written as 127.0.0.1.
  const std::size_t rest = 5 - nums.size();
  std::uint64_t limit = 1;
  for (std::size_t i = 0; i < rest; ++i) limit *= 256;
  if (nums.back() >= limit) return std::nullopt;
  std::uint64_t ipv4 = nums.back();
  for (std::size_t i = 0; i + 1 < nums.size(); ++i) {
    std::uint64_t f = 1;
    for (std::size_t k = 0; k < 3 - i; ++k) f *= 256;
    ipv4 += nums[i] * f;
  }
  std::string out;
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((ipv4 >> (8 * i)) & 0xFF);
    if (i) out += '.';
  }
  return out;
}

bool forbidden_host_char(unsigned char c) {
  switch (c) {
    case 0:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|': return true;
    default: return false;
  }
}

// A domain also refuses every control character, "%" and DEL.
bool forbidden_domain_char(unsigned char c) { return c < 0x20 || c == '%' || c == 0x7F || forbidden_host_char(c); }

// "[...]" in its canonical form: lower-case hex, the first longest run of
// two or more zero pieces compressed, IPv4 tails written as hex pieces.
std::optional<std::string> parse_ipv6(std::string_view raw) {
  if (raw.size() < 2 || raw.back() != ']') return std::nullopt;
  const std::string inner(raw.substr(1, raw.size() - 2));
  unsigned char bytes[16];
  if (inner.empty() || inet_pton(AF_INET6, inner.c_str(), bytes) != 1) return std::nullopt;
  unsigned pieces[8];
  for (int i = 0; i < 8; ++i) pieces[i] = bytes[2 * i] << 8 | bytes[2 * i + 1];
  // Starting at length 1 keeps a lone zero piece from being compressed, and the strict comparison
  // below keeps the first of two equal runs.
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i > best_len) best = i, best_len = j - i;
    i = j == i ? i + 1 : j;
  }
  static const char* hex = "0123456789abcdef";
  std::string out = "[";
  for (int i = 0; i < 8; ++i) {
    if (i == best) {
      // After an earlier piece its ":" is already written, so one more completes the "::". For
      // 2001:db8:0:0:0:0:0:1 the run starts at index 2 with length 5, and the result is
      // [2001:db8::1].
      out += i == 0 ? "::" : ":";
      i += best_len - 1;
      continue;
    }
    std::string piece;
    for (unsigned v = pieces[i]; v || piece.empty(); v >>= 4) piece.insert(piece.begin(), hex[v & 15]);
    out += piece;
    if (i < 7) out += ':';
  }
  return out + "]";
}

std::optional<std::string> parse_host(std::string_view raw, bool special) {
  if (!raw.empty() && raw.front() == '[') return parse_ipv6(raw);
  if (!special) {
    // Opaque host; lower-cased, as a domain name compares.
    std::string h;
    for (char c : raw) {
      if (forbidden_host_char(static_cast<unsigned char>(c))) return std::nullopt;
      h += lower(c);
    }
    return h;
  }
  if (raw.empty()) return std::nullopt;
  // Decoding comes before the character check and the IPv4 test, so that an escaped "/" or digit
  // is judged as the character it stands for.
  std::string h = percent_decode(raw);
  for (char& c : h) {
    const auto u = static_cast<unsigned char>(c);
    // Non-ASCII would need IDNA mapping (a Roman-numeral "l" reads as "l"): refused.
    if (u >= 0x80 || forbidden_domain_char(u)) return std::nullopt;
    c = lower(c);
  }
  if (ends_in_number(h)) return parse_ipv4(h);
  return h;
}

}  // namespace

std::string_view default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  if (scheme == "ftp") return "21";
  return "";
}

std::optional<ParsedUrl> parse_url(std::string_view input) {
  // Leading/trailing C0 controls and spaces are stripped; tabs and newlines removed.
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  std::string s;
  for (char c : input)
    if (c != '\t' && c != '\n' && c != '\r') s += c;

  ParsedUrl u;
  std::size_t i = 0;
  if (s.empty() || !is_alpha(s[0])) return std::nullopt;
  while (i < s.size() && (is_alpha(s[i]) || is_digit(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.')) ++i;
  if (i >= s.size() || s[i] != ':') return std::nullopt;
  for (std::size_t k = 0; k < i; ++k) u.scheme += lower(s[k]);
  ++i;
  const bool special = is_special(u.scheme);

  std::string_view rest(s);
  rest.remove_prefix(i);
  auto is_sep = [&](char c) { return c == '/' || (special && c == '\\'); };
  if (special && u.scheme != "file") {
    while (!rest.empty() && is_sep(rest.front())) rest.remove_prefix(1);
    u.has_authority = true;
  } else if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/') {
    rest.remove_prefix(2);
    u.has_authority = true;
  }

  if (u.has_authority) {
    std::size_t end = 0;
    while (end < rest.size() && !is_sep(rest[end]) && rest[end] != '?' && rest[end] != '#') ++end;
    std::string_view auth = rest.substr(0, end);
    rest.remove_prefix(end);
    // The last "@" ends the credentials: in "u@v@host" the username is "u@v" and the host is
    // "host". Cutting at the first one would take "v@host" for the host.
    const std::size_t at = auth.rfind('@');
    if (at != std::string_view::npos) {
      const std::string_view info = auth.substr(0, at);
      const std::size_t colon = info.find(':');
      u.username = std::string(info.substr(0, colon));
      if (colon != std::string_view::npos) u.password = std::string(info.substr(colon + 1));
      auth.remove_prefix(at + 1);
    }
    std::string_view host = auth;
    std::string_view port;
    bool has_port = false;
    // Colons inside the brackets belong to the IPv6 host; only one after the last "]" starts a
    // port.
    const std::size_t bracket = auth.rfind(']');
    const std::size_t colon = auth.rfind(':');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
      host = auth.substr(0, colon);
      port = auth.substr(colon + 1);
      has_port = true;
    }
    auto h = parse_host(host, special);
    if (!h) return std::nullopt;
    u.host = *h;
    if (has_port && !port.empty()) {
      std::uint64_t p = 0;
      for (char c : port) {
        if (!is_digit(c)) return std::nullopt;
        p = p * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after each digit, so p can't overflow however long the port is.
        if (p > 65535) return std::nullopt;
      }
      // Writing the number back drops leading zeros, so "0443" under https is recognised as the
      // default port and left out.
      u.port = std::to_string(p);
      if (u.port == default_port(u.scheme)) u.port.clear();
    }
  }

  // The fragment is cut before the query, because a "?" after the "#" belongs to the fragment.
  const std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    u.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  const std::size_t q = rest.find('?');
  if (q != std::string_view::npos) {
    u.query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  u.path = std::string(rest);
  if (special) {
    for (char& c : u.path)
      if (c == '\\') c = '/';
    if (u.path.empty()) u.path.push_back('/');
  }
  return u;
}

std::string url_origin(std::string_view url) {
  const auto u = parse_url(url);
  if (!u || !u->has_authority || u->host.empty() || u->scheme == "file") return {};
  return u->scheme + "://" + u->host + (u->port.empty() ? "" : ":" + u->port);
}

}  // namespace qa
