#pragma once
// The answer of one call from a page, and the reading of its named
// arguments: shared by the program's own commands and the shell's plugins,
// so every argument error reads the same.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace qa::commands {

// The answer of one call: a JSON value, or an error string.
struct CommandResult {
  bool ok = true;
  nlohmann::ordered_json value;  // when ok
  std::string error;             // when !ok

  static CommandResult success(nlohmann::ordered_json v = nullptr) { return {true, std::move(v), {}}; }
  static CommandResult failure(std::string e) { return {false, nullptr, std::move(e)}; }
};

// "invalid args `<key>` for command `<command>`: <reason>"; without a key,
// "invalid args for command `<command>`: <reason>".
inline std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason) {
  std::string out = "invalid args ";
  if (!key.empty()) out += "`" + std::string(key) + "` ";
  return out + "for command `" + std::string(command) + "`: " + std::string(reason);
}

// Reads `key` from a call's arguments as T. On failure `error` holds the
// whole "invalid args" text and nothing is returned. Integers must be JSON
// integers within T's range: a float or an out-of-range number is refused
// rather than converted.
template <class T>
std::optional<T> read_arg(std::string_view command, const nlohmann::json& args, std::string_view key,
                          std::string& error) {
  std::string reason;
  const std::string k(key), c(command);
  if (args.is_binary()) {
    reason = "command " + c + " expected a value for key " + k + " but the IPC call used a bytes payload";
  } else if (!args.is_object() || !args.contains(k)) {
    reason = "command " + c + " missing required key " + k;
  } else {
    const nlohmann::json& v = args.at(k);
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      using L = std::numeric_limits<T>;
      bool in_range = false;
      if (v.is_number_unsigned()) in_range = v.get<std::uint64_t>() <= static_cast<std::uint64_t>(L::max());
      else if (v.is_number_integer())
        in_range = v.get<std::int64_t>() >= static_cast<std::int64_t>(L::min()) &&
                   (v.get<std::int64_t>() < 0 ||
                    static_cast<std::uint64_t>(v.get<std::int64_t>()) <= static_cast<std::uint64_t>(L::max()));
      if (in_range)
        return static_cast<T>(v.is_number_unsigned() ? static_cast<T>(v.get<std::uint64_t>())
                                                     : static_cast<T>(v.get<std::int64_t>()));
      reason = "expected an integer from " + std::to_string(L::min()) + " to " + std::to_string(L::max()) + ", found " +
               v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } else {
      try {
        return v.get<T>();
      } catch (const nlohmann::json::exception& e) {
        reason = e.what();
      }
    }
  }
  error = invalid_args(command, key, reason);
  return std::nullopt;
}

}  // namespace qa::commands
