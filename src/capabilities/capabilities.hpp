// Capabilities and command permissions.
//
// The capability file (manifest/capabilities/default.json) and the plugins'
// permission lists (manifest/permissions/*.json) are resolved at build time by
// tools/qa_gen into a static table: the 97 granted plugin commands keyed and
// ordered by command key ("plugin:app|bundle_type" ... "plugin:window|title"),
// no denied command, and the opener's global scope. Everything the permission
// lists offer but the capability does not grant is simply absent from the
// table, hence refused. The framework-version query of the app
// plugin is named "plugin:app|shell_version" here.
//
// Admission of one request from a page, for the shell's bridge (pure function):
//
//   qa::CommandRequest req;
//   req.invoke_key = <key the page sent>;  req.expected_invoke_key = <per-run key>;
//   req.own_commands = <the dispatcher's names>;
//   req.window_label = "main";  req.webview_label = "main";
//   req.page_url = "app://quillastro.localhost/index.html";   // full address of the sending page
//   req.command_key = "plugin:app|version";
//   qa::Admission a = qa::admit_command(qa::resolved_capabilities(), req);
//   switch (a.verdict) {
//     case qa::Verdict::NoAnswer:  /* wrong invoke key: drop silently, run nothing */
//     case qa::Verdict::Refused:   /* reject with a.error, e.g. "Command plugin:window|set_title not allowed by ACL" */
//     case qa::Verdict::Allowed:
//       if (a.target == qa::Target::Plugin)  /* run plugin a.plugin, command a.command;
//                                               if the shell lacks it: qa::command_not_found(a.command) */
//       else                                 /* Target::OwnCommand: hand a.command to dispatch_command */
//   An unknown name that is not a plugin command is refused with
//   qa::command_not_found(name).
//   }
//
// URL opener scope (plugin "opener", command "open_url"):
//   std::optional<std::string> err = qa::check_open_url(qa::resolved_capabilities(), url, with);
//   // nullopt: open it; else reject with *err ("Not allowed to open url <url>[ with <app>]").
//
// All functions are pure and thread-safe (the table is immutable static data);
// the "lock around the table" is unnecessary and left to the shell.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qa {

// ---- URL Pattern matcher (the four remote patterns) ------------------------

// A compiled URL pattern, enough of the URL Pattern standard for patterns of
// the form "<scheme>://<host>[:<port>|:*][<path>]". Components that the
// pattern omits match anything ("http://127.0.0.1" matches every path, query
// and fragment on that host at the scheme's default port); a written path is
// literal ("/" is only the root) save a trailing "*"; a port "*" matches
// any port including the default; host and scheme compare after URL
// canonicalisation (lower case, IPv4 forms, default port removed).
class UrlPattern {
 public:
  // nullopt when the pattern does not compile (unsupported syntax).
  static std::optional<UrlPattern> compile(std::string_view pattern);
  bool matches(std::string_view url) const;
  const std::string& source() const { return source_; }

 private:
  std::string source_;
  std::string scheme_;
  std::string host_;
  std::string port_;      // "" = default port only, "*" = any
  std::string pathname_;  // "*" = any, else a literal path or prefix + "*"
};

// Glob as used for window labels and opener scope entries: "*" any sequence,
// "?" any one character, everything else literal (case-sensitive).
bool glob_match(std::string_view pattern, std::string_view text);

// ---- the resolved table -----------------------------------------------------

struct GrantEntry {
  bool local = false;                          // true: the application's own pages
  const UrlPattern* remote = nullptr;          // set when !local
  std::span<const std::string_view> windows;   // window-label globs: {"main"}
  std::span<const std::string_view> webviews;  // none
  // command-scope reference: none in this program
};

struct CommandGrant {
  std::string_view key;                 // "plugin:<plugin>|<command>"
  std::span<const GrantEntry> entries;  // local first, then each remote pattern in order
};

struct ScopeEntry {
  std::string_view url;  // glob, e.g. "https://*"
};

