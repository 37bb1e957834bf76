#pragma once
// The updater: reads the update manifest at the one configured https
// address, downloads this platform's package into the cache folder,
// verifies its minisign signature before anything uses it, and replaces
// the running program's executable with it.
//
// Update manifest: {"version": "<semver>", "notes": "...", "pub_date": "<RFC 3339>",
//                   "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<base64>"}}}
// On Linux the package is the program's executable itself.
//
// Every function blocks on the network or the disk: call them off the main
// thread. None keeps state between calls.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace qa::updater {

inline constexpr const char* kPlatformKey = "linux-x86_64";
// Far above the program's size; a bigger download is refused.
inline constexpr std::uint64_t kMaxPackageBytes = 512ull << 20;
inline constexpr std::uint64_t kMaxManifestBytes = 1u << 20;

struct Settings {
  std::string endpoint;         // the update manifest's address (https only)
  std::string pubkey;           // base64 of the minisign public-key file
  std::string current_version;  // the running program's version
  std::string platform = kPlatformKey;
  std::filesystem::path cache_dir;  // where downloads go (created on demand)
  std::string ca_file;              // empty: the system's certificate store
  std::uint64_t max_package_bytes = kMaxPackageBytes;
};

// A release newer than the running program, for this platform.
struct Update {
  std::string current_version;
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;             // https
  std::string signature;       // base64 of the minisign signature file
  nlohmann::ordered_json raw;  // the whole update manifest, keys in their order
};

struct CheckResult {
  std::string error;             // non-empty on failure
  std::optional<Update> update;  // nothing when the program is current
};
CheckResult check(const Settings& settings);

struct DownloadProgress {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::uint64_t chunk_length)> chunk;
  std::function<void()> finished;  // all bytes are in; verification follows
};

struct DownloadResult {
  std::string error;           // non-empty on failure; nothing is left on disk then
  std::filesystem::path file;  // the verified package in the cache folder
};
DownloadResult download(const Settings& settings, const Update& update, const DownloadProgress& progress);

// Verifies `package` once more as it is copied beside `target`, then
// renames the copy over `target` with `target`'s mode. On failure `target`
// is untouched and no copy is left. On success `package` is removed.
std::optional<std::string> install(const Settings& settings, const Update& update, const std::filesystem::path& package,
                                   const std::filesystem::path& target);

// download() then install(); nothing is replaced unless both succeed, and
// no download is left behind either way.
std::optional<std::string> download_and_install(const Settings& settings, const Update& update,
                                                const DownloadProgress& progress, const std::filesystem::path& target);

}  // namespace qa::updater
