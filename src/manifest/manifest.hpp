// Application manifest.
//
// The whole configuration of the desktop shell, fixed at build time: the
// generator in tools/ turns manifest/quillastro.conf.json, manifest/package-record.json
// and icons/32x32.png into generated C++ (build/generated/manifest_data.cpp)
// that fills `AppManifest`. Nothing here reads a file at run time and nothing
// changes while the program runs.
//
// Use:
//   const qa::AppManifest& m = qa::build_app_manifest();   // once, on the context thread
//   m.main_window().title          -> "Quillastro"
//   m.plugin_settings("updater")   -> {"endpoints":[...],"pubkey":"..."}
//   m.start_url()                  -> "app://quillastro.localhost/index.html"
//                                     ("http://localhost:3000/" in QUILLASTRO_DEV builds)
//   *m.capabilities                -> resolved capabilities (capabilities.hpp)
//   *m.assets                      -> embedded web assets   (embedded_assets.hpp)
//
// Thread safety: build_app_manifest() constructs the value on first call
// (thread-safe function-local static) and returns the same immutable object
// afterwards; every field is read-only. It throws (std::bad_alloc, or
// std::runtime_error for an unparsable constant) on failure: start-up turns
// that into exit code 101.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qa {

struct ResolvedCapabilities;  // capabilities/capabilities.hpp
struct EmbeddedAssets;        // assets/embedded_assets.hpp

// The shell's page origin on Linux (design.md): custom URI scheme "app",
// registered as secure and CORS-enabled. The web interface recognises the
// shell by the host name "quillastro.localhost".
inline constexpr std::string_view kPageScheme = "app";
inline constexpr std::string_view kPageHost = "quillastro.localhost";
inline constexpr std::string_view kPageOrigin = "app://quillastro.localhost";

// Semantic version, parsed from the version text ("3.2.15" -> 3, 2, 15).
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // pre-release identifiers after "-", empty if none
  std::string build;  // build metadata after "+", empty if none
};

// Parses a Semantic Versioning 2.0.0 text; nullopt when it is not one.
std::optional<SemVer> parse_semver(std::string_view text);

// The window record ("WindowSettings"). Every field is set by the
// generator; std::nullopt stands for the table's "none".
struct WindowSettings {
  std::string label;  // "main"
  bool create = true;
  std::string url;                   // "index.html" (a page of the embedded assets)
  std::string title;                 // "Quillastro"
  double width = 800.0;              // logical pixels; 1400 for "main"
  double height = 600.0;             // 900 for "main"
  std::optional<double> min_width;   // 1150 for "main"
  std::optional<double> min_height;  // 650 for "main"
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<double> x;
  std::optional<double> y;
  bool center = false;
  std::optional<double> prevent_overflow_margin;  // "preventOverflow": none
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;  // true for "main": 1400x900 is the restored size
  bool visible = true;
  bool decorations = true;
  bool shadow = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> theme;  // none: follows the system
  std::string title_bar_style = "Visible";
  bool hidden_title = false;
  bool accept_first_mouse = false;
  nlohmann::ordered_json traffic_light_position;  // null: none
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> window_classname;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  std::optional<std::string> user_agent;
  std::optional<std::string> additional_browser_args;
  std::optional<std::string> background_color;
  nlohmann::ordered_json window_effects;  // null: none
  bool drag_drop_enabled = true;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  bool devtools = false;  // off, also in development builds
  std::optional<std::string> background_throttling;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::optional<std::string> data_directory;
  std::optional<std::string> data_store_identifier;
  std::string scroll_bar_style = "default";
};

// The default window icon: 32 x 32 RGBA, 8 bits a channel, row by row
// (4,096 bytes), decoded at build time from icons/32x32.png. `rgba` points to
// static data of the executable.
struct WindowIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;
};

// The package record; the shell's app queries answer name and version from it.
struct PackageRecord {
  std::string name;                  // "Quillastro"
  std::string version;               // "3.2.15"
  SemVer semver;                     // 3, 2, 15
  std::vector<std::string> authors;  // {"you"}
  std::string description;
  std::string build_unit_name;  // "app"
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // one https address ending "/updates/latest.json"
  // Base64 (152 characters) of a minisign public-key file: the comment line
  // "untrusted comment: minisign public key <KEYID>\n" and the key line
  // base64("Ed" || key id (8 bytes) || Ed25519 public key (32 bytes)) + "\n".
  std::string pubkey;
};

struct AppManifest {
  std::string product_name;  // "Quillastro" (also the window title and package name)
  std::string version;       // "3.2.15"
  std::string identifier;    // "com.quillastro.app": names the per-user data/log folders

  std::vector<WindowSettings> windows;  // exactly one: "main"

  // Build output of the web interface, relative to the manifest folder; read
  // only at build time (the table is in `assets`).
  std::string frontend_dist;
  // "http://localhost:3000/": loaded instead of the embedded assets only when
  // `dev_build` is true (QUILLASTRO_DEV); release builds never use it.
  std::string dev_url;
  bool dev_build = false;
  // Origin of the application's own pages: kPageOrigin.
  std::string page_origin;

  std::vector<std::string> bundle_icons;  // "icons/32x32.png", ... in the order
  WindowIcon default_window_icon;
  std::string default_window_icon_path;  // "icons/32x32.png" (source of the pixels)

  std::optional<std::string> csp;      // none (release and development)
  std::optional<std::string> dev_csp;  // none
  bool with_global_script_object = false;

  // Plugin settings exactly as the plugins read them, keyed "deep-link" and "updater".
  nlohmann::ordered_json plugins;
  // The same, typed.
  std::vector<std::string> deep_link_schemes;  // {"quillastro"}
  UpdaterSettings updater;

  PackageRecord package;

  // Static, immutable, never null after build_app_manifest().
  const ResolvedCapabilities* capabilities = nullptr;
  const EmbeddedAssets* assets = nullptr;

  // The window "main" (the only one).
  const WindowSettings& main_window() const;
  // Window by label, or nullptr.
  const WindowSettings* window(std::string_view label) const;
  // Plugin settings by plugin name ("deep-link", "updater"); null json if absent.
  const nlohmann::ordered_json& plugin_settings(std::string_view plugin) const;
  // The address the window "main" opens: dev_url in development builds,
  // otherwise page_origin + "/" + main_window().url.
  std::string start_url() const;
};

// Builds the manifest once (with the resolved capabilities and the embedded
// asset table) and returns it; later calls return the same object.
const AppManifest& build_app_manifest();

// Builds a fresh value without caching (tests): same content as build_app_manifest().
AppManifest make_app_manifest();

}  // namespace qa