struct GlobalScope {
  std::string_view plugin;  // "opener"
  std::span<const ScopeEntry> allow;
  std::span<const ScopeEntry> deny;
};

struct ResolvedCapabilities {
  bool own_command_check = false;            // off: own commands need no grant
  std::span<const CommandGrant> allowed;     // 97, sorted by key (byte order)
  std::span<const std::string_view> denied;  // none
  std::span<const GlobalScope> global_scopes;
  std::span<const std::string_view> remote_patterns;  // the capability's remote URL patterns, in order

  const CommandGrant* find_allowed(std::string_view command_key) const;  // binary search
  const GlobalScope* global_scope(std::string_view plugin) const;
};

// The program's table (generated from manifest/ at build time).
const ResolvedCapabilities& resolved_capabilities();

// The shell's channel-fetch command: exempt from the ACL refusal (step 4).
inline constexpr std::string_view kChannelFetchCommand = "plugin:__CHANNEL__|fetch";

// ---- admission ----------------------------------------------------------------

enum class Verdict {
  Allowed,   // run it (plugin command, or hand an own command to the dispatcher)
  Refused,   // answer the error text `error`
  NoAnswer,  // wrong invoke key: no answer at all, nothing runs
};
enum class Target { Plugin, OwnCommand };

struct CommandRequest {
  std::string_view invoke_key;           // the key the request carries
  std::string_view expected_invoke_key;  // the per-run key the shell drew
  std::string_view window_label;         // "main"
  std::string_view webview_label;        // the web view's label ("main")
  std::string_view page_url;             // full address of the sending page
  std::string_view command_key;          // "plugin:app|version" or "api_key_load"
  // The shell's page origin: a page is local when loaded from it
  // (scheme + host + port equal). Development builds may pass the dev address.
  std::string_view local_origin = "app://quillastro.localhost";
  // The program's own command names (the dispatcher's table); not subject
  // to the table above. Any other name without "plugin:" is not found.
  std::span<const std::string_view> own_commands;
};

struct Admission {
  Verdict verdict = Verdict::Refused;
  Target target = Target::Plugin;
  bool local = false;                      // origin classification of the page (step 2)
  std::string plugin;                      // Target::Plugin: text between "plugin:" and the first "|"
  std::string command;                     // plugin command name, or the own command's name
  std::string error;                       // Verdict::Refused: the exact error text
  std::vector<const GrantEntry*> matched;  // the grant entries that matched (step 3)
  bool allowed() const { return verdict == Verdict::Allowed; }
};

// Steps 1-5 of the admission algorithm.
Admission admit_command(const ResolvedCapabilities& caps, const CommandRequest& request);

// Step 3 alone (the "access query"): the matching entries of the command's
// grant for this window/web view/origin; empty = no access.
std::vector<const GrantEntry*> resolve_access(const ResolvedCapabilities& caps, std::string_view command_key,
                                              std::string_view window_label, std::string_view webview_label, bool local,
                                              std::string_view page_url);

// True when `page_url` is on `local_origin` (same origin as url_origin reads it).
bool is_local_page(std::string_view page_url, std::string_view local_origin = "app://quillastro.localhost");

// "Command <command key> not allowed by ACL"
std::string not_allowed_by_acl(std::string_view command_key);
// "Command <name> not found" (unknown plugin command or unknown own command)
std::string command_not_found(std::string_view name);

// ---- URL opener scope ------------------------------------------------------------

// nullopt when `url` matches an allowed entry of the opener's scope (global
// scope: "mailto:*", "tel:*", "http://*", "https://*"; command scopes: none)
// and no denied entry, and no application is named (`with` empty/nullopt);
// otherwise "Not allowed to open url <url>" (+ " with <with>").
std::optional<std::string> check_open_url(const ResolvedCapabilities& caps, std::string_view url,
                                          std::optional<std::string_view> with = std::nullopt);

}  // namespace qa
