#pragma once
// Where the service lies on disk, and whether something answers on its port.
#include <filesystem>
#include <optional>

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

}  // namespace qa::supervisor
