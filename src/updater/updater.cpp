/*
 * Finds a newer release, fetches it and puts it in place of an executable. check() yields an
 * Update only when the manifest's version ranks above the current one. download() streams its
 * package into a TempFile and keeps that file once verify_file accepts it; install() copies the
 * package beside the target, verifies the copy and renames it over the target. The Update from
 * check() carries the address, version and signature through both steps. Failures come back as
 * text, and an early return leaves the cleanup to TempFile's destructor.
 */
#include "updater/updater.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "updater/https.hpp"
#include "updater/minisign.hpp"
#include "updater/version.hpp"

namespace qa::updater {
namespace fs = std::filesystem;

namespace {

// Closes the descriptor and removes the file unless kept.
class TempFile {
 public:
  // Creates "<dir>/<prefix>XXXXXX" with mode 0600.
  bool create(const fs::path& dir, const std::string& prefix) {
    // mkostemp writes the chosen name over the X's, so it needs a writable buffer. path_ is set
    // only on success, which keeps the destructor from unlinking a file that was never created.
    std::string tmpl = (dir / (prefix + "XXXXXX")).string();
    fd_ = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd_ < 0) return false;
    path_ = tmpl;
    return true;
  }
  ~TempFile() {
    close();
    if (!kept_ && !path_.empty()) ::unlink(path_.c_str());
  }
  bool write_all(const char* data, std::size_t len) {
    // write() may take fewer bytes than asked: of 10 bytes with 4 written, the loop goes on with
    // the last 6. A return of 0 counts as a failure, so the loop cannot spin.
    while (len > 0) {
      ssize_t n = ::write(fd_, data, len);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      len -= static_cast<std::size_t>(n);
    }
    return true;
  }
  // Flushes to the disk and closes; false on a write error.
  bool finish() {
    bool ok = ::fsync(fd_) == 0;
    // close() stands first so that the descriptor is closed even when fsync failed.
    return close() && ok;
  }
  bool close() {
    if (fd_ < 0) return true;
    int rc = ::close(fd_);
    // Cleared whatever ::close returned, so that the destructor's later call does not close a
    // number that has been reused.
    fd_ = -1;
    return rc == 0;
  }
  void keep() { kept_ = true; }
  int fd() const { return fd_; }
  const fs::path& path() const { return path_; }

