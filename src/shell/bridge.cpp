#include "shell/bridge.hpp"

#include <algorithm>

#include "capabilities/capabilities.hpp"
#include "capabilities/url.hpp"
#include "platform/random.hpp"

namespace qa::shell {

namespace {

constexpr std::string_view kBridgeTemplate =
#include "shell/bridge_script.inc"
    ;

std::string to_js(const nlohmann::ordered_json& v) {
  return v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
std::string to_js(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Length of the UTF-8 sequence starting at s[i] when it is well formed
// (no overlong form, no surrogate, at most U+10FFFF), else 0.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const auto at = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
  const unsigned c = at(i);
  std::size_t n;
  unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
  else return 0;
  if (at(i + 1) < lo || at(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  return n;
}

int hex4(std::string_view s, std::size_t i) {
  if (i + 4 > s.size()) return -1;
  int v = 0;
  for (std::size_t k = i; k < i + 4; ++k) {
    const char c = s[k];
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// The message with every lone UTF-16 surrogate escape (what JSON.stringify
// writes for a lone surrogate) and every ill-formed UTF-8 sequence inside its
// strings replaced by U+FFFD, so that its key and id can still be read.
// `repaired` tells whether anything was replaced.
std::string repair_text(std::string_view text, bool& repaired) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (!in_string) {
      if (c == '"') in_string = true;
      out += c;
      ++i;
      continue;
    }
    if (c == '"') {
      in_string = false;
      out += c;
      ++i;
    } else if (c == '\\' && i + 1 < text.size() && text[i + 1] == 'u') {
      const int u = hex4(text, i + 2);
      const bool high = u >= 0xD800 && u <= 0xDBFF, low = u >= 0xDC00 && u <= 0xDFFF;
      const bool paired = high && i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u' &&
                          hex4(text, i + 8) >= 0xDC00 && hex4(text, i + 8) <= 0xDFFF;
      if (paired) {
        out.append(text.substr(i, 12));
        i += 12;
      } else if (high || low) {
        out += "\\ufffd";
        repaired = true;
        i += 6;
      } else {
        out += c;
        ++i;
      }
    } else if (c == '\\' && i + 1 < text.size()) {
      out.append(text.substr(i, 2));
      i += 2;
    } else if (std::size_t n = utf8_length(text, i)) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      repaired = true;
      ++i;
    }
  }
  return out;
}

// True when arrays and objects in `text` nest deeper than `limit`, read
// without parsing: brackets inside strings do not count.
bool nests_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Length of a valid scheme at the start of `url` (up to, not including,
// the ":"), or 0.
std::size_t scheme_length(std::string_view url) {
  if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return 0;
  std::size_t i = 1;
  while (i < url.size() &&
         (std::isalnum(static_cast<unsigned char>(url[i])) || url[i] == '+' || url[i] == '-' || url[i] == '.'))
    ++i;
  return i < url.size() && url[i] == ':' ? i : 0;
}

}  // namespace

std::string make_invoke_key() { return platform::random_hex(32); }

std::string bridge_script(std::string_view invoke_key, std::string_view service_secret) {
  std::string s(kBridgeTemplate);
  // Both are hex only: nothing to escape.
  s.replace(s.find("@KEY@"), 5, invoke_key);
  s.replace(s.find("@SERVICE_SECRET@"), 16, service_secret);
  return s;
}

std::optional<BridgeMessage> parse_bridge_message(std::string_view text) {
  // Values nested past the bound are not built (the parser keeps its own
  // nesting on the heap; copying and printing a value recurse), so that the
  // key and the id still get their one answer.
  const bool too_deep = nests_deeper_than(text, kMaxMessageDepth);
  const auto parse = [too_deep](std::string_view t) {
    if (!too_deep) return Json::parse(t, nullptr, false);
    return Json::parse(
        t, [](int depth, Json::parse_event_t, Json&) { return depth <= 1; }, false);
  };
  Json j = parse(text);
  std::string error;
  if (j.is_discarded()) {
    // Text that is not well-formed Unicode still gets its one answer.
    bool repaired = false;
    j = parse(repair_text(text, repaired));
    if (repaired && !j.is_discarded()) error = "text that is not well-formed Unicode";
  }
  if (too_deep) error = "values nested deeper than " + std::to_string(kMaxMessageDepth) + " levels";
  if (!j.is_object()) return std::nullopt;
  auto key = j.find("key");
  auto id = j.find("id");
  if (key == j.end() || !key->is_string() || id == j.end() || !id->is_number_integer()) return std::nullopt;
  BridgeMessage m{key->get<std::string>(), *id, {}, Json::object(), {}};
  auto cmd = j.find("cmd");
  if (cmd == j.end() || !cmd->is_string()) {
    m.error = "the call names no command";
    return m;
  }
  m.cmd = cmd->get<std::string>();
  if (!error.empty()) {
    m.error = commands::invalid_args(m.cmd, "", error);
    return m;
  }
  if (auto args = j.find("args"); args != j.end() && !args->is_null()) m.args = *args;
  if (auto bytes = j.find("bytes"); bytes != j.end()) {
    auto bad = [&] {
      m.args = Json::object();
      m.error = commands::invalid_args(m.cmd, "", "the bytes payload is not a list of byte values");
      return m;
    };
    if (!bytes->is_array()) return bad();
    Json::binary_t raw;
    for (const auto& b : *bytes) {
      if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255) return bad();
      raw.push_back(static_cast<std::uint8_t>(b.get<std::uint64_t>()));
    }
    m.args = Json::binary(std::move(raw));
  }
  return m;
}

std::string reply_script(const Json& id, const CommandResult& result) {
  std::string value = result.ok ? to_js(result.value) : to_js(Json(result.error));
  return std::string("window.") + kBridgeObject + "&&window." + kBridgeObject + ".settle(" + to_js(id) + "," +
         (result.ok ? "true" : "false") + "," + value + ")";
}

std::string event_script(std::uint64_t handler, const std::string& event, std::uint32_t event_id, const Json& payload) {
  Json e = {{"event", event}, {"id", event_id}, {"payload", payload}};
  return std::string("window.") + kBridgeObject + "&&window." + kBridgeObject + ".deliver(" + std::to_string(handler) +
         "," + to_js(e) + ")";
}

void route_call(const BridgeMessage& msg, const RouteTarget& target, const Reply& reply) {
  // Admission alone compares the invoke key: there is no second check here
  // that it could come to rely on.
  CommandRequest req;
  req.invoke_key = msg.key;
  req.expected_invoke_key = target.expected_key;
  req.window_label = target.window_label;
  req.webview_label = target.webview_label;
  req.page_url = target.page_url;
  req.command_key = msg.cmd;
  req.local_origin = target.local_origin;
  req.own_commands = target.own_commands;
  Admission a = admit_command(resolved_capabilities(), req);
  if (a.verdict == Verdict::NoAnswer) return;
  if (!msg.error.empty()) {
    reply(CommandResult::failure(msg.error));
    return;
  }
  if (a.verdict == Verdict::Refused) {
    reply(CommandResult::failure(a.error));
    return;
  }
  Invocation call{a.target == Target::Plugin ? a.plugin : "", a.command, msg.args, target.window_label,
                  target.page_url};
  if (a.target == Target::OwnCommand) {
    reply(target.own ? target.own(call) : CommandResult::failure(command_not_found(a.command)));
  } else if (!target.plugin || !target.plugin(call, reply)) {
    reply(CommandResult::failure(command_not_found(a.command)));
  }
}

std::uint32_t EventListeners::listen(std::string event, std::string webview, std::uint64_t handler) {
  std::uint32_t id = next_++;
  listeners_.push_back({id, std::move(event), std::move(webview), handler});
  return id;
}

void EventListeners::unlisten(std::string_view event, std::uint32_t id) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.event == event; });
}

