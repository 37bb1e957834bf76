/*
 * Saves, loads and clears provider keys in the platform credential store under one fixed service
 * name. Only a failed status is an error, and its text is then taken from the outcome's value;
 * no_entry counts as success on save and clear, and as no key on load.
 */
#include "commands/api_keys.hpp"

#include "platform/credentials.hpp"

namespace qa::commands {
using platform::CredentialOutcome;
using Status = CredentialOutcome::Status;

KeyStatus api_key_save(std::string_view provider, std::string_view key) {
  CredentialOutcome o = key.empty() ? platform::credential_delete(kApiKeyService, provider)
                                    : platform::credential_write(kApiKeyService, provider, key);
  if (o.status == Status::failed) return std::move(o.value);
  return std::nullopt;
}

std::variant<std::optional<std::string>, std::string> api_key_load(std::string_view provider) {
  CredentialOutcome o = platform::credential_read(kApiKeyService, provider);
  if (o.status == Status::failed) return std::move(o.value);
  if (o.status == Status::no_entry || o.value.empty()) return std::optional<std::string>{};
  // The explicit optional matters: a bare string would select the variant's other alternative and
  // be read as error text.
  return std::optional<std::string>{std::move(o.value)};
}

KeyStatus api_key_clear(std::string_view provider) {
  CredentialOutcome o = platform::credential_delete(kApiKeyService, provider);
  if (o.status == Status::failed) return std::move(o.value);
  return std::nullopt;
}

}  // namespace qa::commands
