/*
 * Locates the service's folder on disk and sorts the listeners on its port into leftovers of an
 * earlier run and foreign programs. The folder found here is what callers hand to port_holders,
 * which needs it to recognise a leftover service. The argument list serves twice, as the command
 * line of a launch and as the pattern a running process is matched against, so both sides change
 * together.
 */
#include "supervisor/backend_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/port.hpp"
#include "platform/process.hpp"
#include "supervisor/state.hpp"
#include "supervisor/text.hpp"

namespace qa::supervisor {
namespace fs = std::filesystem;

namespace {

// Counts the executable's own folder, so the walk climbs at most 15 levels above it.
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
    // The root is its own parent, so without this test the walk would search it again until the
    // cap. From /opt/app/bin the folders tried are /opt/app/bin, /opt/app, /opt and /.
    if (current == current.root_path() || !current.has_parent_path() || i == kWalkFolders) return std::nullopt;
    current = current.parent_path();
  }
}

bool backend_port_open() { return platform::loopback_port_open(kBackendPort); }

const std::vector<std::string>& service_arguments() {
  static const std::vector<std::string> args = {"-m",        "uvicorn", "app.main:app", "--host",
                                                "127.0.0.1", "--port",  "8000"};
  return args;
}

namespace {

// A service that a launch of ours started: an interpreter, then exactly the
// service's arguments, in the service folder.
bool is_our_service(pid_t pid, const fs::path& service_dir) {
  const auto argv = platform::process_arguments(pid);
  const auto& args = service_arguments();
  // The interpreter in argv[0] varies between launches and is not compared. With 7 arguments argv
  // must hold exactly 8 entries; testing the size first also keeps std::equal within argv and
  // rejects an empty one.
  if (argv.size() != args.size() + 1 || !std::equal(args.begin(), args.end(), argv.begin() + 1)) return false;
  std::error_code ec;
  const fs::path cwd = platform::process_folder(pid);
  // Compares the folders themselves, not their spelling, so a path through a link still matches;
  // an error counts as no match.
  return !cwd.empty() && fs::equivalent(cwd, service_dir, ec);
}

}  // namespace

PortHolders port_holders(const std::optional<fs::path>& service_dir) {
  PortHolders h;
  const uid_t me = ::getuid();
  bool mine = false;
  for (const auto& l : platform::port_listeners(kBackendPort)) {
    if (l.uid == me) {
      mine = true;
      continue;
    }
    std::string owner = "uid=" + std::to_string(l.uid);
    if (std::string name = platform::user_name(l.uid); !name.empty()) owner += ", " + path_text(name);
    if (std::find(h.other_users.begin(), h.other_users.end(), owner) == h.other_users.end())
      h.other_users.push_back(owner);
  }
  // Processes are looked up only when a socket belongs to this user.
  if (!mine) return h;
  const auto pids = platform::listening_processes(kBackendPort);
  for (pid_t pid : pids) {
    // Without a service folder nothing counts as stale, so callers that end stale processes end
    // none.
    if (service_dir && is_our_service(pid, *service_dir)) h.stale.push_back(pid);
    else h.other_programs.push_back("pid=" + std::to_string(pid) + ", " + path_text(platform::process_name(pid)));
  }
  // A socket of this user whose process cannot be seen (another process
  // namespace) is still not ours.
  if (pids.empty()) h.other_programs.push_back("uid=" + std::to_string(me) + ", processus introuvable");
  return h;
}

}  // namespace qa::supervisor
