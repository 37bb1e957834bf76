#include "platform/credentials.hpp"

#include <libsecret/secret.h>

#include <optional>
#include <string>

namespace qa::platform {

namespace {

// Matched on the two attributes alone, whatever schema name stored them.
const SecretSchema* schema() {
  static const SecretSchema s = {"com.quillastro.app.Credential",
                                 SECRET_SCHEMA_DONT_MATCH_NAME,
                                 {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

CredentialOutcome failed(GError* err) {
  CredentialOutcome o{CredentialOutcome::Status::failed, err && err->message ? err->message : "credential store error"};
  if (err) g_error_free(err);
  return o;
}

// The store takes C strings: a NUL would cut the text short, so that a name
// could reach another entry and a secret be stored cut.
std::optional<CredentialOutcome> refuse_nul(std::string_view service, std::string_view user,
                                            std::string_view secret = {}) {
  if (service.find('\0') != std::string_view::npos || user.find('\0') != std::string_view::npos)
    return CredentialOutcome{CredentialOutcome::Status::failed, "the credential name holds a NUL character"};
  if (secret.find('\0') != std::string_view::npos)
    return CredentialOutcome{CredentialOutcome::Status::failed, "the secret holds a NUL character"};
  return std::nullopt;
}

}  // namespace

CredentialOutcome credential_read(std::string_view service, std::string_view user) {
  if (auto refused = refuse_nul(service, user)) return *refused;
  std::string s(service), u(user);
  GError* err = nullptr;
  // Read as bytes: a value that is not text must fail, not pass for "no
  // entry" (another content type) or reach the page mangled (bad UTF-8).
  SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &err, "service", s.c_str(), "user",
                                                          u.c_str(), nullptr);
  if (err) return failed(err);
  if (!value) return {CredentialOutcome::Status::no_entry, {}};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  CredentialOutcome o{CredentialOutcome::Status::ok, std::string(bytes, length)};
  secret_value_unref(value);
  // Embedded NULs count as not text too.
  if (!g_utf8_validate(o.value.data(), static_cast<gssize>(o.value.size()), nullptr))
    return {CredentialOutcome::Status::failed, "the stored secret is not valid UTF-8 text"};
  return o;
}

CredentialOutcome credential_write(std::string_view service, std::string_view user, std::string_view secret) {
  if (auto refused = refuse_nul(service, user, secret)) return *refused;
  std::string s(service), u(user), v(secret);
  std::string label = s + " " + u;
  GError* err = nullptr;
  gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), v.c_str(), nullptr, &err,
                                           "service", s.c_str(), "user", u.c_str(), nullptr);
  if (err || !ok) return failed(err);
  return {};
}

CredentialOutcome credential_delete(std::string_view service, std::string_view user) {
  if (auto refused = refuse_nul(service, user)) return *refused;
  std::string s(service), u(user);
  GError* err = nullptr;
  gboolean removed = secret_password_clear_sync(schema(), nullptr, &err, "service", s.c_str(), "user", u.c_str(),
                                                nullptr);
  if (err) return failed(err);
  if (!removed) return {CredentialOutcome::Status::no_entry, {}};
  return {};
}

}  // namespace qa::platform
