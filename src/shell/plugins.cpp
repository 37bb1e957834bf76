/*
 * Connects services of the operating system to the shell as plugins: a single running instance,
 * exit and restart, links with the program's own schemes, and opening URLs or revealing files.
 * Plugins with start-up work do it in initialize, before any window exists; page calls arrive
 * later through invoke, which returns true once it has replied and false for a command it does not
 * know. The link state is created by its plugin and stored on the application by type, where the
 * two free functions at the end work on the same structure. Those functions expect that state to
 * be passed in by their caller.
 */
#include "shell/plugins.hpp"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "capabilities/capabilities.hpp"
#include "manifest/manifest.hpp"
#include "platform/folders.hpp"
#include "platform/opener.hpp"
#include "platform/single_instance.hpp"
#include "platform/url_scheme.hpp"
#include "shell/bridge.hpp"
#include "shell/plugin_util.hpp"

namespace qa::shell {
namespace fs = std::filesystem;

namespace {

// Works through initialize alone: it claims the instance guard, then either ends this process or
// listens for later launches and passes their arguments to the callback.
class SingleInstancePlugin final : public Plugin {
 public:
  explicit SingleInstancePlugin(SecondInstanceCallback cb) : callback_(std::move(cb)) {}
  std::string_view name() const override { return "single-instance"; }

  void initialize(App& app) override {
    platform::Handover mine;
    std::error_code ec;
    // If the working folder cannot be read, the error code form yields an empty path and the
    // launch goes on with an empty cwd.
    mine.cwd = fs::current_path(ec).string();
    mine.args = platform::own_command_line();
    auto claim = platform::claim_single_instance(app.manifest().identifier, mine);
    // Does not return. It is tested before the missing guard, because that branch lets the program
    // carry on, which a launch that has handed over must not do.
    if (claim.handed_over) end_process(0);
    if (!claim.guard) {
      // Without the guard the program still runs; a second launch then opens a second window.
      std::fprintf(stderr, "[WARN] Garde d'instance unique indisponible : %s\n", claim.error.c_str());
      return;
    }
    guard_ = std::move(claim.guard);
    AppHandle handle = app.handle();
    // The listener captures copies of the handle and the callback, not the application, which
    // belongs to the main thread. Posting moves the work there, as the callback's contract
    // demands, and the mutable lambda can move the strings out instead of copying them.
    guard_->listen([handle, cb = callback_](platform::Handover h) {
      handle.post([cb, h = std::move(h)](App& a) mutable { cb(a, std::move(h.args), std::move(h.cwd)); });
    });
    // A restarted copy must find the guard free.
    app.before_exit.push_back([this] { guard_->release(); });
  }

  bool invoke(App&, const Invocation&, const Reply&) override { return false; }

 private:
  SecondInstanceCallback callback_;
  // Null until the claim succeeds. The exit hook is added only after that, so it does not meet a
  // null guard, but it captures this plugin, which must therefore live until the hooks have run.
  std::unique_ptr<platform::InstanceGuard> guard_;
};

class ProcessPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "process"; }
  bool invoke(App& app, const Invocation& call, const Reply& reply) override {
    if (call.command == "restart") {
      app.restart();
      return ok(reply);
    }
    if (call.command == "exit") {
      int code = 0;
      // An absent or null code means 0. A value that is present must read as an int; otherwise the
      // error is the answer and the program keeps running.
      if (optional_arg(call, "code")) {
        auto c = arg<int>(call, "code", reply);
        if (!c) return true;
        code = *c;
      }
      app.exit(code);
      return ok(reply);
    }
    return false;
  }
};

// Keeps the last link that arrived and tells pages about it on request. Links from later launches
// are written into the same state by handle_deep_link_arguments.
class DeepLinkPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "deep-link"; }
  void initialize(App& app) override {
    auto state = std::make_shared<DeepLinkState>();
    state->schemes = app.manifest().deep_link_schemes;
    // A first launch through a link starts with that link as the current one.
    state->current = deep_link_from_args(platform::own_command_line(), state->schemes);
    // Sharing the pointer lets other code reach this state by its type; invoke looks it up again
    // in the same way.
    app.manage(state);
  }
  bool invoke(App& app, const Invocation& call, const Reply& reply) override {
    if (call.command != "get_current") return false;
    auto state = app.state<DeepLinkState>();
    if (!state || !state->current) return ok(reply, nullptr);
    // One link is still sent as a list, the same form as the event's payload; no link is sent as
    // null.
    return ok(reply, nlohmann::ordered_json::array({*state->current}));
  }
};

class OpenerPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "opener"; }
  bool invoke(App&, const Invocation& call, const Reply& reply) override {
    if (call.command == "open_url") {
      auto url = arg<std::string>(call, "url", reply);
      if (!url) return true;
      std::optional<std::string> with;
      if (const Json* w = optional_arg(call, "with"); w && w->is_string()) with = w->get<std::string>();
      // The check has to precede the opening: its error ends the call before the platform is asked
      // to do anything.
      if (auto err = check_open_url(resolved_capabilities(), *url, with)) return fail(reply, *err);
      if (auto err = platform::open_url(*url)) return fail(reply, *err);
      return ok(reply);
    }
    if (call.command == "reveal_item_in_dir") {
      std::vector<std::string> paths;
      // A string under "path" wins and "paths" is then ignored. Otherwise "paths" is required, and
      // an error names that key.
      if (const Json* p = optional_arg(call, "path"); p && p->is_string()) {
        paths.push_back(p->get<std::string>());
      } else {
        auto list = arg<std::vector<std::string>>(call, "paths", reply);
        if (!list) return true;
        paths = *list;
      }
      // Stops at the first failure, with the earlier items already revealed. An empty list
      // succeeds without doing anything.
      for (const auto& p : paths)
        if (auto err = platform::reveal_item_in_dir(p)) return fail(reply, *err);
      return ok(reply);
    }
    return false;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_single_instance_plugin(SecondInstanceCallback callback) {
  return std::make_unique<SingleInstancePlugin>(std::move(callback));
}
std::unique_ptr<Plugin> make_process_plugin() { return std::make_unique<ProcessPlugin>(); }
std::unique_ptr<Plugin> make_deep_link_plugin() { return std::make_unique<DeepLinkPlugin>(); }
std::unique_ptr<Plugin> make_opener_plugin() { return std::make_unique<OpenerPlugin>(); }

// All schemes point at the same executable, so its path is looked up once, and a failure there
// registers nothing. A later failure leaves the schemes before it registered.
std::optional<std::string> register_deep_link_schemes(App& app, const DeepLinkState& state) {
  std::error_code ec;
  fs::path exe = platform::executable_path(ec);
  if (ec) return ec.message();
  for (const auto& scheme : state.schemes) {
    platform::SchemeRegistration reg{scheme, app.manifest().identifier, app.manifest().product_name, exe};
    if (auto err = platform::register_url_scheme(reg)) return err;
  }
  return std::nullopt;
}

void handle_deep_link_arguments(App& app, DeepLinkState& state, const std::vector<std::string>& args) {
  auto url = deep_link_from_args(args, state.schemes);
  if (!url) return;
  // Stored before the event goes out, so a page that reacts by asking for the current link gets
  // the new one.
  state.current = *url;
  app.emit("deep-link://new-url", Json::array({*url}));
}

}  // namespace qa::shell
