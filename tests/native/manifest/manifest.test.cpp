// Application manifest.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assets/embedded_assets.hpp"
#include "manifest/manifest.hpp"

namespace {

// Hands out a reference to the one shared manifest, so the tests can compare addresses inside it.
const qa::AppManifest& m() { return qa::build_app_manifest(); }

// Decodes the standard base64 alphabet and stops at the first `=`. Any other character, a newline
// included, gives "<invalid>", so callers must cut line ends off first.
std::string b64decode(std::string_view in) {
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  unsigned buf = 0;
  int bits = 0;
  for (char c : in) {
    if (c == '=') break;
    const int v = val(c);
    if (v < 0) return "<invalid>";
    // Each character adds six bits, and a byte is taken from the top as soon as eight are waiting.
    // For "TQ==", T is 19 and Q is 16, so buf is 19 * 64 + 16 = 1232 with 12 bits; 1232 >> 4 is
    // 77, the letter M, and the four bits left over are dropped. At most 12 bits are ever waiting,
    // so older bits shifted out of buf are already used.
    buf = (buf << 6) | unsigned(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buf >> bits) & 0xFF);
    }
  }
  return out;
}

}  // namespace

TEST(Manifest, Identity) {
  EXPECT_EQ(m().product_name, "Quillastro");
  EXPECT_EQ(m().product_name.size(), 10u);
  EXPECT_EQ(m().version, "3.2.15");
  EXPECT_EQ(m().identifier, "com.quillastro.app");
  EXPECT_EQ(m().page_origin, "app://quillastro.localhost");
  // The manifest's origin and the constant must stay equal; a change to one needs the other.
  EXPECT_EQ(m().page_origin, qa::kPageOrigin);
  EXPECT_EQ(m().frontend_dist, "../web/dist");
  EXPECT_FALSE(m().csp);
  EXPECT_FALSE(m().dev_csp);
  EXPECT_FALSE(m().with_global_script_object);
}

TEST(Manifest, BuiltOnceAndComplete) {
  // The addresses are compared, not the contents: a second call must return the same object.
  EXPECT_EQ(&qa::build_app_manifest(), &qa::build_app_manifest());
  EXPECT_NE(m().capabilities, nullptr);
  EXPECT_EQ(m().assets, &qa::embedded_assets());
  // A separately built manifest must agree with the shared one, so building does not depend on
  // having run before.
  const qa::AppManifest fresh = qa::make_app_manifest();
  EXPECT_EQ(fresh.version, m().version);
  EXPECT_EQ(fresh.plugins, m().plugins);
}

TEST(Manifest, TheOneWindow) {
  // An ASSERT, because everything below reads the main window.
  ASSERT_EQ(m().windows.size(), 1u);
  const auto& w = m().main_window();
  // Both ways to reach the window must lead to the same object, and an unknown label gives null
  // instead of falling back to the main window.
  EXPECT_EQ(&w, m().window("main"));
  EXPECT_EQ(m().window("other"), nullptr);
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Quillastro");
  EXPECT_EQ(w.width, 1400.0);
  EXPECT_EQ(w.height, 900.0);
  EXPECT_EQ(w.min_width, 1150.0);
  EXPECT_EQ(w.min_height, 650.0);
  EXPECT_FALSE(w.max_width);
  EXPECT_FALSE(w.max_height);
  EXPECT_FALSE(w.x);
  EXPECT_FALSE(w.y);
  EXPECT_FALSE(w.center);
  EXPECT_FALSE(w.prevent_overflow_margin);
  // Flags that must be on are joined with &&, those that must be off with ||, so a single flag out
  // of place fails its line.
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable);
  EXPECT_FALSE(w.fullscreen);
  EXPECT_TRUE(w.focus && w.focusable);
  EXPECT_FALSE(w.transparent);
  EXPECT_TRUE(w.maximized);
  EXPECT_TRUE(w.visible && w.decorations && w.shadow);
  EXPECT_FALSE(w.always_on_bottom || w.always_on_top || w.visible_on_all_workspaces || w.content_protected ||
               w.skip_taskbar);
  EXPECT_FALSE(w.theme);
  EXPECT_EQ(w.title_bar_style, "Visible");
  EXPECT_FALSE(w.hidden_title || w.accept_first_mouse);
  // These two hold JSON, so "not set" is a JSON null here.
  EXPECT_TRUE(w.traffic_light_position.is_null());
  EXPECT_TRUE(w.window_effects.is_null());
  EXPECT_FALSE(w.tabbing_identifier || w.window_classname || w.parent || w.proxy_url || w.user_agent ||
               w.additional_browser_args || w.background_color);
  EXPECT_TRUE(w.drag_drop_enabled);
  EXPECT_FALSE(w.incognito);
  EXPECT_FALSE(w.zoom_hotkeys_enabled || w.browser_extensions_enabled || w.use_https_scheme);
  EXPECT_FALSE(w.devtools);
  EXPECT_FALSE(w.background_throttling);
  EXPECT_FALSE(w.javascript_disabled);
  EXPECT_TRUE(w.allow_link_preview);
  EXPECT_FALSE(w.disable_input_accessory_view);
  EXPECT_FALSE(w.data_directory || w.data_store_identifier);
  EXPECT_EQ(w.scroll_bar_style, "default");
}

