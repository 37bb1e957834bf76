#pragma once
// Application folders, as the shell's path resolver composes them.
//
// Linux layout:
//   local data  $XDG_DATA_HOME/com.quillastro.app, else ~/.local/share/com.quillastro.app
//   logs        <local data>/logs
//   resource    the running executable's own folder (canonical, links resolved)
//   temporary   $TMPDIR, else /tmp
//
// Nothing here creates a folder. A folder that cannot be determined is
// std::nullopt; its error text is kUnknownPath ("unknown path") in display
// form and "UnknownPath" in the start-up report's result form.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace qa::platform {

inline constexpr const char* kAppIdentifier = "com.quillastro.app";
// Display text of the resolver's one failure: the user's data folder is unknown.
inline constexpr const char* kUnknownPath = "unknown path";

// A snapshot of the folders, taken once by the shell and copied freely.
// The supervisor and the diagnostics take this instead of an application
// handle, so they can be called (and tested) without GTK.
struct AppFolders {
  std::optional<std::filesystem::path> local_data;  // nullopt: unknown path
  std::optional<std::filesystem::path> log;         // nullopt: unknown path
  std::optional<std::filesystem::path> resource;    // nullopt: unknown path
  std::filesystem::path temp;                       // never created by the program
  // The running executable's full path; empty with executable_error set when
  // the lookup failed.
  std::filesystem::path executable;
  std::error_code executable_error;
};

// Resolves every folder from the environment and /proc/self/exe.
AppFolders resolve_app_folders();

// Single pieces, for callers that need only one.
std::optional<std::filesystem::path> app_local_data_dir();
std::optional<std::filesystem::path> app_log_dir();
std::filesystem::path temp_dir();
// Full path of the running executable, or the error of the lookup.
std::filesystem::path executable_path(std::error_code& ec);

// Creates `dir` with its missing parents, each for this user only (0700), and
// takes group and other access off `dir` itself when it is this user's, so
// that what the program keeps there (logs, the page's storage, the service's
// data) is the user's alone. 0 or the errno value.
int create_private_folder(const std::filesystem::path& dir);

// The user's own folders as the desktop names them (base and user folders);
// nothing when the desktop does not know one.
enum class UserFolder {
  Config,
  Data,
  Cache,
  Home,
  Runtime,
  Audio,
  Desktop,
  Document,
  Download,
  Picture,
  Public,
  Template,
  Video,
};
std::optional<std::filesystem::path> user_folder(UserFolder which);

}  // namespace qa::platform
