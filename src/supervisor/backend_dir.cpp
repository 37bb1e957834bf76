#include "supervisor/backend_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/port.hpp"
#include "supervisor/state.hpp"
#include "supervisor/text.hpp"

namespace qa::supervisor {
namespace fs = std::filesystem;

namespace {

constexpr int kWalkFolders = 16;

std::optional<fs::path> candidate_under(const fs::path& base) {
  for (fs::path c : {base / "backend", base / "resources" / "backend"})
    if (has_backend_entry(c)) return c;
  return std::nullopt;
}

}  // namespace

bool has_backend_entry(const fs::path& dir) {
  struct stat st {};
  fs::path entry = dir / "app" / "main.py";
  return ::stat(entry.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::optional<fs::path> find_backend_dir(const platform::AppFolders& app) {
  if (app.resource) {
    if (auto hit = candidate_under(*app.resource)) {
      console_err("[INFO] Backend embarqué (resources): " + quoted(*hit));
      return hit;
    }
  }
  if (app.executable_error || !app.executable.has_parent_path()) return std::nullopt;
  fs::path current = app.executable.parent_path();
  for (int i = 1;; ++i) {
    if (auto hit = candidate_under(current)) {
      console_err("[INFO] Backend développement (remontée depuis exe): " + quoted(*hit));
      return hit;
    }
    if (current == current.root_path() || !current.has_parent_path() || i == kWalkFolders) return std::nullopt;
    current = current.parent_path();
  }
}

bool backend_port_open() { return platform::loopback_port_open(kBackendPort); }

std::vector<std::string> foreign_port_owners() {
  const uid_t me = ::getuid();
  std::vector<std::string> owners;
  for (const auto& l : platform::port_listeners(kBackendPort)) {
    if (l.uid == me) continue;
    std::string owner = "uid=" + std::to_string(l.uid);
    if (std::string name = platform::user_name(l.uid); !name.empty()) owner += ", " + path_text(name);
    if (std::find(owners.begin(), owners.end(), owner) == owners.end()) owners.push_back(owner);
  }
  return owners;
}

}  // namespace qa::supervisor