 private:
  int fd_ = -1;
  fs::path path_;
  bool kept_ = false;
};

std::string os_error(int err) { return std::strerror(err) + std::string(" (os error ") + std::to_string(err) + ")"; }

std::string user_agent(const Settings& s) { return "Quillastro-Updater/" + s.current_version; }

// A missing key and a value of another type both give nothing, so a null "notes" counts as absent.
std::optional<std::string> text_field(const nlohmann::ordered_json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The file a package address names: its path's last segment, percent-decoded.
std::string package_file_name(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  const auto scheme = url.find("://");
  if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  const auto slash = url.rfind('/');
  if (slash == std::string_view::npos) return {};
  std::string_view segment = url.substr(slash + 1);
  // Decoding follows the split, so an encoded slash (%2F) does not cut the name. A "%" without two
  // hex digits after it is kept as it stands.
  std::string out;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); };
    if (segment[i] == '%' && i + 2 < segment.size() && hex(segment[i + 1]) && hex(segment[i + 2])) {
      out.push_back(static_cast<char>(std::stoi(std::string(segment.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(segment[i]);
    }
  }
  return out;
}

SignedRelease release_of(const Update& u) { return {package_file_name(u.url), u.version}; }

}  // namespace

CheckResult check(const Settings& settings) {
  CheckResult r;
  std::string body;
  FetchOptions options{settings.ca_file, kMaxManifestBytes, 60, user_agent(settings)};
  FetchSink sink{nullptr, [&](const char* data, std::size_t len) {
                   body.append(data, len);
                   return true;
                 }};
  if (auto err = https_get(settings.endpoint, options, sink)) {
    r.error = *err;
    return r;
  }
  // With exceptions off, malformed JSON gives a discarded value instead of throwing.
  auto doc = nlohmann::ordered_json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    r.error = "the update manifest at " + settings.endpoint + " is not a JSON object";
    return r;
  }
  auto version_text = text_field(doc, "version");
  if (!version_text) {
    r.error = "the update manifest has no version";
    return r;
  }
  auto remote = parse_version(*version_text);
  if (!remote) {
    r.error = "the update manifest's version \"" + *version_text + "\" is not a semantic version";
    return r;
  }
  auto current = parse_version(settings.current_version);
  if (!current) {
    r.error = "the program's version \"" + settings.current_version + "\" is not a semantic version";
    return r;
  }
  // Neither error nor update is set here, which tells the caller that an equal or older release
  // was announced.
  if (compare_versions(*remote, *current) <= 0) return r;

  const nlohmann::ordered_json* entry = nullptr;
  if (auto p = doc.find("platforms"); p != doc.end() && p->is_object())
    if (auto e = p->find(settings.platform); e != p->end() && e->is_object()) entry = &*e;
  if (!entry) {
    r.error = "the update manifest has no package for " + settings.platform;
    return r;
  }
  auto url = text_field(*entry, "url");
  auto signature = text_field(*entry, "signature");
  if (!url || !is_https(*url)) {
    r.error = "the package address for " + settings.platform + " is not an https address";
    return r;
  }
  if (package_file_name(*url).empty()) {
    r.error = "the package address for " + settings.platform + " names no file";
    return r;
  }
  if (!signature) {
    r.error = "the package for " + settings.platform + " has no signature";
    return r;
  }
  Update u;
  u.current_version = settings.current_version;
  u.version = *version_text;
  u.notes = text_field(doc, "notes");
  u.pub_date = text_field(doc, "pub_date");
  u.url = *url;
  u.signature = *signature;
  // Moved last, because the fields above are read from doc and entry points into it.
  u.raw = std::move(doc);
  r.update = std::move(u);
  return r;
}

DownloadResult download(const Settings& settings, const Update& update, const DownloadProgress& progress) {
  DownloadResult r;
  std::string key_error;
  // Parsed before any disk or network work, so an unusable key costs no download.
  auto key = parse_public_key(settings.pubkey, key_error);
  if (!key) {
    r.error = key_error;
    return r;
  }
  std::error_code ec;
  fs::create_directories(settings.cache_dir, ec);
  TempFile file;
  if (ec || !file.create(settings.cache_dir, "update-")) {
    r.error = "cannot write to the cache folder " + settings.cache_dir.string() + ": " +
              (ec ? ec.message() : os_error(errno));
    return r;
  }
  int write_errno = 0;
  FetchOptions options{settings.ca_file, settings.max_package_bytes, 0, user_agent(settings)};
  FetchSink sink{[&](std::optional<std::uint64_t> total) {
                   if (progress.started) progress.started(total);
                 },
                 [&](const char* data, std::size_t len) {
                   if (!file.write_all(data, len)) {
                     // Zero stands for "no write error", so EIO fills in when errno is not set, as
                     // after a write of 0 bytes.
                     write_errno = errno ? errno : EIO;
                     return false;
                   }
                   if (progress.chunk) progress.chunk(len);
                   return true;
                 }};
  auto err = https_get(update.url, options, sink);
  // The file has to be flushed and closed before verify_file reads it by its path.
  if (!write_errno && !err && !file.finish()) write_errno = errno ? errno : EIO;
  // A failed write makes the sink return false, so the disk error is reported ahead of whatever
  // https_get says about the stop.
  if (write_errno) {
    r.error = "cannot write the download to " + settings.cache_dir.string() + ": " + os_error(write_errno);
    return r;
  }
  if (err) {
    r.error = *err;
    return r;
  }
  if (progress.finished) progress.finished();
  if (auto bad = verify_file(file.path(), update.signature, *key, settings.max_package_bytes, release_of(update))) {
    r.error = *bad;
    return r;
  }
  // From here the file belongs to the caller; each earlier return lets the destructor remove it.
  file.keep();
  r.file = file.path();
  return r;
}

std::optional<std::string> install(const Settings& settings, const Update& update, const fs::path& package,
                                   const fs::path& target) {
  std::string key_error;
  auto key = parse_public_key(settings.pubkey, key_error);
  if (!key) return key_error;
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return "cannot replace " + target.string() + ": " + os_error(errno);
  if (!S_ISREG(st.st_mode)) return "cannot replace " + target.string() + ": not a regular file";

  int in = ::open(package.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return "cannot read the downloaded update " + package.string() + ": " + os_error(errno);
  const fs::path dir = target.parent_path();
  TempFile copy;
  // In the target's own folder, so that the final rename is atomic.
  if (!copy.create(dir, "." + target.filename().string() + ".update-")) {
    // Saved first, because ::close may change errno.
    int err = errno;
    ::close(in);
    return "cannot write to " + dir.string() + ": " + os_error(err);
  }
  std::vector<char> buf(1 << 16);
  std::uint64_t copied = 0;
  std::optional<std::string> failure;
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = "cannot read the downloaded update: " + os_error(errno);
      break;
    }
    if (n == 0) break;
    copied += static_cast<std::uint64_t>(n);
    // Checked before the write, so the copy never grows past the limit; a package of exactly
    // max_package_bytes still passes.
    if (copied > settings.max_package_bytes) {
      failure = "the downloaded update is larger than the " + std::to_string(settings.max_package_bytes) +
                " bytes allowed";
      break;
    }
    if (!copy.write_all(buf.data(), static_cast<std::size_t>(n))) {
      failure = "cannot write to " + dir.string() + ": " + os_error(errno);
      break;
    }
  }
  ::close(in);
  if (failure) return failure;
  // mkostemp made the copy with mode 0600, so it takes over the target's permission, set-id and
  // sticky bits while its descriptor is open. finish() then flushes the data before the rename
  // puts it under the target's name.
  if (::fchmod(copy.fd(), st.st_mode & 07777) != 0 || !copy.finish())
    return "cannot write to " + dir.string() + ": " + os_error(errno);
  // The cached file could have changed since the download: check what will run.
  if (auto bad = verify_file(copy.path(), update.signature, *key, settings.max_package_bytes, release_of(update)))
    return bad;
  if (::rename(copy.path().c_str(), target.c_str()) != 0)
    return "cannot replace " + target.string() + ": " + os_error(errno);
  // The rename used up the temporary name, so the destructor has nothing left to unlink.
  copy.keep();
  // Flushing the folder makes the rename itself last through a crash. The new file is already in
  // place, so a failure here is not reported.
  if (int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
    ::fsync(d);
    ::close(d);
  }
  std::error_code ec;
  fs::remove(package, ec);
  return std::nullopt;
}

std::optional<std::string> download_and_install(const Settings& settings, const Update& update,
                                                const DownloadProgress& progress, const fs::path& target) {
  auto downloaded = download(settings, update, progress);
  if (!downloaded.error.empty()) return downloaded.error;
  auto err = install(settings, update, downloaded.file, target);
  std::error_code ec;
  // install() removes the package only when it succeeds, so a failed one is cleaned up here.
  if (err) fs::remove(downloaded.file, ec);
  return err;
}

}  // namespace qa::updater
