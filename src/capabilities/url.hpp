// A small WHATWG-style URL parser: enough to classify a page's origin and to
// match the capability's remote URL patterns (scheme, credentials, host,
// port, path, query, fragment). Special schemes get lower-cased hosts, IPv4
// number forms and default-port removal; other schemes keep an opaque host.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qa {

struct ParsedUrl {
  std::string scheme;    // lower case, without ":"
  std::string username;
  std::string password;
  std::string host;      // canonical ("127.0.0.1", "localhost", "[::1]"); empty when none
  std::string port;      // "" when absent or the scheme's default port
  std::string path;
  std::string query;     // without "?"
  std::string fragment;  // without "#"
  bool has_authority = false;
};

std::optional<ParsedUrl> parse_url(std::string_view input);

// Default port of a special scheme ("80" for http), or "" when none.
std::string_view default_port(std::string_view scheme);

}  // namespace qa
