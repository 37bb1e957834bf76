#pragma once
// Start-up, framework wiring and the window close sequence of the program.
#include <string>
#include <vector>

#include "manifest/manifest.hpp"
#include "shell/shell.hpp"

namespace qa {

// Builds and runs the application; returns only when the event loop returns
// without error. Every failure ends the process with code 101.
void run();

// Body of the context thread: the application context (manifest with its
// capabilities and the embedded asset table).
const AppManifest& manifest_thread();
// Runs manifest_thread on its own thread (8 MiB stack) and waits for it.
const AppManifest& build_application_context();

// Set-up hook: registers the URL schemes, writes the start-up report and
// starts the back-end thread. An error abandons start-up.
std::optional<std::string> setup_app(shell::App& app);

// A second launch reached this instance.
void on_second_instance(shell::App& app, std::vector<std::string> args, std::string cwd);

// Every event of every window.
void handle_window_event(shell::App& app, shell::Window& window, const shell::WindowEvent& event);

// Close sequence threads.
void graceful_exit(shell::AppHandle app);
void forced_exit_watchdog();

// Writes `text` to standard error and ends the process with code 101.
[[noreturn]] void fatal(const std::string& text);

}  // namespace qa
