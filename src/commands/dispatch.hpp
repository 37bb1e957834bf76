#pragma once
// The program's own named commands, called by the web interface through the
// shell's command bridge:
//   "api_key_save"          {provider, key}  -> null
//   "api_key_load"          {provider}       -> the key as a string, or null
//   "api_key_clear"         {provider}       -> null
//   "get_backend_log_paths" {}               -> BackendLogPaths object
//   "prepare_shutdown"      {}               -> null
//   "prepare_for_update"    {}               -> null
// Names are compared byte for byte. Every command runs to completion on the
// calling thread; the two stop commands block for seconds.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/folders.hpp"

namespace qa::commands {

// The answer of one call: a JSON value, or an error string.
struct CommandResult {
  bool ok = true;
  nlohmann::ordered_json value;  // when ok
  std::string error;             // when !ok

  static CommandResult success(nlohmann::ordered_json v = nullptr) { return {true, std::move(v), {}}; }
  static CommandResult failure(std::string e) { return {false, nullptr, std::move(e)}; }
};

// True for the six names above (the bridge sends these straight here,
// without a capability check).
bool is_own_command(std::string_view name);

// Runs one command. `args` is the call's payload: normally a JSON object of
// string arguments; a raw-bytes payload is passed as a JSON binary value.
// An unknown name answers the error "Command <name> not found".
// `app` supplies the folders for "get_backend_log_paths".
CommandResult dispatch_command(std::string_view name, const nlohmann::json& args,
                               const platform::AppFolders& app);
// Same, resolving the application folders itself.
CommandResult dispatch_command(std::string_view name, const nlohmann::json& args);

}  // namespace qa::commands
