#pragma once
// Small helpers shared by the plugins: reading named arguments and
// answering at once.
#include <optional>
#include <string>

#include "shell/shell.hpp"

namespace qa::shell {

// Reads `key` from the call's arguments as T; on failure answers the call
// with "invalid args `<key>` for command `<command>`: <reason>" and returns
// nothing.
template <class T>
std::optional<T> arg(const Invocation& call, const char* key, const Reply& reply) {
  std::string error;
  auto value = commands::read_arg<T>(call.command, call.args, key, error);
  if (!value) reply(CommandResult::failure(std::move(error)));
  return value;
}

// The argument `key` when present and not null.
inline const Json* optional_arg(const Invocation& call, const char* key) {
  if (!call.args.is_object()) return nullptr;
  auto it = call.args.find(key);
  return it == call.args.end() || it->is_null() ? nullptr : &*it;
}

inline bool ok(const Reply& reply, nlohmann::ordered_json value = nullptr) {
  reply(CommandResult::success(std::move(value)));
  return true;
}
inline bool fail(const Reply& reply, std::string error) {
  reply(CommandResult::failure(std::move(error)));
  return true;
}

}  // namespace qa::shell
