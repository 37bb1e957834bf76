#pragma once
// Our desktop-shell layer: one application with one main loop, windows with a
// web view each, the page protocol, the command bridge, events to the pages
// and plugins. The GTK/WebKitGTK implementation lives in gtk_*.cpp; the rest
// of the program sees only this contract.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/result.hpp"

namespace qa {
struct AppManifest;  // manifest/manifest.hpp
}

namespace qa::shell {

using Json = nlohmann::json;
using commands::CommandResult;

// One admitted call from a page.
struct Invocation {
  std::string plugin;   // "" for the program's own commands
  std::string command;  // command name without the plugin part
  Json args;            // the call's named arguments
  std::string window_label;
  std::string page_url;
};

// Answers a call once. May be called from any thread.
using Reply = std::function<void(CommandResult)>;

enum class WindowEventKind {
  CloseRequested,
  Destroyed,
  Resized,
  Moved,
  Focused,
  Unfocused,
  ScaleFactorChanged,
  ThemeChanged
};

struct WindowEvent {
  WindowEventKind kind;
};

class App;
class EventListeners;

// A top-level window with its web view. Main thread only.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  // Each answers its error text, or nothing on success.
  virtual std::optional<std::string> unminimize() = 0;
  virtual std::optional<std::string> show() = 0;
  virtual std::optional<std::string> set_focus() = 0;
};

// A cheap copy of the application that any thread may own.
class AppHandle {
 public:
  // Ends the event loop; the process then ends with `code`.
  void exit(int code) const;
  // Sends an event to every web view.
  void emit(std::string event, Json payload) const;
  // Runs `fn` on the main thread (dropped when the loop has ended).
  void post(std::function<void(App&)> fn) const;
};

// A plugin: named "plugin:<name>|<command>" in command keys.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Called in the order plugins were added, when the shell starts, before
  // any window exists.
  virtual void initialize(App&) {}
  // Runs `call` and answers through `reply`; false when the plugin has no
  // such command (the caller answers "Command <command> not found").
  virtual bool invoke(App& app, const Invocation& call, const Reply& reply) = 0;
};

// Objects handed out to pages by id ("plugin:resources|close" drops them).
class ResourceTable {
 public:
  std::uint32_t add(std::shared_ptr<void> resource);
  std::shared_ptr<void> get(std::uint32_t rid) const;
  bool close(std::uint32_t rid);

 private:
  std::map<std::uint32_t, std::shared_ptr<void>> items_;
  std::uint32_t next_ = 1;
};

// The running application. Main thread only.
class App {
 public:
  virtual ~App() = default;
  virtual const AppManifest& manifest() const = 0;
  virtual AppHandle handle() const = 0;
  virtual Window* window(std::string_view label) = 0;
  virtual std::vector<Window*> windows() = 0;
  // To every web view's listeners of `event`.
  virtual void emit(const std::string& event, const Json& payload) = 0;
  // To the listeners of the web view `label` only.
  virtual void emit_to(const std::string& label, const std::string& event, const Json& payload) = 0;
  // Ends the event loop, then the process, with `code`.
  virtual void exit(int code) = 0;
  // Starts a new copy of the program with the same arguments, then exits.
  virtual void restart() = 0;
  virtual ResourceTable& resources() = 0;
  // Listeners registered by the pages ("plugin:event|listen").
  virtual EventListeners& listeners() = 0;

  // Per-type state that plugins keep on the application.
  template <class T>
  void manage(std::shared_ptr<T> value) {
    state_[std::type_index(typeid(T))] = std::move(value);
  }
  template <class T>
  std::shared_ptr<T> state() const {
    auto it = state_.find(std::type_index(typeid(T)));
    return it == state_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

  // Hooks that run before the process ends through exit() or restart(),
  // after the windows are gone.
  std::vector<std::function<void()>> before_exit;

 private:
  std::map<std::type_index, std::shared_ptr<void>> state_;
};

using CommandHandler = std::function<CommandResult(App&, const Invocation&)>;
using SetupHook = std::function<std::optional<std::string>(App&)>;
using WindowEventHandler = std::function<void(App&, Window&, const WindowEvent&)>;

// Collects what the application is made of; run() starts it.
class Builder {
 public:
  // The program's own commands: their names (checked by admission) and the
  // handler that runs an admitted one.
  Builder& invoke_handler(std::span<const std::string_view> names, CommandHandler handler);
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& setup(SetupHook hook);
  Builder& on_window_event(WindowEventHandler handler);
  // The local service's secret of this run, handed to the page by the
  // bridge script.
  Builder& service_secret(std::string secret);

  // Runs the application until it ends. A failed set-up hook ends the process
  // with code 101 after its error on standard error; an exit request ends the
  // process with its code. Returns an error text when the shell cannot start.
  std::optional<std::string> run(const AppManifest& context);

 private:
  std::span<const std::string_view> own_commands_;
  CommandHandler handler_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupHook setup_;
  WindowEventHandler window_event_;
  std::string service_secret_;
};

// Ends the process at once with `code`, after flushing the standard streams;
// no destructor or exit handler runs, so nothing races threads still running.
[[noreturn]] void end_process(int code);

}  // namespace qa::shell
