#pragma once
// Registration of a URL scheme for the current user, so that the desktop
// opens "<scheme>:" addresses with this executable.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qa::platform {

struct SchemeRegistration {
  std::string scheme;        // "quillastro"
  std::string identifier;    // "com.quillastro.app"
  std::string product_name;  // "Quillastro"
  std::filesystem::path executable;
};

// Writes the handler entry and makes it the user's default for the scheme.
// Returns the operating system's error text on failure.
std::optional<std::string> register_url_scheme(const SchemeRegistration& reg);

// Pieces of the Linux form, exposed for tests.
std::string handler_desktop_id(const SchemeRegistration& reg);
std::string handler_desktop_entry(const SchemeRegistration& reg);
// `mimeapps` with "<mime>=<desktop id>;" set as the default in its
// [Default Applications] group; every other line is kept.
std::string with_default_handler(std::string_view mimeapps, std::string_view mime, std::string_view desktop_id);
// One argument of a desktop entry's Exec line, quoted when needed and with
// control characters escaped, so that it stays one argument on one line.
std::string exec_quote(std::string_view arg);

}  // namespace qa::platform
