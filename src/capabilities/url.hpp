// The program's one URL reader, WHATWG-style: enough to classify a page's
// origin (admission, the bridge, the navigation policy) and to match the
// capability's remote URL patterns (scheme, credentials, host, port, path,
// query, fragment). Special schemes get percent-decoded, lower-cased hosts,
// IPv4 number forms, canonical IPv6 and default-port removal; a host that
// would need IDNA mapping (non-ASCII) is refused rather than guessed. Other
// schemes keep an opaque host, lower-cased, without forbidden code points.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qa {

struct ParsedUrl {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  std::string host;  // canonical ("127.0.0.1", "localhost", "[::1]"); empty when none
  std::string port;  // "" when absent or the scheme's default port
  std::string path;
  std::string query;     // without "?"
  std::string fragment;  // without "#"
  bool has_authority = false;
};

std::optional<ParsedUrl> parse_url(std::string_view input);

// "scheme://host[:port]" of an address with a host (default port left out),
// or "" when it has none (no authority, "file:", unreadable).
std::string url_origin(std::string_view url);

// Default port of a special scheme ("80" for http), or "" when none.
std::string_view default_port(std::string_view scheme);

}  // namespace qa
