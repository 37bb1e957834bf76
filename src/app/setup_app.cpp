/*
 * Hook that run gives to the builder, with two ways to fail. A scheme registration error is
 * returned to the caller, while a missing deep-link state or a back-end thread that does not start
 * goes to fatal.
 */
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
  if (!supervisor::start_backend_thread(folders)) fatal("failed to spawn thread: the back-end thread");
  return std::nullopt;
}

}  // namespace qa
