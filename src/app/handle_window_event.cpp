#include <system_error>
#include <thread>

#include "app/app.hpp"
#include "supervisor/supervisor.hpp"

namespace qa {

namespace {

template <class F, class... A>
void spawn_detached(F&& f, A&&... a) {
  try {
    std::thread(std::forward<F>(f), std::forward<A>(a)...).detach();
  } catch (const std::system_error& e) {
    fatal(std::string("failed to spawn thread: ") + e.what());
  }
}

}  // namespace

void handle_window_event(shell::App& app, shell::Window&, const shell::WindowEvent& event) {
  switch (event.kind) {
    case shell::WindowEventKind::CloseRequested:
      // The shell keeps the window open; the page shows its closing overlay
      // while the service stops.
      app.emit("app-close-requested", nullptr);
      spawn_detached(graceful_exit, app.handle());
      spawn_detached(forced_exit_watchdog);
      break;
    case shell::WindowEventKind::Destroyed: supervisor::prepare_shutdown(); break;
    default: break;
  }
}

}  // namespace qa
