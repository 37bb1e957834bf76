#pragma once
// Hands addresses and files to the user's desktop (default browser, file
// manager). Nothing goes through a shell: the address is one argument.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qa::platform {

// Opens `url` with the user's default handler; error text on failure.
std::optional<std::string> open_url(std::string_view url);
// Shows `path` in the file manager (its folder when the item itself cannot
// be selected); `path` must be absolute and exist.
std::optional<std::string> reveal_item_in_dir(const std::filesystem::path& path);

}  // namespace qa::platform
