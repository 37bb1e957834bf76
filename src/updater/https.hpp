#pragma once
// One GET over https only (libcurl): certificates checked against the
// system's store or a given CA file, redirects followed only to https
// addresses, the body handed over in chunks and bounded in size.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qa::updater {

struct FetchOptions {
  std::string ca_file;          // empty: the system's certificate store
  std::uint64_t max_bytes = 0;  // a longer body is refused
  long total_timeout_s = 0;     // 0: none (a stalled transfer still ends)
  std::string user_agent;
};

struct FetchSink {
  // Once, before the first chunk, with the announced length if any.
  std::function<void(std::optional<std::uint64_t> total)> started;
  // Each chunk of the body; false aborts the transfer.
  std::function<bool(const char* data, std::size_t len)> chunk;
};

// Nothing on success, otherwise the error text.
std::optional<std::string> https_get(const std::string& url, const FetchOptions& options, const FetchSink& sink);

// True when `url` starts with "https://" (scheme compared without case).
bool is_https(const std::string& url);

}  // namespace qa::updater
