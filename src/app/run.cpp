/*
 * Hands the command handler, the plugins and the window hooks to a shell::Builder, then runs it on
 * the manifest built by build_application_context. The application folders are resolved again for
 * each command call, not captured once. An error text returned by the event loop ends in fatal.
 */
#include "app/app.hpp"
#include "commands/dispatch.hpp"
#include "platform/folders.hpp"
#include "shell/plugins.hpp"
#include "supervisor/supervisor.hpp"

namespace qa {

void run() {
  shell::Builder builder;
  builder.invoke_handler(commands::own_command_names(), [](shell::App&, const shell::Invocation& call) {
    return commands::dispatch_command(call.command, call.args, platform::resolve_app_folders());
  });
  builder.plugin(shell::make_single_instance_plugin(on_second_instance))
      .plugin(shell::make_updater_plugin())
      .plugin(shell::make_process_plugin())
      .plugin(shell::make_deep_link_plugin())
      .plugin(shell::make_opener_plugin());
  builder.setup(setup_app);
  builder.on_window_event(handle_window_event);
  builder.service_secret(supervisor::service_secret());
  const AppManifest& context = build_application_context();
  if (auto err = builder.run(context)) fatal("error while running the application: " + *err);
}

}  // namespace qa
