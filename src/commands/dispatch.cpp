#include "commands/dispatch.hpp"

#include <array>
#include <optional>

#include "commands/api_keys.hpp"
#include "supervisor/supervisor.hpp"

namespace qa::commands {

namespace {

constexpr std::array<std::string_view, 6> kCommands = {"api_key_save",          "api_key_load",
                                                       "api_key_clear",         "get_backend_log_paths",
                                                       "prepare_shutdown",      "prepare_for_update"};

// Reads one string argument; on failure `error` holds the call's error text.
std::optional<std::string> read_arg(std::string_view name, const nlohmann::json& args, const char* key,
                                    std::string& error) {
  auto fail = [&](const std::string& reason) {
    error = "invalid args `" + std::string(key) + "` for command `" + std::string(name) + "`: " + reason;
    return std::nullopt;
  };
  if (args.is_binary())
    return fail("command " + std::string(name) + " expected a value for key " + key +
                " but the IPC call used a bytes payload");
  if (!args.is_object() || !args.contains(key))
    return fail("command " + std::string(name) + " missing required key " + key);
  try {
    return args.at(key).get<std::string>();
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
}

CommandResult from_status(const KeyStatus& s) {
  return s ? CommandResult::failure(*s) : CommandResult::success();
}

}  // namespace

bool is_own_command(std::string_view name) {
  for (auto c : kCommands)
    if (c == name) return true;
  return false;
}

CommandResult dispatch_command(std::string_view name, const nlohmann::json& args, const platform::AppFolders& app) {
  std::string error;
  if (name == "api_key_save") {
    auto provider = read_arg(name, args, "provider", error);
    if (!provider) return CommandResult::failure(error);
    auto key = read_arg(name, args, "key", error);
    if (!key) return CommandResult::failure(error);
    return from_status(api_key_save(*provider, *key));
  }
  if (name == "api_key_load") {
    auto provider = read_arg(name, args, "provider", error);
    if (!provider) return CommandResult::failure(error);
    auto loaded = api_key_load(*provider);
    if (auto* err = std::get_if<std::string>(&loaded)) return CommandResult::failure(*err);
    auto& key = std::get<std::optional<std::string>>(loaded);
    return CommandResult::success(key ? nlohmann::ordered_json(*key) : nlohmann::ordered_json(nullptr));
  }
  if (name == "api_key_clear") {
    auto provider = read_arg(name, args, "provider", error);
    if (!provider) return CommandResult::failure(error);
    return from_status(api_key_clear(*provider));
  }
  if (name == "get_backend_log_paths")
    return CommandResult::success(supervisor::backend_log_paths_json(supervisor::get_backend_log_paths(app)));
  if (name == "prepare_shutdown") {
    supervisor::prepare_shutdown();
    return CommandResult::success();
  }
  if (name == "prepare_for_update") {
    supervisor::prepare_for_update();
    return CommandResult::success();
  }
  return CommandResult::failure("Command " + std::string(name) + " not found");
}

CommandResult dispatch_command(std::string_view name, const nlohmann::json& args) {
  // Only the log-paths command needs the folders.
  if (name == "get_backend_log_paths") return dispatch_command(name, args, platform::resolve_app_folders());
  return dispatch_command(name, args, platform::AppFolders{});
}

}  // namespace qa::commands
