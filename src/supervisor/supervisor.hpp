#pragma once
// The local orchestration service's supervisor, its stop, the log-paths
// command and the start-up report. The shell calls in at four places:
//   setup_app:            write_startup_diagnostic(app), then a detached
//                         std::thread(backend_thread, app)
//   command dispatcher:   get_backend_log_paths, prepare_shutdown,
//                         prepare_for_update
//   close sequence and window-destroyed handler: prepare_shutdown
// None of these reports a failure; everything goes to the console and the
// log folder.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/folders.hpp"

namespace qa::supervisor {

using platform::AppFolders;

// Writes "quillastro-startup.log" into the log folder (or the temporary
// folder) and one console line naming it. Launches nothing.
void write_startup_diagnostic(const AppFolders& app);

// Environment variable that carries the service's secret to the service.
inline constexpr const char* kServiceSecretVariable = "QUILLASTRO_SERVICE_SECRET";
// The local service's secret of this run: 64 hex digits drawn once per
// process and handed to every launch (in the service's environment) and to
// the page (through the bridge). A listener that this run did not launch
// cannot know it.
const std::string& service_secret();

// Thread body: runs start_backend until there is nothing to supervise.
// Nothing joins it.
void backend_thread(AppFolders app);
void start_backend(const AppFolders& app);
// Starts the back-end thread unless it runs already; false when no thread
// could be started.
bool start_backend_thread(const AppFolders& app);
// The page's Retry: a supervisor that waits (back-off, slow retries, a port
// held by another program) relaunches at once with a fresh back-off series;
// one that has ended (no service folder, a failed first launch) runs again.
// Nothing after a stop, and a running service is left alone.
void retry_backend(const AppFolders& app);

// Ends the service launched by the supervisor and its process group, and
// keeps the supervisor from relaunching it for the rest of the run. Safe to
// call repeatedly and from several threads at once.
void prepare_shutdown();
// prepare_shutdown, then ends every service of ours left on TCP port 8000
// (never another program listening there), then pauses 1.5 s.
void prepare_for_update(const AppFolders& app);

// Answer of "get_backend_log_paths"; absent members serialise as null.
struct BackendLogPaths {
  std::optional<std::string> logDir;
  std::optional<std::string> backendPythonLog;
  std::optional<std::string> stderrStatusLog;
  std::optional<std::string> startupLog;
  std::optional<std::string> error;
};

BackendLogPaths get_backend_log_paths(const AppFolders& app);
// The JSON object with the five keys in order: logDir, backendPythonLog,
// stderrStatusLog, startupLog, error.
nlohmann::ordered_json backend_log_paths_json(const BackendLogPaths& paths);
std::string serialize_backend_log_paths(const BackendLogPaths& paths);

}  // namespace qa::supervisor
