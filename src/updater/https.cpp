/*
 * Fetches one https address through libcurl and streams the body to the caller's callbacks,
 * turning each failure into a sentence. https_get blocks in curl_easy_perform, which calls on_body
 * for each piece; a Transfer on its stack carries counters and flags between the two. Chunks reach
 * the sink before the outcome is known, so a returned error means that what was received must be
 * discarded.
 */
#include "updater/https.hpp"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <mutex>

namespace qa::updater {
namespace {

// oversized and aborted record why on_body refused a piece, since curl reports both as the same
// write error.
struct Transfer {
  CURL* curl = nullptr;
  const FetchOptions* options = nullptr;
  const FetchSink* sink = nullptr;
  bool started = false;
  std::optional<std::uint64_t> total;
  std::uint64_t received = 0;
  bool oversized = false;
  bool aborted = false;
};

// Takes effect once, at the first body piece or after an empty body. An unannounced length comes
// back as -1 and leaves total empty.
void start(Transfer& t) {
  if (t.started) return;
  t.started = true;
  curl_off_t len = -1;
  if (curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len) == CURLE_OK && len >= 0)
    t.total = static_cast<std::uint64_t>(len);
  // The sink is not told of a body that on_body is about to refuse.
  if (t.total && *t.total > t.options->max_bytes) return;
  if (t.sink->started) t.sink->started(t.total);
}

size_t on_body(char* data, size_t, size_t len, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  start(t);
  // received never exceeds max_bytes, so the subtraction cannot wrap. With a limit of 100 and 90
  // received, a piece of 10 passes and one of 11 is refused before the sink sees it.
  if ((t.total && *t.total > t.options->max_bytes) || len > t.options->max_bytes - t.received) {
    t.oversized = true;
    return CURL_WRITEFUNC_ERROR;
  }
  t.received += len;
  if (t.sink->chunk && !t.sink->chunk(data, len)) {
    t.aborted = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return len;
}

std::string limit_text(std::uint64_t n) { return std::to_string(n) + " bytes"; }

}  // namespace

bool is_https(const std::string& url) {
  if (url.size() < 8) return false;
  std::string scheme = url.substr(0, 8);
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "https://";
}

std::optional<std::string> https_get(const std::string& url, const FetchOptions& options, const FetchSink& sink) {
  if (!is_https(url)) return "refused " + url + ": the updater fetches https addresses only";
  static std::once_flag once;
  static CURLcode init_rc = CURLE_OK;
  // The result is kept, so a failed initialisation fails later calls too and is not retried.
  std::call_once(once, [] { init_rc = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (init_rc != CURLE_OK) return std::string("cannot start the network library: ") + curl_easy_strerror(init_rc);

  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return std::string("cannot start a transfer");
  Transfer t;
  t.curl = curl.get();
  t.options = &options;
  t.sink = &sink;
  char errbuf[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // A transfer that stalls for a minute is given up.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  if (options.total_timeout_s > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT, options.total_timeout_s);
  // Lets curl refuse an announced length early, while on_body counts what really arrives. curl
  // reads 0 as no limit, but on_body then refuses the first byte.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
  if (!options.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, options.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

  CURLcode rc = curl_easy_perform(c);
  const char* effective = nullptr;
  curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
  const std::string where = effective ? effective : url;
  // The flags are tested before the general rc check, which would only speak of a write error.
  if (rc == CURLE_FILESIZE_EXCEEDED || t.oversized)
    return where + " is larger than the " + limit_text(options.max_bytes) + " allowed";
  if (t.aborted) return "the download of " + where + " was stopped";
  if (rc == CURLE_UNSUPPORTED_PROTOCOL) return "refused " + where + ": the updater fetches https addresses only";
  if (rc == CURLE_HTTP_RETURNED_ERROR) {
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    return where + " answered with HTTP status " + std::to_string(status);
  }
  if (rc == CURLE_PARTIAL_FILE)
    return "the download of " + where + " was cut short after " + std::to_string(t.received) +
           (t.total ? " of " + std::to_string(*t.total) : std::string()) + " bytes";
  if (rc != CURLE_OK)
    return "cannot fetch " + where + ": " + (errbuf[0] ? std::string(errbuf) : curl_easy_strerror(rc));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // FAILONERROR covers statuses from 400 up, so one such as 304 is caught here.
  if (status < 200 || status > 299) return where + " answered with HTTP status " + std::to_string(status);
  start(t);  // an empty body still starts and ends
  return std::nullopt;
}

}  // namespace qa::updater
