#pragma once
// One launch of the service: interpreter choice, command line, data folder,
// and the standard-error redirection with its status file.
#include <filesystem>
#include <string_view>

#include "platform/folders.hpp"
#include "platform/process.hpp"

namespace qa::supervisor {

// Tries <dir>/python-embed/bin/python3, <dir>/venv/bin/python, then python3
// and python from PATH; a not-found failure moves on, any other stops.
platform::LaunchResult spawn_backend_process(const platform::AppFolders& app, const std::filesystem::path& service_dir);

// Opens <log>/backend-python.log for appending and rewrites the status file.
// Returns the descriptor for the child's standard error, or -1 (discard).
// The caller closes it after the launch attempt.
int open_backend_stderr(const platform::AppFolders& app);
void write_stderr_status_file(const std::filesystem::path& log_dir, const std::filesystem::path& stderr_log, bool ok,
                              std::string_view detail);

}  // namespace qa::supervisor
