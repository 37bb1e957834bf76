#pragma once
// Persistent credential store (Secret Service through libsecret on Linux),
// keyed by a service name and a user name. A name or secret holding a NUL
// character is refused with an error, never stored cut.
#include <string>
#include <string_view>

namespace qa::platform {

struct CredentialOutcome {
  enum class Status { ok, no_entry, failed } status = Status::ok;
  std::string value;  // secret for a successful read; error text when failed
};

CredentialOutcome credential_read(std::string_view service, std::string_view user);
// Stores the secret exactly as given, replacing any previous one.
CredentialOutcome credential_write(std::string_view service, std::string_view user, std::string_view secret);
// no_entry when nothing was stored for the pair.
CredentialOutcome credential_delete(std::string_view service, std::string_view user);

}  // namespace qa::platform
