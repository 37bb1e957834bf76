#pragma once
// Where the service lies on disk, and whether something answers on its port.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/folders.hpp"

namespace qa::supervisor {

// First of <base>/backend and <base>/resources/backend holding app/main.py,
// under the resource folder, then under the executable's folder and its
// ancestors (16 folders in all). Prints one line when found.
std::optional<std::filesystem::path> find_backend_dir(const platform::AppFolders& app);
// True when <dir>/app/main.py exists (links followed) and is not a folder.
bool has_backend_entry(const std::filesystem::path& dir);
// True when 127.0.0.1:8000 accepts a TCP connection.
bool backend_port_open();

// The service's arguments after the interpreter, as every launch passes them.
const std::vector<std::string>& service_arguments();

// Who listens on port 8000 (any local address).
struct PortHolders {
  // Services of ours left by an earlier run: this user's processes running
  // the service's command line in `service_dir`. The only listeners the
  // program ever ends.
  std::vector<pid_t> stale;
  // Another user's listeners, each owner once as "uid=<n>, <name>" (the name
  // left out when the system has none).
  std::vector<std::string> other_users;
  // This user's other listeners, each as "pid=<n>, <name>": the user's own
  // programs, never ended.
  std::vector<std::string> other_programs;

  bool empty() const { return stale.empty() && other_users.empty() && other_programs.empty(); }
  bool foreign() const { return !other_users.empty() || !other_programs.empty(); }
};
PortHolders port_holders(const std::optional<std::filesystem::path>& service_dir);

}  // namespace qa::supervisor
