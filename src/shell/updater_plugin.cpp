// The updater plugin: "check", "download", "install" and
// "download_and_install" over src/updater/. Network and disk work runs on a
// thread of its own; answers and progress come back through the main loop.
//
// "check" answers null, or {rid, currentVersion, version, date, body, rawJson};
// the other commands take that {rid}. While downloading, the calling window's
// listeners of "updater://download-progress" get {rid, event: "Started",
// data: {contentLength}}, then {rid, event: "Progress", data: {chunkLength}}
// per chunk, then {rid, event: "Finished"}.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "manifest/manifest.hpp"
#include "platform/folders.hpp"
#include "shell/core_plugins.hpp"
#include "shell/plugin_util.hpp"
#include "shell/plugins.hpp"
#include "updater/updater.hpp"

namespace qa::shell {
namespace fs = std::filesystem;

namespace {

constexpr const char* kProgressEvent = "updater://download-progress";

// One update found by a check; the page refers to it by resource id.
struct PendingUpdate {
  updater::Update update;
  std::mutex mutex;
  bool busy = false;  // a download or an install runs
  fs::path file;      // the verified download, once there

  ~PendingUpdate() {
    std::error_code ec;
    if (!file.empty()) fs::remove(file, ec);
  }
};

class UpdaterPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "updater"; }

  void initialize(App& app) override {
    const AppManifest& m = app.manifest();
    if (!m.updater.endpoints.empty()) settings_.endpoint = m.updater.endpoints.front();
    settings_.pubkey = m.updater.pubkey;
    settings_.current_version = m.package.version;
    if (auto cache = base_directory("appCache", m.identifier)) settings_.cache_dir = *cache / "updates";
#ifdef QUILLASTRO_TESTING
    // Test builds may point the check at a loopback server with its own authority.
    if (const char* e = std::getenv("QUILLASTRO_TEST_UPDATER_ENDPOINT"); e && *e) settings_.endpoint = e;
    if (const char* ca = std::getenv("QUILLASTRO_TEST_UPDATER_CA"); ca && *ca) settings_.ca_file = ca;
#endif
  }

  bool invoke(App& app, const Invocation& call, const Reply& reply) override {
    const std::string& c = call.command;
    if (c == "check") {
      AppHandle handle = app.handle();
      auto settings = settings_;
      spawn(reply, [this, handle, settings, reply] {
        auto result = updater::check(settings);
        handle.post(
            [this, result = std::move(result), reply](App& a) mutable { answer_check(a, std::move(result), reply); });
      });
      return true;
    }
    const bool download = c == "download" || c == "download_and_install";
    const bool install = c == "install" || c == "download_and_install";
    if (!download && !install) return false;
    auto rid = arg<std::uint32_t>(call, "rid", reply);
    if (!rid) return true;
    auto pending = find(app, *rid);
    if (!pending) return fail(reply, "no update with the resource id " + std::to_string(*rid));
    {
      std::lock_guard lock(pending->mutex);
      if (pending->busy) return fail(reply, "this update is already being downloaded or installed");
      if (!download && pending->file.empty()) return fail(reply, "the update has not been downloaded");
      pending->busy = true;
    }
    AppHandle handle = app.handle();
    auto settings = settings_;
    std::string label = call.window_label;
    std::uint32_t id = *rid;
    bool started = spawn(reply, [=] {
      auto error = run_update(handle, label, id, settings, *pending, download, install);
      std::lock_guard lock(pending->mutex);
      pending->busy = false;
      reply(error ? CommandResult::failure(*error) : CommandResult::success());
    });
    if (!started) {
      std::lock_guard lock(pending->mutex);
      pending->busy = false;
    }
    return true;
  }

 private:
  // Runs `work` on a thread of its own; false (and the call failed) when none starts.
  static bool spawn(const Reply& reply, std::function<void()> work) {
    try {
      std::thread(std::move(work)).detach();
      return true;
    } catch (const std::system_error& e) {
      fail(reply, std::string("cannot start the updater's thread: ") + e.what());
      return false;
    }
  }

  void answer_check(App& app, updater::CheckResult result, const Reply& reply) {
    if (!result.error.empty()) return (void)fail(reply, result.error);
    if (!result.update) return (void)ok(reply, nullptr);
    auto pending = std::make_shared<PendingUpdate>();
    pending->update = std::move(*result.update);
    const updater::Update& u = pending->update;
    std::uint32_t rid = app.resources().add(pending);
    updates_[rid] = pending;
    nlohmann::ordered_json meta;
    meta["rid"] = rid;
    meta["currentVersion"] = u.current_version;
    meta["version"] = u.version;
    meta["date"] = u.pub_date ? nlohmann::ordered_json(*u.pub_date) : nlohmann::ordered_json(nullptr);
    meta["body"] = u.notes ? nlohmann::ordered_json(*u.notes) : nlohmann::ordered_json(nullptr);
    meta["rawJson"] = u.raw;
    ok(reply, std::move(meta));
  }

  // The update behind `rid`, while the page has not closed it.
  std::shared_ptr<PendingUpdate> find(App& app, std::uint32_t rid) {
    auto it = updates_.find(rid);
    if (it == updates_.end()) return nullptr;
    auto p = it->second.lock();
    if (!p || app.resources().get(rid).get() != static_cast<void*>(p.get())) {
      updates_.erase(it);
      return nullptr;
    }
    return p;
  }

  // On the worker thread; `pending` is marked busy, so nothing else touches it.
  static std::optional<std::string> run_update(const AppHandle& handle, const std::string& label, std::uint32_t rid,
                                               const updater::Settings& settings, PendingUpdate& pending, bool download,
                                               bool install) {
    auto emit = [handle, label, rid](const char* event, nlohmann::json data) {
      nlohmann::json payload{{"rid", rid}, {"event", event}};
      if (!data.is_null()) payload["data"] = std::move(data);
      handle.post([label, payload = std::move(payload)](App& a) { a.emit_to(label, kProgressEvent, payload); });
    };
    updater::DownloadProgress progress{
        [&](std::optional<std::uint64_t> total) {
          emit("Started", {{"contentLength", total ? nlohmann::json(*total) : nlohmann::json(nullptr)}});
        },
        [&](std::uint64_t chunk) {
          emit("Progress", {{"chunkLength", chunk}});
        },
        [&] { emit("Finished", nullptr); }};
    std::error_code ec;
    fs::path exe;
    if (install) {
      exe = platform::executable_path(ec);
      if (ec) return "cannot find the running program: " + ec.message();
    }
    if (download && install) return updater::download_and_install(settings, pending.update, progress, exe);
    if (download) {
      auto result = updater::download(settings, pending.update, progress);
      if (!result.error.empty()) return result.error;
      if (!pending.file.empty()) fs::remove(pending.file, ec);
      pending.file = result.file;
      return std::nullopt;
    }
    if (auto err = updater::install(settings, pending.update, pending.file, exe)) return err;
    pending.file.clear();
    return std::nullopt;
  }

  updater::Settings settings_;
  std::map<std::uint32_t, std::weak_ptr<PendingUpdate>> updates_;  // main thread only
};

}  // namespace

std::unique_ptr<Plugin> make_updater_plugin() { return std::make_unique<UpdaterPlugin>(); }

}  // namespace qa::shell
