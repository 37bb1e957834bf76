#include <system_error>
#include <thread>

#include "app/app.hpp"
#include "platform/folders.hpp"
#include "shell/plugins.hpp"
#include "supervisor/supervisor.hpp"

namespace qa {

std::optional<std::string> setup_app(shell::App& app) {
  auto deep_link = app.state<shell::DeepLinkState>();
  if (!deep_link) fatal("internal error: the deep-link handler has no state");
  // A failed registration stops here: no start-up report, no service.
  if (auto err = shell::register_deep_link_schemes(app, *deep_link)) return err;
  platform::AppFolders folders = platform::resolve_app_folders();
  supervisor::write_startup_diagnostic(folders);
  try {
    std::thread(supervisor::backend_thread, folders).detach();
  } catch (const std::system_error& e) {
    fatal(std::string("failed to spawn thread: ") + e.what());
  }
  return std::nullopt;
}

}  // namespace qa
