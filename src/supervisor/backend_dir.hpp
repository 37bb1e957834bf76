#pragma once
// Where the service lies on disk, and whether something answers on its port.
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

// Owners of the sockets listening on port 8000 that belong to another user,
// each as "uid=<n>, <name>" (the name left out when the system has none),
// each owner once.
std::vector<std::string> foreign_port_owners();

}  // namespace qa::supervisor