TEST(Manifest, DevelopmentAddressOnlyInDevelopmentBuilds) {
  // The development address is in the manifest of both kinds of build. What the build switch
  // changes is `dev_build` and the address that start_url() picks.
  EXPECT_EQ(m().dev_url, "http://localhost:3000/");
#ifdef QUILLASTRO_DEV
  EXPECT_TRUE(m().dev_build);
  EXPECT_EQ(m().start_url(), "http://localhost:3000/");
#else
  EXPECT_FALSE(m().dev_build);
  EXPECT_EQ(m().start_url(), "app://quillastro.localhost/index.html");
  EXPECT_EQ(m().start_url().find("localhost:3000"), std::string::npos);
#endif
}

TEST(Manifest, Icons) {
  EXPECT_EQ(m().bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                        "icons/icon.icns", "icons/icon.ico"}));
  const auto& icon = m().default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 * 32 pixels of four bytes make 4096. This must be an ASSERT, since the loops below index
  // into the data without further checks.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // The fourth byte of each pixel is its alpha, so the loop starts at 3 and steps by 4: the icon
  // must be fully opaque.
  for (std::size_t i = 3; i < icon.rgba.size(); i += 4) ASSERT_EQ(icon.rgba[i], 255) << "pixel " << i / 4;
  // Near-white background: the corners.
  for (std::size_t px : {0u, 31u, 32u * 31u, 32u * 32u - 1u})
    for (int c = 0; c < 3; ++c) EXPECT_GE(icon.rgba[px * 4 + c], 235) << "pixel " << px;
  // ... and something drawn on it.
  std::size_t dark = 0;
  // Each comparison adds 0 or 1, so this counts the pixels whose red value is below 128. An icon
  // of plain background would give 0.
  for (std::size_t px = 0; px < 1024; ++px) dark += icon.rgba[px * 4] < 128;
  EXPECT_GT(dark, 50u);
  EXPECT_EQ(m().default_window_icon_path, "icons/32x32.png");
}

TEST(Manifest, PluginSettingsExactly) {
  const auto& p = m().plugins;
  ASSERT_TRUE(p.is_object());
  EXPECT_EQ(p.size(), 2u);
  EXPECT_EQ(p.begin().key(), "deep-link");
  EXPECT_EQ(m().plugin_settings("deep-link").dump(), R"({"desktop":{"schemes":["quillastro"]}})");
  // The parsed scheme list and the raw plugin section above describe the same setting and must
  // agree.
  EXPECT_EQ(m().deep_link_schemes, std::vector<std::string>{"quillastro"});
  const auto& u = m().plugin_settings("updater");
  ASSERT_TRUE(u.is_object());
  EXPECT_EQ(u.size(), 2u);  // endpoints and pubkey; no "windows" section, no insecure switches
  // Asking for an unknown plugin yields a JSON null, not an exception.
  EXPECT_TRUE(m().plugin_settings("nope").is_null());
}

