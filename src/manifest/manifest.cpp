// Application manifest: the generated constants, checked and
// assembled with the resolved capabilities and the embedded asset table.
#include "manifest/manifest.hpp"

#include <stdexcept>

#include "assets/embedded_assets.hpp"
#include "capabilities/capabilities.hpp"
#include "capabilities/url.hpp"
#include "manifest/manifest_data.hpp"

namespace qa {

namespace {

// Reads one numeric version part: "0" passes, while "01", an empty text, a sign or a space is
// refused. When it returns false, out may already hold part of the number.
bool parse_number(std::string_view s, std::uint64_t& out) {
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
  out = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    // Tested before the multiplication, so that out * 10 + 9 still fits in 64 bits; beyond this
    // bound the sum could wrap round to a small number that looks valid.
    if (out > (UINT64_MAX - 9) / 10) return false;
    out = out * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

// Walks from dot to dot: "rc.1" passes, but "rc..1" and "rc." each leave an empty identifier and
// fail. The flag is set for the pre-release part, where "01" is refused; build metadata may hold
// it.
bool valid_identifiers(std::string_view s, bool numeric_no_leading_zero) {
  if (s.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = s.find('.', start);
    const std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty()) return false;
    bool all_digits = true;
    for (char c : id) {
      const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!alnum) return false;
      all_digits = all_digits && c >= '0' && c <= '9';
    }
    if (numeric_no_leading_zero && all_digits && id.size() > 1 && id[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  // The build part is cut off first because it may hold a dash itself: in "1.2.3+a-b" the dash
  // must not start a pre-release.
  const std::size_t plus = core.find('+');
  if (plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(v.build, false)) return std::nullopt;
    core = core.substr(0, plus);
  }
  const std::size_t dash = core.find('-');
  if (dash != std::string_view::npos) {
    v.pre = std::string(core.substr(dash + 1));
    if (!valid_identifiers(v.pre, true)) return std::nullopt;
    core = core.substr(0, dash);
  }
  const std::size_t d1 = core.find('.');
  if (d1 == std::string_view::npos) return std::nullopt;
  const std::size_t d2 = core.find('.', d1 + 1);
  if (d2 == std::string_view::npos) return std::nullopt;
  if (!parse_number(core.substr(0, d1), v.major) || !parse_number(core.substr(d1 + 1, d2 - d1 - 1), v.minor) ||
      !parse_number(core.substr(d2 + 1), v.patch))
    return std::nullopt;
  return v;
}

// The result points into `windows`: it is valid only while this manifest lives and that vector is
// unchanged.
const WindowSettings* AppManifest::window(std::string_view label) const {
  for (const auto& w : windows)
    if (w.label == label) return &w;
  return nullptr;
}

const WindowSettings& AppManifest::main_window() const {
  const WindowSettings* w = window("main");
  if (!w) throw std::logic_error("the manifest has no window \"main\"");
  return *w;
}

const nlohmann::ordered_json& AppManifest::plugin_settings(std::string_view plugin) const {
  // Static, so that the reference returned for an absent plugin outlives the call.
  static const nlohmann::ordered_json kNull;
  const auto it = plugins.find(std::string(plugin));
  return it == plugins.end() ? kNull : *it;
}

std::string AppManifest::start_url() const {
  if (dev_build) return dev_url;
  return page_origin + "/" + main_window().url;
}

AppManifest make_app_manifest() {
  AppManifest m;
  // Must come first: both checks below read the texts it fills in.
  gen::fill_app_manifest(m);
  // The constants that are parsed: an unparsable one ends the context thread.
  const auto semver = parse_semver(m.package.version);
  if (!semver) throw std::runtime_error("manifest: version is not a semantic version: " + m.package.version);
  m.package.semver = *semver;
  // Checked in every build, although start_url uses the address only when dev_build is set.
  const auto dev = parse_url(m.dev_url);
  if (!dev || !dev->has_authority)
    throw std::runtime_error("manifest: development address does not parse: " + m.dev_url);
  m.capabilities = &resolved_capabilities();
  m.assets = &embedded_assets();
  return m;
}

const AppManifest& build_app_manifest() {
  // If construction throws, the static stays unset and the next call tries again.
  static const AppManifest manifest = make_app_manifest();
  return manifest;
}

}  // namespace qa
