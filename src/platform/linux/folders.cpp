/*
 * Works out where the application keeps its data and logs, where its executable lies and which
 * folders the desktop assigns to the user. Values come from the environment first, then from the
 * password database, /proc or GLib. resolve_app_folders gathers the single lookups into one
 * snapshot, and a lookup that finds nothing yields nullopt instead of a guess. Only
 * create_private_folder changes the disk.
 */
#include "platform/folders.hpp"

#include <glib.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace qa::platform {
namespace fs = std::filesystem;

namespace {

// A variable that is set but empty counts as unset, so callers go on to their fallback.
std::optional<fs::path> env_path(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return fs::path(v);
}

std::optional<fs::path> home_dir() {
  if (auto h = env_path("HOME")) return h;
  // HOME unset: fall back on the password database.
  long n = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may give -1 for "no fixed limit"; 16384 bytes are used then. The strings in pw point
  // into this buffer, so the path is copied out before it goes.
  std::vector<char> buf(n > 0 ? static_cast<size_t>(n) : 16384);
  passwd pw{};
  passwd* out = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &out) == 0 && out && out->pw_dir && *out->pw_dir)
    return fs::path(out->pw_dir);
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> app_local_data_dir() {
  // XDG requires an absolute path; a relative value is ignored.
  if (auto x = env_path("XDG_DATA_HOME"); x && x->is_absolute()) return *x / kAppIdentifier;
  if (auto h = home_dir()) return *h / ".local" / "share" / kAppIdentifier;
  return std::nullopt;
}

std::optional<fs::path> app_log_dir() {
  if (auto d = app_local_data_dir()) return *d / "logs";
  return std::nullopt;
}

fs::path temp_dir() {
  if (auto t = env_path("TMPDIR")) return *t;
  return fs::path("/tmp");
}

fs::path executable_path(std::error_code& ec) {
  ec.clear();
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // Once an update has replaced the file, the link names the old one as
  // "<path> (deleted)"; the path itself holds the new program.
  constexpr std::string_view kDeleted = " (deleted)";
  const std::string& s = p.native();
  // The existence test keeps a program whose real name ends in " (deleted)" from losing that
  // ending.
  if (s.ends_with(kDeleted) && !fs::exists(p)) return fs::path(s.substr(0, s.size() - kDeleted.size()));
  return p;
}

AppFolders resolve_app_folders() {
  AppFolders f;
  f.local_data = app_local_data_dir();
  f.log = app_log_dir();
  f.temp = temp_dir();
  // The call fills executable_error by reference, and the resource folder below depends on it.
  f.executable = executable_path(f.executable_error);
  // /proc/self/exe is already canonical, links resolved.
  if (!f.executable_error && f.executable.has_parent_path()) f.resource = f.executable.parent_path();
  return f;
}

// Walks the path from its root: for "/a/b" it tries "/", "/a" and "/a/b". EEXIST is expected for
// the parts already there, and their modes are left alone.
int create_private_folder(const fs::path& dir) {
  if (dir.empty()) return ENOENT;
  fs::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return errno;
  // mkdir reports EEXIST for a plain file too, so the type has to be checked here.
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  // Clears the group and other bits but keeps the owner and special ones: 02755 becomes 02700. A
  // folder of another owner is left as it is and still gives 0.
  if (st.st_uid == ::geteuid() && (st.st_mode & 077) && ::chmod(dir.c_str(), st.st_mode & 07700) != 0) return errno;
  return 0;
}

namespace {

std::optional<fs::path> text_path(const char* p) { return p && *p ? std::optional<fs::path>(p) : std::nullopt; }

}  // namespace

std::optional<fs::path> user_folder(UserFolder which) {
  switch (which) {
    case UserFolder::Config: return text_path(g_get_user_config_dir());
    case UserFolder::Data: return text_path(g_get_user_data_dir());
    case UserFolder::Cache: return text_path(g_get_user_cache_dir());
    case UserFolder::Home: return text_path(g_get_home_dir());
    // Read from the environment because GLib's own runtime folder call falls back to the cache
    // folder when the variable is unset.
    case UserFolder::Runtime: return text_path(g_getenv("XDG_RUNTIME_DIR"));
    case UserFolder::Audio: return text_path(g_get_user_special_dir(G_USER_DIRECTORY_MUSIC));
    case UserFolder::Desktop: return text_path(g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP));
    case UserFolder::Document: return text_path(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS));
    case UserFolder::Download: return text_path(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD));
    case UserFolder::Picture: return text_path(g_get_user_special_dir(G_USER_DIRECTORY_PICTURES));
    case UserFolder::Public: return text_path(g_get_user_special_dir(G_USER_DIRECTORY_PUBLIC_SHARE));
    case UserFolder::Template: return text_path(g_get_user_special_dir(G_USER_DIRECTORY_TEMPLATES));
    case UserFolder::Video: return text_path(g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS));
  }
  return std::nullopt;
}

}  // namespace qa::platform
