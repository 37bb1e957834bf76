#include "platform/url_scheme.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/process.hpp"

namespace qa::platform {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> xdg_dir(const char* var, const char* fallback) {
  if (const char* v = std::getenv(var); v && *v == '/') return fs::path(v);
  if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h) / fallback;
  return std::nullopt;
}

// The file a path names once its symbolic links are followed (a link that
// points nowhere yet names its target), so that a rename replaces the
// target and leaves the link in place.
fs::path through_links(fs::path path) {
  std::error_code ec;
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(path, ec)); ++hops) {
    fs::path target = fs::read_symlink(path, ec);
    if (ec) break;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

// Writes through a temporary file and a rename, so a reader never sees half a file.
std::optional<std::string> write_file_atomic(const fs::path& link, const std::string& text) {
  const fs::path path = through_links(link);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
  fs::path tmp = path;
  tmp += ".tmp";
  // A file that is replaced keeps its mode (a private mimeapps.list stays private).
  struct stat st {};
  const bool existed = ::stat(path.c_str(), &st) == 0;
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, existed ? 0600 : 0644);
  if (fd < 0) return os_error_text(errno);
  if (existed && fchmod(fd, st.st_mode & 07777) != 0) {
    int e = errno;
    close(fd);
    unlink(tmp.c_str());
    return os_error_text(e);
  }
  std::string_view rest = text;
  while (!rest.empty()) {
    ssize_t n = write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      close(fd);
      unlink(tmp.c_str());
      return os_error_text(e);
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (close(fd) != 0 || rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    unlink(tmp.c_str());
    return os_error_text(e);
  }
  return std::nullopt;
}

std::string trim(std::string_view s) {
  auto b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t\r");
  return std::string(s.substr(b, e - b + 1));
}

}  // namespace

std::string handler_desktop_id(const SchemeRegistration& reg) {
  return reg.identifier + ".url-" + reg.scheme + ".desktop";
}

std::string exec_quote(std::string_view arg) {
  // Desktop entries: quote arguments holding reserved characters; inside
  // quotes escape " ` $ \ with a backslash; "%" is written "%%". The key
  // file format then doubles every backslash once more and escapes
  // newline, tab and carriage return.
  bool plain = !arg.empty() && arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`=%") == std::string_view::npos;
  std::string q;
  if (plain) {
    q = arg;
  } else {
    q = "\"";
    for (char c : arg) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') q.push_back('\\');
      if (c == '%') q.push_back('%');
      q.push_back(c);
    }
    q.push_back('"');
  }
  // A control character would end or change the Exec line: written as the
  // key file's escapes.
  std::string out;
  for (char c : q) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else out.push_back(c);
  }
  return out;
}

std::string handler_desktop_entry(const SchemeRegistration& reg) {
  std::string out;
  out += "[Desktop Entry]\n";
  out += "Type=Application\n";
  out += "Name=" + reg.product_name + "\n";
  out += "Comment=URL:" + reg.identifier + " protocol\n";
  out += "Exec=" + exec_quote(reg.executable.string()) + " %u\n";
  out += "Terminal=false\n";
  out += "NoDisplay=true\n";
  out += "MimeType=x-scheme-handler/" + reg.scheme + ";\n";
  return out;
}

std::string with_default_handler(std::string_view mimeapps, std::string_view mime, std::string_view desktop_id) {
  const std::string group = "[Default Applications]";
  const std::string entry = std::string(mime) + "=" + std::string(desktop_id) + ";";
  std::istringstream in{std::string(mimeapps)};
  std::string line, out;
  bool in_group = false, seen_group = false, written = false;
  while (std::getline(in, line)) {
    std::string t = trim(line);
    if (!t.empty() && t.front() == '[') {
      if (in_group && !written) {
        out += entry + "\n";
        written = true;
      }
      in_group = t == group;
      seen_group = seen_group || in_group;
    } else if (in_group) {
      auto eq = t.find('=');
      if (eq != std::string::npos && trim(std::string_view(t).substr(0, eq)) == mime) {
        if (!written) out += entry + "\n";
        written = true;
        continue;
      }
    }
    out += line + "\n";
  }
  if (!written) {
    if (!seen_group) {
      if (!out.empty() && out.substr(out.size() >= 2 ? out.size() - 2 : 0) != "\n\n") out += "\n";
      out += group + "\n";
    }
    out += entry + "\n";
  }
  return out;
}

std::optional<std::string> register_url_scheme(const SchemeRegistration& reg) {
  auto data = xdg_dir("XDG_DATA_HOME", ".local/share");
  auto config = xdg_dir("XDG_CONFIG_HOME", ".config");
  if (!data || !config) return std::string("unknown path");
  std::string id = handler_desktop_id(reg);
  if (auto err = write_file_atomic(*data / "applications" / id, handler_desktop_entry(reg))) return err;

  fs::path mimeapps = *config / "mimeapps.list";
  std::string current;
  {
    std::ifstream f(mimeapps, std::ios::binary);
    if (f) current.assign(std::istreambuf_iterator<char>(f), {});
  }
  std::string next = with_default_handler(current, "x-scheme-handler/" + reg.scheme, id);
  if (next == current) return std::nullopt;
  return write_file_atomic(mimeapps, next);
}

}  // namespace qa::platform
