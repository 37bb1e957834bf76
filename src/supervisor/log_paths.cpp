/*
 * Gathers the paths of the log files and turns them into JSON, as an object or as text.
 */
#include "supervisor/supervisor.hpp"
#include "supervisor/text.hpp"

namespace qa::supervisor {

BackendLogPaths get_backend_log_paths(const AppFolders& app) {
  BackendLogPaths p;
  if (app.log) {
    p.logDir = path_text(*app.log);
    // This name and the next must match those that launch.cpp writes to.
    p.backendPythonLog = path_text(*app.log / "backend-python.log");
    p.stderrStatusLog = path_text(*app.log / "backend-stderr-status.log");
    p.startupLog = path_text(*app.log / "quillastro-startup.log");
  } else {
    // Without a log folder only the startup log has a place, under the temporary folder; the other
    // paths stay unset.
    p.startupLog = path_text(app.temp / "quillastro-startup.log");
    p.error = platform::kUnknownPath;
  }
  return p;
}

nlohmann::ordered_json backend_log_paths_json(const BackendLogPaths& p) {
  // An unset value becomes null, so all five keys are present either way.
  auto value = [](const std::optional<std::string>& s) -> nlohmann::ordered_json {
    return s ? nlohmann::ordered_json(*s) : nlohmann::ordered_json(nullptr);
  };
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["logDir"] = value(p.logDir);
  j["backendPythonLog"] = value(p.backendPythonLog);
  j["stderrStatusLog"] = value(p.stderrStatusLog);
  j["startupLog"] = value(p.startupLog);
  j["error"] = value(p.error);
  return j;
}

std::string serialize_backend_log_paths(const BackendLogPaths& p) { return backend_log_paths_json(p).dump(); }

}  // namespace qa::supervisor
