// Raw, build-time resolved capability data: what tools/qa_gen writes into
// build/generated/capabilities_data.cpp (plain static data, no code), and
// what capabilities.cpp turns into the ResolvedCapabilities table.
#pragma once

#include <span>
#include <string_view>

namespace qa::gen {

struct RawGrantEntry {
  bool local = false;
  std::string_view remote_pattern;             // when !local
  std::span<const std::string_view> windows;   // window-label globs
  std::span<const std::string_view> webviews;  // web-view-label globs
};

struct RawGrant {
  std::string_view key;  // "plugin:<plugin>|<command>"
  std::span<const RawGrantEntry> entries;
};

struct RawScope {
  std::string_view plugin;
  std::span<const std::string_view> allow_urls;
  std::span<const std::string_view> deny_urls;
};

struct RawCapabilities {
  bool own_command_check = false;
  std::span<const RawGrant> allowed;         // sorted by key
  std::span<const std::string_view> denied;  // sorted
  std::span<const RawScope> global_scopes;
  std::span<const std::string_view> remote_patterns;
};

// Defined in the generated source.
const RawCapabilities& raw_capabilities();

}  // namespace qa::gen