void EventListeners::forget_webview(std::string_view webview) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.webview == webview; });
}

std::vector<EventListeners::Listener> EventListeners::of(std::string_view event,
                                                         std::optional<std::string_view> webview) const {
  std::vector<Listener> out;
  for (const auto& l : listeners_)
    if (l.event == event && (!webview || l.webview == *webview)) out.push_back(l);
  return out;
}

NavDecision decide_navigation(std::string_view url, const std::vector<std::string>& origins, bool user_gesture) {
  // An object address ("blob:<origin>/<id>", how a page offers a file for
  // download) belongs to the origin that made it.
  std::string_view target = url;
  if (scheme_length(url) == 4 && lower(url.substr(0, 4)) == "blob") target.remove_prefix(5);
  std::string origin = qa::url_origin(target);
  if (!origin.empty())
    for (const auto& o : origins)
      if (origin == qa::url_origin(o)) return NavDecision::Allow;
  std::string scheme = lower(url.substr(0, scheme_length(url)));
  bool external = scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
  return external && user_gesture ? NavDecision::OpenExternally : NavDecision::Refuse;
}

std::optional<std::string> deep_link_from_args(const std::vector<std::string>& args,
                                               const std::vector<std::string>& schemes) {
  if (args.size() != 2) return std::nullopt;
  const std::string& url = args[1];
  std::size_t n = scheme_length(url);
  if (n == 0) return std::nullopt;
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; })) return std::nullopt;
  std::string scheme = lower(std::string_view(url).substr(0, n));
  if (std::find(schemes.begin(), schemes.end(), scheme) == schemes.end()) return std::nullopt;
  // Only what reads as a URL ("quillastro://a b" has a space in its host).
  if (!parse_url(url)) return std::nullopt;
  return url;
}

std::uint32_t ResourceTable::add(std::shared_ptr<void> resource) {
  std::uint32_t rid = next_++;
  items_[rid] = std::move(resource);
  return rid;
}

std::shared_ptr<void> ResourceTable::get(std::uint32_t rid) const {
  auto it = items_.find(rid);
  return it == items_.end() ? nullptr : it->second;
}

bool ResourceTable::close(std::uint32_t rid) { return items_.erase(rid) > 0; }

}  // namespace qa::shell
