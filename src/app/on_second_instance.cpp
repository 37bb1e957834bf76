#include "app/app.hpp"
#include "shell/plugins.hpp"

namespace qa {

void on_second_instance(shell::App& app, std::vector<std::string> args, std::string /*cwd*/) {
  if (auto deep_link = app.state<shell::DeepLinkState>()) shell::handle_deep_link_arguments(app, *deep_link, args);
  // Each step is tried even when the one before failed.
  if (shell::Window* main = app.window("main")) {
    (void)main->unminimize();
    (void)main->show();
    (void)main->set_focus();
  }
}

}  // namespace qa