TEST(Manifest, Updater) {
  ASSERT_EQ(m().updater.endpoints.size(), 1u);
  const std::string& url = m().updater.endpoints[0];
  EXPECT_TRUE(url.starts_with("https://")) << url;
  EXPECT_TRUE(url.ends_with("/updates/latest.json")) << url;
  EXPECT_EQ(url.find('{'), std::string::npos);  // no placeholders
  // The endpoint and the key are held twice, in the updater record and in the raw plugin settings;
  // both copies must change together.
  EXPECT_EQ(m().plugin_settings("updater")["endpoints"][0], url);
  EXPECT_EQ(m().plugin_settings("updater")["pubkey"], m().updater.pubkey);

  // A minisign public-key file (comment line + key line), base64 on one line of 152 characters.
  const std::string& pub = m().updater.pubkey;
  // The length follows from the layout checked below: 39 characters of prefix, a 16-digit id, a
  // newline, 56 base64 characters for 42 bytes and a last newline make 113 bytes, which base64
  // turns into 38 groups of four.
  EXPECT_EQ(pub.size(), 152u);
  const std::string file = b64decode(pub);
  const auto nl = file.find('\n');
  ASSERT_NE(nl, std::string::npos);
  const std::string comment = file.substr(0, nl);
  const std::string prefix = "untrusted comment: minisign public key ";
  ASSERT_TRUE(comment.starts_with(prefix)) << comment;
  const std::string key_id_hex = comment.substr(prefix.size());
  ASSERT_TRUE(file.ends_with("\n"));
  // The text after the first newline is size - nl - 1 bytes long; one more is taken off for the
  // final newline, which b64decode would refuse.
  const std::string key = b64decode(file.substr(nl + 1, file.size() - nl - 2));
  // Two bytes of algorithm name, eight of key id and 32 of Ed25519 public key.
  ASSERT_EQ(key.size(), 2u + 8u + 32u);
  EXPECT_EQ(key.substr(0, 2), "Ed");
  std::uint64_t id = 0;
  // The id is stored with its lowest byte first, so reading from byte 7 down to 0 rebuilds the
  // number: bytes 01 00 00 00 00 00 00 00 give 1. Without the unsigned char cast, a byte of 0x80
  // or more could be sign-extended and overwrite the higher bits with ones.
  for (int i = 7; i >= 0; --i) id = (id << 8) | static_cast<unsigned char>(key[2 + i]);
  char hex[32];
  // `%llX` prints capitals without leading zeros, and the id in the comment line must have that
  // same form. Sixteen digits and the NUL fit well within 32.
  std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(id));
  EXPECT_EQ(key_id_hex, hex);
}

TEST(Manifest, PackageRecord) {
  const auto& p = m().package;
  EXPECT_EQ(p.name, "Quillastro");
  EXPECT_EQ(p.version, "3.2.15");
  // The numeric parts must match the version text above, so a version bump touches both.
  EXPECT_EQ(p.semver.major, 3u);
  EXPECT_EQ(p.semver.minor, 2u);
  EXPECT_EQ(p.semver.patch, 15u);
  EXPECT_TRUE(p.semver.pre.empty());
  EXPECT_EQ(p.authors, std::vector<std::string>{"you"});
  EXPECT_FALSE(p.description.empty());
  EXPECT_EQ(p.build_unit_name, "app");
}

TEST(SemVer, Parsing) {
  // The `-` starts the pre-release part and the `+` the build part; neither sign is kept in the
  // field.
  auto v = qa::parse_semver("1.0.0-rc.1+build.5");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->pre, "rc.1");
  EXPECT_EQ(v->build, "build.5");
  // Refused in turn: an empty text, too few and too many numbers, a leading zero, a letter, an
  // empty pre-release, a numeric pre-release with a leading zero, a `v` prefix and an empty
  // number.
  for (const char* bad : {"", "3.2", "3.2.15.1", "03.2.15", "3.2.x", "3.2.15-", "3.2.15-01", "v3.2.15", "3..15"})
    EXPECT_FALSE(qa::parse_semver(bad)) << bad;
}
