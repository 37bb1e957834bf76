// Capabilities and command permissions.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "capabilities/capabilities.hpp"
#include "capabilities/url.hpp"
#include "commands/dispatch.hpp"
#include "manifest/manifest.hpp"

namespace {

// Checks which commands a page may call, comparing the program's resolved capability table with
// hand-written lists and then running single requests through admission. Helpers build full
// command keys and a request that passes by default, and each test changes only the part it is
// about, such as the page, the window label or the invoke key. Admission yields a verdict, an
// error text, the split target and the matching entries. The last tests pin the pieces those
// decisions rest on: URL patterns, globs and the local-page check.
std::vector<std::string> keys(const std::string& plugin, const std::vector<std::string>& commands) {
  std::vector<std::string> out;
  for (const auto& c : commands) out.push_back("plugin:" + plugin + "|" + c);
  return out;
}

// The granted commands, plugin by plugin, in its order (by command key).
std::vector<std::string> part_granted() {
  // Plugins and the commands inside them must stay in ascending byte order, because the result is
  // compared with the table position by position. An underscore sorts before lower-case letters,
  // so set_as_window_menu comes before set_as_windows_menu_for_nsapp. A new grant has to go in at
  // its sorted place, and the expected count of 97 in the test must change with it.
  std::vector<std::vector<std::string>> groups = {
      // "the framework-version query" is our shell's "shell_version".
      keys("app",
           {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version", "version"}),
      keys("deep-link", {"get_current"}),
      keys("event", {"emit", "emit_to", "listen", "unlisten"}),
      keys("image", {"from_bytes", "from_path", "new", "rgba", "size"}),
      keys("menu", {"append",
                    "create_default",
                    "get",
                    "insert",
                    "is_checked",
                    "is_enabled",
                    "items",
                    "new",
                    "popup",
                    "prepend",
                    "remove",
                    "remove_at",
                    "set_accelerator",
                    "set_as_app_menu",
                    "set_as_help_menu_for_nsapp",
                    "set_as_window_menu",
                    "set_as_windows_menu_for_nsapp",
                    "set_checked",
                    "set_enabled",
                    "set_icon",
                    "set_text",
                    "text"}),
      keys("opener", {"open_url", "reveal_item_in_dir"}),
      keys("path",
           {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}),
      keys("process", {"exit", "restart"}),
      keys("resources", {"close"}),
      keys("tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
                    "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}),
      keys("updater", {"check", "download", "download_and_install", "install"}),
      keys("webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}),
      keys("window", {"available_monitors",
                      "current_monitor",
                      "cursor_position",
                      "get_all_windows",
                      "inner_position",
                      "inner_size",
                      "internal_toggle_maximize",
                      "is_always_on_top",
                      "is_closable",
                      "is_decorated",
                      "is_enabled",
                      "is_focused",
                      "is_fullscreen",
                      "is_maximizable",
                      "is_maximized",
                      "is_minimizable",
                      "is_minimized",
                      "is_resizable",
                      "is_visible",
                      "monitor_from_point",
                      "outer_position",
                      "outer_size",
                      "primary_monitor",
                      "scale_factor",
                      "theme",
                      "title"}),
  };
  std::vector<std::string> all;
  // Joins the groups as they stand, without sorting, so a misplaced entry shows up as a failed
  // comparison instead of being hidden.
  for (auto& g : groups) all.insert(all.end(), g.begin(), g.end());
  return all;
}

// Offered by the permission manifests, not granted: each must be refused.
std::vector<std::string> part_refused() {
  // Order does not matter here, since each key is looked up on its own. The group sizes do matter:
  // the test adds up 7, 14, 50, 3 and 1, in this order, so that a dropped line is noticed.
  std::vector<std::vector<std::string>> groups = {
      keys("app", {"app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers", "remove_data_store",
                   "set_app_theme", "set_dock_visibility"}),
      keys("webview",
           {"clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
            "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus", "set_webview_position",
            "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_show"}),
      keys("window", {"center",
                      "close",
                      "create",
                      "destroy",
                      "hide",
                      "maximize",
                      "minimize",
                      "request_user_attention",
                      "set_always_on_bottom",
                      "set_always_on_top",
                      "set_background_color",
                      "set_badge_count",
                      "set_badge_label",
                      "set_closable",
                      "set_content_protected",
                      "set_cursor_grab",
                      "set_cursor_icon",
                      "set_cursor_position",
                      "set_cursor_visible",
                      "set_decorations",
                      "set_effects",
                      "set_enabled",
                      "set_focus",
                      "set_focusable",
                      "set_fullscreen",
                      "set_icon",
                      "set_ignore_cursor_events",
                      "set_max_size",
                      "set_maximizable",
                      "set_min_size",
                      "set_minimizable",
                      "set_overlay_icon",
                      "set_position",
                      "set_progress_bar",
                      "set_resizable",
                      "set_shadow",
                      "set_simple_fullscreen",
                      "set_size",
                      "set_size_constraints",
                      "set_skip_taskbar",
                      "set_theme",
                      "set_title",
                      "set_title_bar_style",
                      "set_visible_on_all_workspaces",
                      "show",
                      "start_dragging",
                      "start_resize_dragging",
                      "toggle_maximize",
                      "unmaximize",
                      "unminimize"}),
      keys("deep-link", {"is_registered", "register", "unregister"}),
      keys("opener", {"open_path"}),
  };
  std::vector<std::string> all;
  for (auto& g : groups) all.insert(all.end(), g.begin(), g.end());
  return all;
}

// Hands out a reference to the one resolved table. The manifest test compares addresses, so this
// must be the same object on each call, and a test that wants different settings has to change a
// copy.
const qa::ResolvedCapabilities& caps() { return qa::resolved_capabilities(); }

// The wrong-key test uses this text with only the last letter changed to upper case, so the two
// must be kept in step if this one is edited.
constexpr std::string_view kKey = "per-run-invoke-key-0123456789abcdef";

// With the defaults, the request comes from the local page in the window "main", which is the one
// label the grants name. A test that passes only a command therefore varies nothing but the
// command.
qa::CommandRequest request(std::string_view command, std::string_view page = "app://quillastro.localhost/index.html",
                           std::string_view window = "main") {
  qa::CommandRequest r;
  r.invoke_key = kKey;
  // Given and expected key are equal, so the request gets past the invoke key check. Tests of that
  // check overwrite one or both afterwards.
  r.expected_invoke_key = kKey;
  r.window_label = window;
  r.webview_label = window;
  r.page_url = page;
  r.command_key = command;
  // Supplies the known names of the program's own commands. A name without the plugin prefix that
  // is not in this list is answered with "not found" instead of a permission refusal.
  r.own_commands = qa::commands::own_command_names();
  return r;
}

}  // namespace

// ---- the resolved table ------------------------------------------------------------------

TEST(Capabilities, GrantedSetIsExactlyThePartsList) {
  std::vector<std::string> table;
  // Copies the keys out as strings so that the whole list, order included, can be compared in one
  // step.
  for (const auto& g : caps().allowed) table.emplace_back(g.key);
  const auto expected = part_granted();
  // Guards the hand-written list itself. Without a fixed number, the same entry lost from both the
  // table and the list would go unnoticed.
  EXPECT_EQ(expected.size(), 97u);
  EXPECT_EQ(table, expected);  // same keys, same order
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end()));
}

TEST(Capabilities, OfferedButNotGrantedIsAbsentAndRefused) {
  const auto refused = part_refused();
  EXPECT_EQ(refused.size(), 7u + 14u + 50u + 3u + 1u);
  for (const auto& k : refused) {
    // Checks two things separately: the lookup returns null for the key, and admission turns that
    // into a refusal that quotes the full key, plugin prefix included.
    EXPECT_EQ(caps().find_allowed(k), nullptr) << k;
    const auto a = qa::admit_command(caps(), request(k));
    EXPECT_EQ(a.verdict, qa::Verdict::Refused) << k;
    EXPECT_EQ(a.error, "Command " + k + " not allowed by ACL");
  }
}

TEST(Capabilities, EntriesLocalFirstThenEachRemotePattern) {
  ASSERT_EQ(caps().remote_patterns.size(), 4u);
  EXPECT_EQ(caps().remote_patterns[0], "http://127.0.0.1");
  EXPECT_EQ(caps().remote_patterns[1], "http://127.0.0.1:*");
  EXPECT_EQ(caps().remote_patterns[2], "http://localhost");
  EXPECT_EQ(caps().remote_patterns[3], "http://localhost:*");
  for (const auto& g : caps().allowed) {
    // One local entry plus one for each of the four remote patterns makes five. This is an ASSERT
    // because the lines below index up to entries[4].
    ASSERT_EQ(g.entries.size(), 5u) << g.key;
    EXPECT_TRUE(g.entries[0].local);
    for (std::size_t i = 1; i < 5; ++i) {
      EXPECT_FALSE(g.entries[i].local);
      ASSERT_NE(g.entries[i].remote, nullptr);
      // Entry 0 is the local one, so remote entries are shifted by one: entries[1] belongs to
      // remote_patterns[0] and entries[4] to remote_patterns[3]. source() gives back the pattern
      // text as it was written.
      EXPECT_EQ(g.entries[i].remote->source(), caps().remote_patterns[i - 1]);
    }
    for (const auto& e : g.entries) {
      ASSERT_EQ(e.windows.size(), 1u);
      // The only window label is "main" and no webview labels are listed. That is why the
      // admission table expects "settings" and "main2" to be refused even on the local page.
      EXPECT_EQ(e.windows[0], "main");
      EXPECT_TRUE(e.webviews.empty());
    }
  }
  EXPECT_TRUE(caps().denied.empty());
  // With this check off, the program's own commands are admitted without a grant, from remote
  // pages and other windows too. Switching it on would change three "own command" rows of the
  // admission table from allowed to refused.
  EXPECT_FALSE(caps().own_command_check);
}

TEST(Capabilities, OpenerGlobalScope) {
  const auto* s = caps().global_scope("opener");
  // The lookup returns a pointer, so stop here on null before the allow list is read.
  ASSERT_NE(s, nullptr);
  std::vector<std::string> allow;
  for (const auto& e : s->allow) allow.emplace_back(e.url);
  // These four globs are what the opener scope test relies on. The comparison covers their order
  // as well as their text.
  EXPECT_EQ(allow, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(s->deny.empty());
  EXPECT_EQ(caps().global_scopes.size(), 1u);
}

TEST(Capabilities, TheWebInterfacesCommandsAreGranted) {
  // Each command is tried from the default local page in "main", going through full admission and
  // not just the table lookup.
  for (const char* k : {"plugin:app|version", "plugin:event|listen", "plugin:event|unlisten", "plugin:opener|open_url",
                        "plugin:process|restart", "plugin:resources|close", "plugin:updater|check",
                        "plugin:updater|download", "plugin:updater|download_and_install", "plugin:updater|install"})
    EXPECT_TRUE(qa::admit_command(caps(), request(k)).allowed()) << k;
}

// Compares addresses, not contents: the manifest must point at the shared table, and an equal copy
// would fail.
TEST(Capabilities, ManifestCarriesTheTable) { EXPECT_EQ(qa::build_app_manifest().capabilities, &caps()); }

// ---- admission as a table --------------------------------------------------------------------

struct AdmissionCase {
  // Printed when a check fails, so that the row can be found in the table.
  const char* name;
  std::string_view command;
  std::string_view page;
  std::string_view window;
  qa::Verdict verdict;
  const char* error;  // for Refused
};

// Runs each row through admission with the right invoke key, so the outcome depends on command,
// page and window alone. A refused plugin command gets the same text whether the command, the page
// or the window was the cause. Only an unknown name without the plugin prefix gets the "not found"
// text.
TEST(Admission, Table) {
  using V = qa::Verdict;
  const AdmissionCase cases[] = {
      {"local page, granted", "plugin:app|version", "app://quillastro.localhost/index.html", "main", V::Allowed, ""},
      {"local root page", "plugin:event|listen", "app://quillastro.localhost/", "main", V::Allowed, ""},
      {"local page, denied command", "plugin:window|set_title", "app://quillastro.localhost/index.html", "main",
       V::Refused, "Command plugin:window|set_title not allowed by ACL"},
      {"opener open_path refused", "plugin:opener|open_path", "app://quillastro.localhost/", "main", V::Refused,
       "Command plugin:opener|open_path not allowed by ACL"},
      {"remote 127.0.0.1 default port", "plugin:app|version", "http://127.0.0.1/", "main", V::Allowed, ""},
      {"remote 127.0.0.1 explicit default port", "plugin:app|version", "http://127.0.0.1:80/x?y#z", "main", V::Allowed,
       ""},
      {"remote 127.0.0.1:8000", "plugin:app|version", "http://127.0.0.1:8000/", "main", V::Allowed, ""},
      {"remote localhost", "plugin:app|name", "http://localhost/page", "main", V::Allowed, ""},
      {"remote localhost:3000", "plugin:app|name", "http://localhost:3000/", "main", V::Allowed, ""},
      {"remote LOCALHOST upper case", "plugin:app|name", "http://LOCALHOST:3000/", "main", V::Allowed, ""},
      {"remote other host", "plugin:app|version", "http://example.com/", "main", V::Refused,
       "Command plugin:app|version not allowed by ACL"},
      {"remote https loopback", "plugin:app|version", "https://127.0.0.1/", "main", V::Refused,
       "Command plugin:app|version not allowed by ACL"},
      {"remote look-alike host", "plugin:app|version", "http://localhost.evil.com/", "main", V::Refused,
       "Command plugin:app|version not allowed by ACL"},
      {"remote credentials trick", "plugin:app|version", "http://127.0.0.1@evil.com/", "main", V::Refused,
       "Command plugin:app|version not allowed by ACL"},
      {"remote 127.0.0.2", "plugin:app|version", "http://127.0.0.2:8000/", "main", V::Refused,
       "Command plugin:app|version not allowed by ACL"},
      {"other scheme on the local host", "plugin:app|version", "https://quillastro.localhost/", "main", V::Refused,
       "Command plugin:app|version not allowed by ACL"},
      {"another window label", "plugin:app|version", "app://quillastro.localhost/index.html", "settings", V::Refused,
       "Command plugin:app|version not allowed by ACL"},
      {"label glob is exact", "plugin:app|version", "app://quillastro.localhost/index.html", "main2", V::Refused,
       "Command plugin:app|version not allowed by ACL"},
      {"unknown plugin", "plugin:fs|read_file", "app://quillastro.localhost/", "main", V::Refused,
       "Command plugin:fs|read_file not allowed by ACL"},
      {"own command, local", "api_key_load", "app://quillastro.localhost/", "main", V::Allowed, ""},
      {"own command from a remote page", "api_key_save", "http://example.com/", "main", V::Allowed, ""},
      {"own command from another window", "prepare_shutdown", "app://quillastro.localhost/", "other", V::Allowed, ""},
      {"unknown own name is not found", "no_such_command", "app://quillastro.localhost/", "main", V::Refused,
       "Command no_such_command not found"},
      {"own names compare exactly", "API_KEY_LOAD", "app://quillastro.localhost/", "main", V::Refused,
       "Command API_KEY_LOAD not found"},
  };
  for (const auto& c : cases) {
    const auto a = qa::admit_command(caps(), request(c.command, c.page, c.window));
    EXPECT_EQ(a.verdict, c.verdict) << c.name;
    // The error column has meaning only for refusals. An admitted request must leave the error
    // empty, so stale or extra text fails the row too.
    if (c.verdict == V::Refused) {
      EXPECT_EQ(a.error, c.error) << c.name;
    } else {
      EXPECT_TRUE(a.error.empty()) << c.name;
    }
  }
}

TEST(Admission, WrongInvokeKeyGetsNoAnswer) {
  auto r = request("plugin:app|version");
  // Same length as the right key and different only in the last character, so a comparison that
  // checks just the length or a prefix would be caught. The verdict is NoAnswer and not Refused: a
  // wrong key is kept apart from a missing permission.
  r.invoke_key = "per-run-invoke-key-0123456789abcdeF";
  EXPECT_EQ(qa::admit_command(caps(), r).verdict, qa::Verdict::NoAnswer);
  r.invoke_key = "";
  EXPECT_EQ(qa::admit_command(caps(), r).verdict, qa::Verdict::NoAnswer);
  // Starts again from a fresh request to show that the key check covers the program's own commands
  // as well, although they need no grant.
  r = request("api_key_load");
  r.invoke_key = "nope";
  EXPECT_EQ(qa::admit_command(caps(), r).verdict, qa::Verdict::NoAnswer);
  // Given and expected key are now both empty and thus equal, so a plain comparison would let the
  // request through. An empty expected key has to be rejected by a check of its own.
  r.invoke_key = "";
  r.expected_invoke_key = "";  // a shell that drew no key admits nothing
  EXPECT_EQ(qa::admit_command(caps(), r).verdict, qa::Verdict::NoAnswer);
}

TEST(Admission, SplitsPluginAndCommandAtTheFirstBar) {
  auto a = qa::admit_command(caps(), request("plugin:app|version"));
  EXPECT_EQ(a.target, qa::Target::Plugin);
  EXPECT_EQ(a.plugin, "app");
  EXPECT_EQ(a.command, "version");
  EXPECT_TRUE(a.local);
  // The local page matches just the local entry; the four remote entries of the same grant do not
  // apply to it.
  EXPECT_EQ(a.matched.size(), 1u);
  EXPECT_TRUE(a.matched[0]->local);

  a = qa::admit_command(caps(), request("plugin:app|version", "http://127.0.0.1:8000/"));
  EXPECT_FALSE(a.local);
  ASSERT_EQ(a.matched.size(), 1u);
  // Port 8000 rules out the pattern without a port, so only the one with the wildcard port is
  // left.
  EXPECT_EQ(a.matched[0]->remote->source(), "http://127.0.0.1:*");
  a = qa::admit_command(caps(), request("plugin:app|version", "http://127.0.0.1/"));
  // No port means the default port, which satisfies the pattern without a port and the wildcard
  // alike, so both entries are reported.
  EXPECT_EQ(a.matched.size(), 2u);  // "http://127.0.0.1" and "http://127.0.0.1:*"

  a = qa::admit_command(caps(), request("plugin:deep-link|get_current|extra"));
  EXPECT_EQ(a.plugin, "deep-link");
  // Everything after the first bar belongs to the command, so the second bar stays in it. The
  // request is refused although get_current is granted, because the key must match as a whole.
  EXPECT_EQ(a.command, "get_current|extra");
  EXPECT_EQ(a.verdict, qa::Verdict::Refused);

  // A name without the plugin prefix is not split, and no capability entry is matched for it while
  // the own command check is off.
  a = qa::admit_command(caps(), request("api_key_clear"));
  EXPECT_EQ(a.target, qa::Target::OwnCommand);
  EXPECT_EQ(a.command, "api_key_clear");
  EXPECT_TRUE(a.matched.empty());
}

TEST(Admission, ChannelFetchIsExemptFromTheRefusal) {
  // No remote pattern covers example.com, and an ordinary plugin command from there is refused in
  // the table above. This one is allowed regardless, yet it is still classed as a plugin command.
  const auto a = qa::admit_command(caps(), request(qa::kChannelFetchCommand, "http://example.com/"));
  EXPECT_EQ(a.verdict, qa::Verdict::Allowed);
  EXPECT_EQ(a.target, qa::Target::Plugin);
}

TEST(Admission, OwnCommandCheckWhenSwitchedOn) {
  // This program's table has the check off; a table with it on would need a grant.
  qa::ResolvedCapabilities strict = caps();
  // Changes the copy only; the shared table that other tests read keeps the check off.
  strict.own_command_check = true;
  const auto a = qa::admit_command(strict, request("api_key_load"));
  EXPECT_EQ(a.verdict, qa::Verdict::Refused);
  // The name is a known one, so the answer is the permission text and not "not found".
  EXPECT_EQ(a.error, "Command api_key_load not allowed by ACL");
}

TEST(Admission, ErrorTexts) {
  // The other tests spell these sentences out by hand, so a change of wording in either builder
  // has to be carried through to them.
  EXPECT_EQ(qa::not_allowed_by_acl("plugin:window|set_title"), "Command plugin:window|set_title not allowed by ACL");
  EXPECT_EQ(qa::command_not_found("frobnicate"), "Command frobnicate not found");
}

TEST(Admission, DevelopmentPagesAreLocalWhenTheShellSaysSo) {
  auto r = request("plugin:app|version", "http://localhost:3000/");
  // Without this line the same page is remote and would still be allowed through the wildcard port
  // pattern for localhost. The verdict alone therefore proves little here; it is the local flag
  // that shows the origin was taken into account.
  r.local_origin = "http://localhost:3000/";
  const auto a = qa::admit_command(caps(), r);
  EXPECT_TRUE(a.local);
  EXPECT_TRUE(a.allowed());
}

// ---- opener scope --------------------------------------------------------------------------------

TEST(OpenerScope, Table) {
  // A URL passes if one of the allow globs matches it from start to end. The schemes file,
  // quillastro, javascript and ftp have no glob, and the empty string fits none because each glob
  // begins with a literal scheme.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://example.com/docs?a=1", true},
      {"http://example.com", true},
      {"mailto:someone@example.com", true},
      {"tel:+33123456789", true},
      {"file:///etc/passwd", false},
      {"quillastro://open", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/", false},
      {"HTTPS://example.com/", false},  // scope globs are case-sensitive
      {"", false},
  };
  for (const auto& [url, ok] : cases) {
    // The result is an optional error: empty means the URL may be opened, otherwise it holds the
    // message. Hence the ASSERT before it is dereferenced.
    const auto err = qa::check_open_url(caps(), url);
    if (ok) {
      EXPECT_FALSE(err) << url;
    } else {
      ASSERT_TRUE(err) << url;
      EXPECT_EQ(*err, "Not allowed to open url " + url);
    }
  }
  const auto with = qa::check_open_url(caps(), "https://example.com/", std::string_view("firefox"));
  ASSERT_TRUE(with);
  EXPECT_EQ(*with, "Not allowed to open url https://example.com/ with firefox");
}

// ---- building blocks ------------------------------------------------------------------------------

TEST(UrlPattern, TheFourRemotePatterns) {
  // value() throws if the pattern does not compile, so a broken pattern ends the test at once
  // instead of giving misleading match results.
  const auto ip = qa::UrlPattern::compile("http://127.0.0.1").value();
  const auto ip_any = qa::UrlPattern::compile("http://127.0.0.1:*").value();
  const auto lh = qa::UrlPattern::compile("http://localhost").value();
  const auto lh_any = qa::UrlPattern::compile("http://localhost:*").value();
  // The four flags follow the order of the patterns compiled above. Host numbers are normalised
  // before matching: 2130706433 is 127 * 2^24 + 1, and in 0x7f.1 the last part fills the remaining
  // three bytes, so both become 127.0.0.1. Port 99999 is above 65535, so that URL does not parse
  // and matches nothing. [::1] is a different host, although it also means the local machine.
  struct Case {
    const char* url;
    bool ip, ip_any, lh, lh_any;
  } cases[] = {
      {"http://127.0.0.1", true, true, false, false},
      {"http://127.0.0.1/a/b?c=d#e", true, true, false, false},
      {"http://127.0.0.1:80/", true, true, false, false},
      {"http://127.0.0.1:8000/", false, true, false, false},
      {"http://2130706433/", true, true, false, false},  // the same address, written as one number
      {"http://0x7f.1/", true, true, false, false},
      {"http://localhost/", false, false, true, true},
      {"http://LocalHost:3000/x", false, false, false, true},
      {"http://user:pw@localhost:5173/", false, false, false, true},
      {"https://localhost/", false, false, false, false},
      {"http://localhost.example/", false, false, false, false},
      {"http://127.0.0.1.example/", false, false, false, false},
      {"http://[::1]/", false, false, false, false},
      {"app://quillastro.localhost/", false, false, false, false},
      {"not a url", false, false, false, false},
      {"http://127.0.0.1:99999/", false, false, false, false},
  };
  // These patterns were written without a path, so any path, search or hash is accepted. User
  // information in the URL is ignored as well, as the row with user:pw shows.
  for (const auto& c : cases) {
    EXPECT_EQ(ip.matches(c.url), c.ip) << c.url;
    EXPECT_EQ(ip_any.matches(c.url), c.ip_any) << c.url;
    EXPECT_EQ(lh.matches(c.url), c.lh) << c.url;
    EXPECT_EQ(lh_any.matches(c.url), c.lh_any) << c.url;
  }
}

TEST(UrlPattern, PathsAndCompileFailures) {
  // Once a path is written it is matched too: the host and wildcard port fit both URLs below, and
  // only /app/ makes the difference.
  const auto p = qa::UrlPattern::compile("http://localhost:*/app/*").value();
  EXPECT_TRUE(p.matches("http://localhost:1/app/x"));
  EXPECT_FALSE(p.matches("http://localhost:1/other"));
  // A written "/" is the root path only; search and hash stay open.
  const auto root = qa::UrlPattern::compile("http://localhost/").value();
  EXPECT_TRUE(root.matches("http://localhost/?a=1#b"));
  EXPECT_FALSE(root.matches("http://localhost/deep/path"));
  // The trailing star opens the path again, so the deep path that "/" alone rejects now matches.
  EXPECT_TRUE(qa::UrlPattern::compile("http://localhost/*").value().matches("http://localhost/deep/path"));
  EXPECT_FALSE(qa::UrlPattern::compile("http://localhost/?a=1"));  // a written search is not supported
  EXPECT_FALSE(qa::UrlPattern::compile("http://localhost#top"));
  // Compiling reports failure through an empty result. The lines from here on cover a named group
  // as host, a regular expression in the path, a missing scheme and a port that is neither digits
  // nor a star.
  EXPECT_FALSE(qa::UrlPattern::compile("http://:id"));
  EXPECT_FALSE(qa::UrlPattern::compile("http://localhost/(\\d+)"));
  EXPECT_FALSE(qa::UrlPattern::compile("localhost"));
  EXPECT_FALSE(qa::UrlPattern::compile("http://localhost:port"));
}

TEST(Glob, Patterns) {
  // A glob must cover the whole text and is case-sensitive, which is what makes the window label
  // "main" an exact match.
  EXPECT_TRUE(qa::glob_match("main", "main"));
  EXPECT_FALSE(qa::glob_match("main", "main2"));
  EXPECT_FALSE(qa::glob_match("main", "Main"));
  // The star also runs across slashes and question marks, so one pattern accepts a URL of any
  // depth. The opener scope depends on this.
  EXPECT_TRUE(qa::glob_match("https://*", "https://a/b?c"));
  EXPECT_FALSE(qa::glob_match("https://*", "http://a"));
  // A star may match nothing at all, so the bare prefix is enough.
  EXPECT_TRUE(qa::glob_match("mailto:*", "mailto:"));
  EXPECT_TRUE(qa::glob_match("win-?", "win-1"));
  EXPECT_TRUE(qa::glob_match("win-[0-9]", "win-7"));
  // An exclamation mark at the start of a bracket set negates it, so the digit 7 is rejected here
  // and accepted by the set above.
  EXPECT_FALSE(qa::glob_match("win-[!0-9]", "win-7"));
  EXPECT_TRUE(qa::glob_match("*", ""));
  // Two stars with a literal between them: the first can take "-", then "b" matches, the second
  // takes "-b-", and "c" ends the text.
  EXPECT_TRUE(qa::glob_match("a*b*c", "a-b-b-c"));
}

TEST(LocalPage, SameSchemeHostAndPort) {
  EXPECT_TRUE(qa::is_local_page("app://quillastro.localhost/index.html"));
  // A missing path makes no difference, since only scheme, host and port are compared.
  EXPECT_TRUE(qa::is_local_page("app://quillastro.localhost"));
  // The text begins with the whole local address, so a prefix comparison would accept it; the host
  // has to be compared as a complete name.
  EXPECT_FALSE(qa::is_local_page("app://quillastro.localhost.evil/"));
  EXPECT_FALSE(qa::is_local_page("http://quillastro.localhost/"));
  EXPECT_FALSE(qa::is_local_page("app://other/"));
  // An empty page address counts as not local instead of falling back to the program's own origin.
  EXPECT_FALSE(qa::is_local_page(""));
}
