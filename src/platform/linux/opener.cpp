/*
 * Hands addresses and files over to the desktop. Revealing an item first asks a running file
 * manager over D-Bus to select it, and otherwise opens the containing folder. That fallback and
 * open_url share one path, which starts xdg-open as a child process. An empty optional means
 * success, a text is the error.
 */
#include "platform/opener.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>
#include <vector>

#include <gio/gio.h>

#include "platform/process.hpp"

extern char** environ;

namespace qa::platform {
namespace fs = std::filesystem;

namespace {

// Runs `xdg-open <target>` without a shell and reaps it in the background.
std::optional<std::string> xdg_open(const std::string& target) {
  std::vector<char*> argv{const_cast<char*>("xdg-open"), const_cast<char*>(target.c_str()), nullptr};
  pid_t pid = 0;
  // Returns the error number itself and does not report through errno. Success means only that the
  // child started; its exit status is dropped below.
  int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return "xdg-open: " + os_error_text(rc);
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return std::nullopt;
}

// Asks the file manager to select the item (freedesktop FileManager1).
bool show_in_file_manager(const fs::path& path) {
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!bus) {
    g_clear_error(&err);
    return false;
  }
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  bool ok = false;
  if (uri) {
    const gchar* uris[] = {uri, nullptr};
    // Without auto-start, the call fails when no file manager owns the name, and a silent one is
    // given up after 2000 ms.
    GVariant* r = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, &err);
    ok = r != nullptr;
    if (r) g_variant_unref(r);
    g_clear_error(&err);
    g_free(uri);
  }
  g_object_unref(bus);
  return ok;
}

}  // namespace

std::optional<std::string> open_url(std::string_view url) { return xdg_open(std::string(url)); }

std::optional<std::string> reveal_item_in_dir(const fs::path& path) {
  if (!path.is_absolute()) return "path is not absolute: " + path.string();
  std::error_code ec;
  if (!fs::exists(path, ec)) return ec ? ec.message() : os_error_text(ENOENT);
  if (show_in_file_manager(path)) return std::nullopt;
  // For "/home/u/a.txt" this opens "/home/u"; a folder is opened itself.
  fs::path folder = fs::is_directory(path, ec) ? path : path.parent_path();
  return xdg_open(folder.string());
}

}  // namespace qa::platform
