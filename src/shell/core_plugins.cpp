/*
 * Answers page calls for app facts, event listeners, path arithmetic and closing resources. A call
 * arrives as an Invocation, the plugin matches its command name, reads its arguments and answers
 * through `reply`. The result of `invoke` tells route_call whether the command was known: on false
 * it sends its own "not found" answer, so a branch that has already replied must return true or
 * the page gets two answers. The plugins hold no fields; listeners and open resources live in App.
 * The path functions at the end work on text alone, while base_directory looks up the user's
 * folders.
 */
#include "shell/core_plugins.hpp"

#include "manifest/manifest.hpp"
#include "platform/folders.hpp"
#include "shell/bridge.hpp"
#include "shell/plugin_util.hpp"

namespace qa::shell {
namespace fs = std::filesystem;

namespace {

// Version of this shell layer, answered by the framework-version query.
constexpr const char* kShellVersion = "1.0.0";

class AppPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "app"; }
  bool invoke(App& app, const Invocation& call, const Reply& reply) override {
    const auto& m = app.manifest();
    if (call.command == "version") return ok(reply, m.package.version);
    if (call.command == "name") return ok(reply, m.package.name);
    if (call.command == "identifier") return ok(reply, m.identifier);
    if (call.command == "shell_version") return ok(reply, kShellVersion);
    // Not installed from a package: no bundle type.
    if (call.command == "bundle_type") return ok(reply, nullptr);
    return false;
  }
};

// Links page callbacks to events: `listen` stores the page's handler number and returns an id, and
// the page gives that id back to `unlisten`.
class EventPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "event"; }
  bool invoke(App& app, const Invocation& call, const Reply& reply) override {
    if (call.command == "listen") {
      auto event = arg<std::string>(call, "event", reply);
      // A missing result means `arg` has already answered with the error, hence true and no second
      // reply; the same pattern follows each `arg` call below.
      if (!event) return true;
      auto handler = arg<std::uint64_t>(call, "handler", reply);
      if (!handler) return true;
      // The listener is filed under the caller's window label, taken from the call and not from
      // the page's arguments, so forget_webview must be given this same label to drop it.
      return ok(reply, app.listeners().listen(*event, call.window_label, *handler));
    }
    if (call.command == "unlisten") {
      auto event = arg<std::string>(call, "event", reply);
      if (!event) return true;
      auto id = arg<std::uint32_t>(call, "eventId", reply);
      if (!id) return true;
      // Event and id must both match. An id that is unknown or already removed changes nothing and
      // still gets a success answer.
      app.listeners().unlisten(*event, *id);
      return ok(reply);
    }
    if (call.command == "emit" || call.command == "emit_to") {
      auto event = arg<std::string>(call, "event", reply);
      if (!event) return true;
      const Json* payload = optional_arg(call, "payload");
      // A missing payload is delivered as JSON null, so listeners find the field in every event.
      Json value = payload ? *payload : Json(nullptr);
      const Json* target = call.command == "emit_to" ? optional_arg(call, "target") : nullptr;
      // The target may be a plain string or an object with a string "label". With neither, the
      // label stays unset and the event goes out through `emit`.
      std::optional<std::string> label;
      if (target && target->is_string()) label = target->get<std::string>();
      if (target && target->is_object() && target->contains("label") && (*target)["label"].is_string())
        label = (*target)["label"].get<std::string>();
      if (label) app.emit_to(*label, *event, value);
      else app.emit(*event, value);
      return ok(reply);
    }
    return false;
  }
};

class PathPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "path"; }
  bool invoke(App& app, const Invocation& call, const Reply& reply) override {
    const std::string& c = call.command;
    if (c == "resolve_directory") {
      auto dir = arg<std::string>(call, "directory", reply);
      if (!dir) return true;
      auto base = base_directory(*dir, app.manifest().identifier);
      // Covers unknown names and also known ones whose folder this system does not provide.
      if (!base) return fail(reply, "unknown path");
      fs::path out = *base;
      if (const Json* p = optional_arg(call, "path"); p && p->is_string()) {
        fs::path rel(p->get<std::string>());
        // Compared component by component: "a/../b" is refused though it would stay inside the
        // base, while "a..b" is an ordinary name and passes.
        for (const auto& part : rel)
          if (part == "..") return fail(reply, "cannot traverse directory, rewrite the path without the use of `../`");
        // Appending an absolute path with `/=` would discard the base folder and leave the page's
        // path alone.
        if (rel.is_absolute()) return fail(reply, "path must be relative: " + rel.string());
        out /= rel;
      }
      return ok(reply, out.string());
    }
    if (c == "resolve" || c == "join") {
      auto parts = arg<std::vector<std::string>>(call, "paths", reply);
      if (!parts) return true;
      std::error_code ec;
      // The error_code form does not throw; on failure cwd is empty and `resolve` then yields a
      // path that may stay relative.
      fs::path cwd = fs::current_path(ec);
      return ok(reply, c == "join" ? join_paths(*parts) : resolve_paths(*parts, cwd));
    }
    auto path = arg<std::string>(call, "path", reply);
    if (!path) return true;
    fs::path p(*path);
    if (c == "normalize") return ok(reply, normalize_path(*path));
    if (c == "is_absolute") return ok(reply, p.is_absolute());
    if (c == "dirname") {
      // Normalizing first drops a trailing slash, so "/a/b/" gives "/a" and not "/a/b". A bare
      // name such as "a" has no parent and fails.
      fs::path parent = fs::path(normalize_path(*path)).parent_path();
      if (parent.empty()) return fail(reply, "Couldn't get the parent directory");
      return ok(reply, parent.string());
    }
    if (c == "extname") {
      std::string ext = p.filename().extension().string();
      // An extension includes its dot, so a size below 2 means none ("README", ".bashrc") or a
      // lone dot ("a."). "a.tar.gz" gives "gz".
      if (ext.size() < 2) return fail(reply, "Couldn't get the extension of the file");
      return ok(reply, ext.substr(1));
    }
    if (c == "basename") {
      std::string base = fs::path(normalize_path(*path)).filename().string();
      if (base.empty() || base == "." || base == "/") return fail(reply, "Couldn't get the basename");
      if (const Json* e = optional_arg(call, "ext"); e && e->is_string()) {
        std::string ext = e->get<std::string>();
        // The suffix is matched as plain text: "b.txt" with ".txt" gives "b", with "txt" gives
        // "b.". A name equal to the suffix is kept whole, so the result is never empty.
        if (!ext.empty() && base.size() > ext.size() && base.ends_with(ext)) base.resize(base.size() - ext.size());
      }
      return ok(reply, base);
    }
    return false;
  }
};

class ResourcesPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "resources"; }
  bool invoke(App& app, const Invocation& call, const Reply& reply) override {
    if (call.command != "close") return false;
    auto rid = arg<std::uint32_t>(call, "rid", reply);
    if (!rid) return true;
    // Closing removes the table's own reference, so a second close of the same id fails; the
    // object itself lives on while another shared_ptr holds it.
    if (!app.resources().close(*rid)) return fail(reply, "resource id " + std::to_string(*rid) + " is invalid");
    return ok(reply);
  }
};

}  // namespace

std::vector<std::unique_ptr<Plugin>> make_core_plugins() {
  std::vector<std::unique_ptr<Plugin>> out;
  out.push_back(std::make_unique<AppPlugin>());
  out.push_back(std::make_unique<EventPlugin>());
  out.push_back(std::make_unique<PathPlugin>());
  out.push_back(std::make_unique<ResourcesPlugin>());
  return out;
}

// Maps a directory name from the page to a folder, case-sensitively. The `identifier` keeps this
// app's config and cache apart from those of other programs.
std::optional<fs::path> base_directory(std::string_view name, const std::string& identifier) {
  using platform::user_folder;
  using platform::UserFolder;
  auto folders = platform::resolve_app_folders();
  // Appends only when the user folder is known; otherwise the absence is passed on, not turned
  // into a bare relative path.
  auto under = [&](UserFolder f, const fs::path& rest) -> std::optional<fs::path> {
    auto base = user_folder(f);
    return base ? std::optional<fs::path>(*base / rest) : std::nullopt;
  };
  if (name == "appLocalData" || name == "appData") return folders.local_data;
  if (name == "appLog") return folders.log;
  if (name == "appConfig") return under(UserFolder::Config, identifier);
  if (name == "appCache") return under(UserFolder::Cache, identifier);
  if (name == "resource") return folders.resource;
  if (name == "temp") return folders.temp;
  if (name == "executable")
    return folders.executable.empty() ? std::nullopt : std::optional(folders.executable.parent_path());
  if (name == "config") return user_folder(UserFolder::Config);
  if (name == "data" || name == "localData") return user_folder(UserFolder::Data);
  if (name == "cache") return user_folder(UserFolder::Cache);
  if (name == "home") return user_folder(UserFolder::Home);
  if (name == "runtime") return user_folder(UserFolder::Runtime);
  if (name == "font") return under(UserFolder::Data, "fonts");
  if (name == "audio") return user_folder(UserFolder::Audio);
  if (name == "desktop") return user_folder(UserFolder::Desktop);
  if (name == "document") return user_folder(UserFolder::Document);
  if (name == "download") return user_folder(UserFolder::Download);
  if (name == "picture") return user_folder(UserFolder::Picture);
  if (name == "public") return user_folder(UserFolder::Public);
  if (name == "template") return user_folder(UserFolder::Template);
  if (name == "video") return user_folder(UserFolder::Video);
  return std::nullopt;
}

// Purely lexical: the disk is not read and links are not followed. "a/./b/../c/" becomes "a/c",
// "a/.." becomes ".", and the root "/" keeps its slash.
std::string normalize_path(std::string_view path) {
  if (path.empty()) return ".";
  std::string s = fs::path(path).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s.empty() ? "." : s;
}

// Empty parts are skipped, so ["/a", "", "/b"] gives "/a/b"; with nothing left the result is ".".
std::string join_paths(const std::vector<std::string>& parts) {
  fs::path out;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    // Joining never restarts at an absolute part.
    out = out.empty() ? fs::path(p) : out / fs::path(p).relative_path();
  }
  return normalize_path(out.string());
}

// Works like successive directory changes from `cwd`: with "/a/b", ["../x"] gives "/a/x" and ["x",
// "/y"] gives "/y".
std::string resolve_paths(const std::vector<std::string>& parts, const fs::path& cwd) {
  fs::path out = cwd;
  for (const auto& p : parts)
    if (!p.empty()) out /= p;  // an absolute part starts over
  return normalize_path(out.string());
}

}  // namespace qa::shell
