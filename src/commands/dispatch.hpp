#pragma once
// The program's own named commands, called by the web interface through the
// shell's command bridge:
//   "api_key_save"          {provider, key}  -> null
//   "api_key_load"          {provider}       -> the key as a string, or null
//   "api_key_clear"         {provider}       -> null
//   "get_backend_log_paths" {}               -> BackendLogPaths object
//   "prepare_shutdown"      {}               -> null
//   "prepare_for_update"    {}               -> null
//   "retry_backend"         {}               -> null
// Names are compared byte for byte. Every command runs to completion on the
// calling thread; the two stop commands block for seconds.
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "commands/result.hpp"
#include "platform/folders.hpp"

namespace qa::commands {

// The seven names above, in that order: the one list the shell's bridge and
// admission use to tell the program's own commands from unknown names.
std::span<const std::string_view> own_command_names();

// Runs one command. `args` is the call's payload: normally a JSON object of
// string arguments; a raw-bytes payload is passed as a JSON binary value.
// An unknown name answers the error "Command <name> not found".
// `app` supplies the folders for the commands that reach the service.
CommandResult dispatch_command(std::string_view name, const nlohmann::json& args, const platform::AppFolders& app);
// Same, resolving the application folders itself.
CommandResult dispatch_command(std::string_view name, const nlohmann::json& args);

}  // namespace qa::commands
