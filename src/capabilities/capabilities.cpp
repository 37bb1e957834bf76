// Capabilities and command permissions: the resolved table,
// the access query, admission of a request, and the URL opener's scope.
#include "capabilities/capabilities.hpp"

#include <algorithm>
#include <deque>
#include <stdexcept>

#include "capabilities/capability_data.hpp"
#include "capabilities/url.hpp"

namespace qa {

// ---- glob --------------------------------------------------------------------------

namespace {

// Matches one character class "[...]" at pattern[p] ("[!...]" negates, "a-z" ranges).
// Returns the index after the class, or npos when the class is unterminated.
std::size_t match_class(std::string_view pat, std::size_t p, char c, bool& hit) {
  std::size_t i = p + 1;
  bool negate = false;
  if (i < pat.size() && pat[i] == '!') {
    negate = true;
    ++i;
  }
  // A "]" right after "[" or "[!" is an ordinary member, so "[]a]" accepts "]" and "a".
  bool first = true;
  bool found = false;
  while (i < pat.size() && (pat[i] != ']' || first)) {
    first = false;
    char lo = pat[i];
    char hi = lo;
    // A "-" just before the closing "]" is no range: "[a-]" accepts "a" and "-". A real range
    // advances by 2 here and by 1 below, which consumes all three characters.
    if (i + 2 < pat.size() && pat[i + 1] == '-' && pat[i + 2] != ']') {
      hi = pat[i + 2];
      i += 2;
    }
    if (c >= lo && c <= hi) found = true;
    ++i;
  }
  // The caller's hit stays unchanged here, and glob_match then treats the "[" as a literal
  // character.
  if (i >= pat.size()) return std::string_view::npos;
  hit = (found != negate);
  return i + 1;
}

}  // namespace

// Matches greedily and, on a mismatch, goes back only to the most recent star. Take "*ab" on
// "aab": the star first matches nothing, "a" fits, "b" fails against the second "a", so the star
// swallows one character and "ab" then fits the rest. No recursion is needed, and the work is
// bounded by about pattern length times text length.
bool glob_match(std::string_view pat, std::string_view text) {
  std::size_t p = 0, t = 0;
  std::size_t star_p = std::string_view::npos, star_t = 0;
  while (t < text.size()) {
    if (p < pat.size() && pat[p] == '*') {
      while (p < pat.size() && pat[p] == '*') ++p;
      // Remembers where the pattern resumes after the star and where the star's text begins; at
      // first the star matches the empty string.
      star_p = p;
      star_t = t;
      continue;
    }
    if (p < pat.size()) {
      if (pat[p] == '?') {
        ++p;
        ++t;
        continue;
      }
      if (pat[p] == '[') {
        bool hit = false;
        const std::size_t next = match_class(pat, p, text[t], hit);
        if (next != std::string_view::npos) {
          if (hit) {
            p = next;
            ++t;
            continue;
          }
        } else if (text[t] == '[') {  // unterminated: literal "["
          ++p;
          ++t;
          continue;
        }
      } else if (pat[p] == text[t]) {
        ++p;
        ++t;
        continue;
      }
    }
    // Reached on every mismatch, including a complete class that did not hit. Without an earlier
    // star there is no other way to line up the text.
    if (star_p == std::string_view::npos) return false;
    p = star_p;
    t = ++star_t;
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  // The text is used up, so only stars may remain: "ab*" matches "ab", "ab?" does not.
  return p == pat.size();
}

// ---- URL Pattern -----------------------------------------------------------------

std::optional<UrlPattern> UrlPattern::compile(std::string_view pattern) {
  UrlPattern up;
  up.source_ = std::string(pattern);
  // Unsupported URL Pattern syntax: named groups, regular expressions, groups.
  if (pattern.find_first_of("(){}") != std::string_view::npos) return std::nullopt;
  const std::size_t sep = pattern.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  const std::string_view scheme = pattern.substr(0, sep);
  std::string_view rest = pattern.substr(sep + 3);
  std::size_t end = rest.find_first_of("/?#");
  if (end == std::string_view::npos) end = rest.size();
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = rest.substr(end);
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;

  std::string_view host = authority;
  std::string_view port;
  bool has_port = false;
  // A colon inside brackets belongs to an IPv6 host. In "[::1]:80" the last colon follows the "]"
  // and starts the port; in "[::1]" it precedes it, so there is no port.
  const std::size_t bracket = authority.rfind(']');
  const std::size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    has_port = true;
  }
  for (char c : scheme) up.scheme_ += static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
  if (up.scheme_.empty() || host.empty()) return std::nullopt;

  if (host == "*") {
    up.host_ = "*";
  } else {
    // A star is accepted only as the whole host; a partial one such as "*.host" does not compile.
    if (host.find('*') != std::string_view::npos) return std::nullopt;
    // Canonicalise the host exactly as a page address would be.
    auto parsed = parse_url(std::string(up.scheme_) + "://" + std::string(host) + "/");
    if (!parsed || parsed->host.empty()) return std::nullopt;
    up.host_ = parsed->host;
  }
  if (has_port && port == "*") {
    up.port_ = "*";
  } else if (has_port && !port.empty()) {
    // Checking the limit after every digit keeps p from overflowing on long input. Converting back
    // to text also drops leading zeros, so "0080" becomes "80".
    unsigned long p = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return std::nullopt;
      p = p * 10 + static_cast<unsigned long>(c - '0');
      if (p > 65535) return std::nullopt;
    }
    up.port_ = std::to_string(p);
    // The default port is stored as the empty string, so a pattern that writes it out equals one
    // that omits it.
    if (up.port_ == default_port(up.scheme_)) up.port_.clear();
  }
  // Omitted path, search and hash match anything. A written search or hash is
  // not supported: refusing it beats silently matching every query.
  if (tail.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  const std::string_view path = tail;
  if (path.empty() || path == "*" || path == "/*") {
    up.pathname_ = "*";
  } else {
    const std::size_t star = path.find('*');
    // Only a final star is accepted, because matches() handles nothing beyond an exact path or a
    // prefix.
    if (star != std::string_view::npos && star != path.size() - 1) return std::nullopt;
    up.pathname_ = std::string(path);
  }
  return up;
}

bool UrlPattern::matches(std::string_view url) const {
  const auto u = parse_url(url);
  if (!u || !u->has_authority) return false;
  if (scheme_ != "*" && u->scheme != scheme_) return false;
  if (host_ != "*" && u->host != host_) return false;
  if (port_ != "*" && u->port != port_) return false;
  if (pathname_ == "*") return true;
  // compile() never leaves pathname_ empty, which back() relies on. The prefix is plain text and
  // does not stop at a "/": "/app*" matches "/app/x" and "/apple" alike.
  if (pathname_.back() == '*') return u->path.starts_with(std::string_view(pathname_).substr(0, pathname_.size() - 1));
  return u->path == pathname_;
}

// ---- the resolved table -----------------------------------------------------------

const CommandGrant* ResolvedCapabilities::find_allowed(std::string_view command_key) const {
  // The binary search needs the grants in byte order of their keys; build_storage throws when they
  // are not.
  auto it = std::lower_bound(allowed.begin(), allowed.end(), command_key,
                             [](const CommandGrant& g, std::string_view k) { return g.key < k; });
  if (it == allowed.end() || it->key != command_key) return nullptr;
  return &*it;
}

const GlobalScope* ResolvedCapabilities::global_scope(std::string_view plugin) const {
  for (const auto& s : global_scopes)
    if (s.plugin == plugin) return &s;
  return nullptr;
}

namespace {

// Owns what the spans and pointers in caps refer to. The deques matter: appending to one leaves
// existing elements in place, so UrlPattern pointers and views of the inner vectors stay valid
// while the table grows. Moving a Storage keeps those elements where they are, but a copy's caps
// would still refer to the source object.
struct Storage {
  std::deque<UrlPattern> patterns;
  std::deque<std::vector<GrantEntry>> entries;
  std::vector<CommandGrant> grants;
  std::deque<std::vector<ScopeEntry>> scope_entries;
  std::vector<GlobalScope> scopes;
  ResolvedCapabilities caps;
};

Storage build_storage(const gen::RawCapabilities& raw) {
  Storage s;
  // Returns one shared compiled pattern per source text, compiling it on first use. A pattern that
  // fails to compile aborts the whole build instead of silently dropping a grant.
  auto pattern_for = [&](std::string_view src) -> const UrlPattern* {
    for (const auto& p : s.patterns)
      if (p.source() == src) return &p;
    auto compiled = UrlPattern::compile(src);
    if (!compiled) throw std::runtime_error("remote URL pattern does not compile: " + std::string(src));
    s.patterns.push_back(std::move(*compiled));
    return &s.patterns.back();
  };
  // Compiles the listed patterns up front, so a bad one is reported even when no grant uses it.
  for (std::string_view p : raw.remote_patterns) pattern_for(p);
  s.grants.reserve(raw.allowed.size());
  for (const auto& g : raw.allowed) {
    auto& vec = s.entries.emplace_back();
    for (const auto& e : g.entries) {
      GrantEntry ge;
      ge.local = e.local;
      ge.remote = e.local ? nullptr : pattern_for(e.remote_pattern);
      ge.windows = e.windows;
      ge.webviews = e.webviews;
      vec.push_back(ge);
    }
    // The span is taken only after the last push_back into vec, since growth may move the vector's
    // elements.
    s.grants.push_back(CommandGrant{g.key, std::span<const GrantEntry>(vec)});
  }
  if (!std::is_sorted(s.grants.begin(), s.grants.end(),
                      [](const CommandGrant& a, const CommandGrant& b) { return a.key < b.key; }))
    throw std::runtime_error("capability table is not sorted by command key");
  for (const auto& sc : raw.global_scopes) {
    auto& allow = s.scope_entries.emplace_back();
    for (auto u : sc.allow_urls) allow.push_back(ScopeEntry{u});
    // The allow reference survives this second emplace_back because a deque does not relocate its
    // elements when it grows at the end.
    auto& deny = s.scope_entries.emplace_back();
    for (auto u : sc.deny_urls) deny.push_back(ScopeEntry{u});
    s.scopes.push_back(GlobalScope{sc.plugin, allow, deny});
  }
  s.caps.own_command_check = raw.own_command_check;
  // These views are taken once grants and scopes are complete; a later insertion could reallocate
  // the vectors and leave the spans dangling.
  s.caps.allowed = s.grants;
  s.caps.denied = raw.denied;
  s.caps.global_scopes = s.scopes;
  s.caps.remote_patterns = raw.remote_patterns;
  return s;
}

}  // namespace

const ResolvedCapabilities& resolved_capabilities() {
  // Built on the first call, with concurrent first callers waiting for it. If build_storage
  // throws, the static stays uninitialised and the next call tries again.
  static const Storage storage = build_storage(gen::raw_capabilities());
  return storage.caps;
}

// ---- admission ----------------------------------------------------------------------

std::string not_allowed_by_acl(std::string_view command_key) {
  return "Command " + std::string(command_key) + " not allowed by ACL";
}

std::string command_not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

bool is_local_page(std::string_view page_url, std::string_view local_origin) {
  const std::string page = url_origin(page_url);
  // The empty check keeps a page without an origin from counting as local when local_origin yields
  // an empty string too.
  return !page.empty() && page == url_origin(local_origin);
}

// An entry counts when both its context and a label fit. The returned pointers refer to the
// table's own entries, so they are valid only as long as the storage behind caps.
std::vector<const GrantEntry*> resolve_access(const ResolvedCapabilities& caps, std::string_view command_key,
                                              std::string_view window_label, std::string_view webview_label, bool local,
                                              std::string_view page_url) {
  std::vector<const GrantEntry*> out;
  // A denied key ends the query before any grant is read, whatever the window, web view or origin.
  if (std::find(caps.denied.begin(), caps.denied.end(), command_key) != caps.denied.end()) return out;
  const CommandGrant* grant = caps.find_allowed(command_key);
  if (!grant) return out;
  for (const GrantEntry& e : grant->entries) {
    // The two kinds of entry do not mix: a local page can use only local entries, and another page
    // only remote ones whose pattern matches its address.
    const bool context_ok = local ? e.local : (!e.local && e.remote && e.remote->matches(page_url));
    if (!context_ok) continue;
    bool label_ok = false;
    // One matching label from either list is enough. An entry with both lists empty matches
    // nothing.
    for (auto w : e.windows) label_ok = label_ok || glob_match(w, window_label);
    for (auto w : e.webviews) label_ok = label_ok || glob_match(w, webview_label);
    if (label_ok) out.push_back(&e);
  }
  return out;
}

namespace {

// The one comparison of the invoke key. Length is not secret; the bytes
// take the same time wherever they differ.
bool keys_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

Admission admit_command(const ResolvedCapabilities& caps, const CommandRequest& req) {
  Admission a;
  // 1. The per-run invoke key.
  if (req.expected_invoke_key.empty() || !keys_equal(req.invoke_key, req.expected_invoke_key)) {
    // Returns before the page or command is looked at, so the remaining fields keep their defaults
    // and error stays empty.
    a.verdict = Verdict::NoAnswer;
    return a;
  }
  // 2. Local or remote origin.
  a.local = is_local_page(req.page_url, req.local_origin);

  constexpr std::string_view kPrefix = "plugin:";
  if (req.command_key.starts_with(kPrefix)) {
    // 3-4. Plugin command: access query, then split at the first "|".
    a.target = Target::Plugin;
    const std::string_view rest = req.command_key.substr(kPrefix.size());
    // For "plugin:window|title" rest is "window|title" and bar is 6, giving "window" and "title".
    // Without a bar, the first substr takes all of rest; the command needs its own case, because
    // npos + 1 wraps to 0 and would copy rest again.
    const std::size_t bar = rest.find('|');
    a.plugin = std::string(rest.substr(0, bar));
    a.command = bar == std::string_view::npos ? std::string() : std::string(rest.substr(bar + 1));
    a.matched = resolve_access(caps, req.command_key, req.window_label, req.webview_label, a.local, req.page_url);
    // The channel-fetch command passes even when no entry matched, so an Allowed plugin verdict
    // does not guarantee a non-empty matched list.
    if (a.matched.empty() && req.command_key != kChannelFetchCommand) {
      a.verdict = Verdict::Refused;
      a.error = not_allowed_by_acl(req.command_key);
      return a;
    }
    a.verdict = Verdict::Allowed;
    return a;
  }
  // 5. The program's own commands. With the own-command check off (this
  // program: no permission manifest exists for them) no access query applies.
  a.target = Target::OwnCommand;
  a.command = std::string(req.command_key);
  // The name is looked up before any access query, so an unknown command gets the "not found" text
  // rather than the ACL one.
  if (std::find(req.own_commands.begin(), req.own_commands.end(), req.command_key) == req.own_commands.end()) {
    a.verdict = Verdict::Refused;
    a.error = command_not_found(req.command_key);
    return a;
  }
  // When this check is off, matched stays empty for own commands.
  if (caps.own_command_check) {
    a.matched = resolve_access(caps, req.command_key, req.window_label, req.webview_label, a.local, req.page_url);
    if (a.matched.empty()) {
      a.verdict = Verdict::Refused;
      a.error = not_allowed_by_acl(req.command_key);
      return a;
    }
  }
  a.verdict = Verdict::Allowed;
  return a;
}

// ---- URL opener scope ---------------------------------------------------------------------

std::optional<std::string> check_open_url(const ResolvedCapabilities& caps, std::string_view url,
                                          std::optional<std::string_view> with) {
  // Builds the one error text that all the refusals below share.
  auto refuse = [&] {
    std::string e = "Not allowed to open url " + std::string(url);
    if (with) e += " with " + std::string(*with);
    return std::optional<std::string>(std::move(e));
  };
  // A table without an opener scope refuses every address.
  const GlobalScope* scope = caps.global_scope("opener");
  if (!scope) return refuse();
  // Entries carry no application: they match only a request that names none.
  for (const auto& d : scope->deny)
    if (glob_match(d.url, url) && !with) return refuse();
  for (const auto& a : scope->allow)
    if (glob_match(a.url, url) && !with) return std::nullopt;
  return refuse();
}

}  // namespace qa
