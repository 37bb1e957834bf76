/*
 * Maps a command name to the function that runs it and wraps the outcome as a CommandResult. A
 * static table ties each name to its function and to whether it needs the application folders; the
 * public name list is derived from that table, so the two can't drift apart. The key commands read
 * their arguments first and stop at the first bad one, before the credential store is touched.
 */
#include "commands/dispatch.hpp"

#include <array>
#include <optional>

#include "commands/api_keys.hpp"
#include "supervisor/supervisor.hpp"

namespace qa::commands {

namespace {

using Args = nlohmann::json;
using platform::AppFolders;

// A KeyStatus that holds a value is a failure, so the test reads the opposite way from a usual
// optional; success answers null.
CommandResult from_status(const KeyStatus& s) { return s ? CommandResult::failure(*s) : CommandResult::success(); }

CommandResult run_save(std::string_view name, const Args& args, const AppFolders&) {
  std::string error;
  auto provider = read_arg<std::string>(name, args, "provider", error);
  if (!provider) return CommandResult::failure(error);
  auto key = read_arg<std::string>(name, args, "key", error);
  if (!key) return CommandResult::failure(error);
  return from_status(api_key_save(*provider, *key));
}

CommandResult run_load(std::string_view name, const Args& args, const AppFolders&) {
  std::string error;
  auto provider = read_arg<std::string>(name, args, "provider", error);
  if (!provider) return CommandResult::failure(error);
  auto loaded = api_key_load(*provider);
  if (auto* err = std::get_if<std::string>(&loaded)) return CommandResult::failure(*err);
  auto& key = std::get<std::optional<std::string>>(loaded);
  // A missing key is a successful null, which lets the page tell "no key stored" from a store
  // error.
  return CommandResult::success(key ? nlohmann::ordered_json(*key) : nlohmann::ordered_json(nullptr));
}

CommandResult run_clear(std::string_view name, const Args& args, const AppFolders&) {
  std::string error;
  auto provider = read_arg<std::string>(name, args, "provider", error);
  if (!provider) return CommandResult::failure(error);
  return from_status(api_key_clear(*provider));
}

CommandResult run_log_paths(std::string_view, const Args&, const AppFolders& app) {
  return CommandResult::success(supervisor::backend_log_paths_json(supervisor::get_backend_log_paths(app)));
}

CommandResult run_prepare_shutdown(std::string_view, const Args&, const AppFolders&) {
  supervisor::prepare_shutdown();
  return CommandResult::success();
}

CommandResult run_prepare_for_update(std::string_view, const Args&, const AppFolders& app) {
  supervisor::prepare_for_update(app);
  return CommandResult::success();
}

CommandResult run_retry_backend(std::string_view, const Args&, const AppFolders& app) {
  supervisor::retry_backend(app);
  return CommandResult::success();
}

struct OwnCommand {
  std::string_view name;
  CommandResult (*run)(std::string_view name, const Args& args, const AppFolders& app);
  // Must be true for a function that reads app: otherwise the overload that resolves the folders
  // itself hands it a default-constructed AppFolders.
  bool needs_folders;
};

// The program's own commands: the only place their names are written.
constexpr OwnCommand kCommands[] = {
    {"api_key_save", run_save, false},
    {"api_key_load", run_load, false},
    {"api_key_clear", run_clear, false},
    {"get_backend_log_paths", run_log_paths, true},
    {"prepare_shutdown", run_prepare_shutdown, false},
    {"prepare_for_update", run_prepare_for_update, true},
    {"retry_backend", run_retry_backend, true},
};

// Built at compile time with static storage, so the span from own_command_names stays valid for
// the whole run. Its order is that of kCommands.
constexpr auto kNames = [] {
  std::array<std::string_view, std::size(kCommands)> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = kCommands[i].name;
  return names;
}();

// The pointer leads into the static table and is null for an unknown name.
const OwnCommand* find(std::string_view name) {
  for (const auto& c : kCommands)
    if (c.name == name) return &c;
  return nullptr;
}

}  // namespace

std::span<const std::string_view> own_command_names() { return kNames; }

CommandResult dispatch_command(std::string_view name, const nlohmann::json& args, const platform::AppFolders& app) {
  const OwnCommand* c = find(name);
  if (!c) return CommandResult::failure("Command " + std::string(name) + " not found");
  return c->run(name, args, app);
}

CommandResult dispatch_command(std::string_view name, const nlohmann::json& args) {
  const OwnCommand* c = find(name);
  // Folders are resolved only when the command needs them. An unknown name passes through with
  // empty folders, and the other overload answers it with the "not found" error.
  return dispatch_command(name, args, c && c->needs_folders ? platform::resolve_app_folders() : AppFolders{});
}

}  // namespace qa::commands
