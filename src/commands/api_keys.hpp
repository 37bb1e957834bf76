#pragma once
// Provider keys in the credential store: service "Quillastro-ApiKeys",
// user = the provider id exactly as received. Keys are never logged.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qa::commands {

inline constexpr const char* kApiKeyService = "Quillastro-ApiKeys";

// Error text of the store, or nothing on success.
using KeyStatus = std::optional<std::string>;

// An empty key deletes the entry; a key of spaces is stored as it is.
KeyStatus api_key_save(std::string_view provider, std::string_view key);
// The key (nullopt when none or empty), or the store's error text.
std::variant<std::optional<std::string>, std::string> api_key_load(std::string_view provider);
KeyStatus api_key_clear(std::string_view provider);

}  // namespace qa::commands
