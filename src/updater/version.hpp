#pragma once
// Semantic versions (MAJOR.MINOR.PATCH[-pre-release][+build]) and their
// precedence, for deciding whether a release is newer than the running one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qa::updater {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;  // empty for a release
  std::string build;                     // ignored by the precedence
};

// Nothing when `text` is not a semantic version (leading zeros, empty
// identifiers and stray characters included).
std::optional<Version> parse_version(std::string_view text);

// <0, 0, >0 as `a` has lower, equal or higher precedence than `b`.
int compare_versions(const Version& a, const Version& b);

}  // namespace qa::updater
