#pragma once
// The shell's own plugins that need no toolkit: app, event, path and
// resources.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace qa::shell {

std::vector<std::unique_ptr<Plugin>> make_core_plugins();

// Folder of a named base directory ("appLocalData", "appLog", "resource",
// "temp", "home", ...) for this application; nothing when unknown.
std::optional<std::filesystem::path> base_directory(std::string_view name, const std::string& identifier);

// Path helpers behind "plugin:path|...", lexical only.
std::string normalize_path(std::string_view path);
std::string join_paths(const std::vector<std::string>& parts);
std::string resolve_paths(const std::vector<std::string>& parts, const std::filesystem::path& cwd);

}  // namespace qa::shell
