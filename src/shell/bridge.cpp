#include "shell/bridge.hpp"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "capabilities/capabilities.hpp"

namespace qa::shell {

namespace {

constexpr std::string_view kBridgeTemplate =
#include "shell/bridge_script.inc"
    ;

std::string to_js(const nlohmann::ordered_json& v) {
  return v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
std::string to_js(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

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

std::string make_invoke_key() {
  unsigned char raw[32];
  std::size_t got = 0;
  while (got < sizeof raw) {
    ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("no random source for the invoke key");
    got += static_cast<std::size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string key;
  for (unsigned char c : raw) {
    key.push_back(hex[c >> 4]);
    key.push_back(hex[c & 15]);
  }
  return key;
}

bool same_key(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string bridge_script(std::string_view invoke_key) {
  std::string s(kBridgeTemplate);
  auto at = s.find("@KEY@");
  s.replace(at, 5, invoke_key);  // hex only: nothing to escape
  return s;
}

std::optional<BridgeMessage> parse_bridge_message(std::string_view text) {
  Json j = Json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  auto key = j.find("key");
  auto id = j.find("id");
  auto cmd = j.find("cmd");
  if (key == j.end() || !key->is_string() || id == j.end() || !id->is_number_integer() || cmd == j.end() ||
      !cmd->is_string())
    return std::nullopt;
  BridgeMessage m{key->get<std::string>(), *id, cmd->get<std::string>(), Json::object()};
  if (auto args = j.find("args"); args != j.end() && !args->is_null()) m.args = *args;
  if (auto bytes = j.find("bytes"); bytes != j.end()) {
    if (!bytes->is_array()) return std::nullopt;
    Json::binary_t raw;
    for (const auto& b : *bytes) {
      if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255) return std::nullopt;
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

std::string event_script(std::uint64_t handler, const std::string& event, std::uint32_t event_id,
                         const Json& payload) {
  Json e = {{"event", event}, {"id", event_id}, {"payload", payload}};
  return std::string("window.") + kBridgeObject + "&&window." + kBridgeObject + ".deliver(" +
         std::to_string(handler) + "," + to_js(e) + ")";
}

void route_call(const BridgeMessage& msg, const RouteTarget& target, const Reply& reply) {
  if (!same_key(msg.key, target.expected_key)) return;  // no answer at all
  CommandRequest req;
  req.invoke_key = target.expected_key;
  req.expected_invoke_key = target.expected_key;
  req.window_label = target.window_label;
  req.webview_label = target.webview_label;
  req.page_url = target.page_url;
  req.command_key = msg.cmd;
  req.local_origin = target.local_origin;
  Admission a = admit_command(resolved_capabilities(), req);
  if (a.verdict == Verdict::NoAnswer) return;
  if (a.verdict == Verdict::Refused) {
    reply(CommandResult::failure(a.error));
    return;
  }
  Invocation call{a.target == Target::Plugin ? a.plugin : "", a.command, msg.args, target.window_label,
                  target.page_url};
  if (a.target == Target::OwnCommand) {
    reply(target.own(call));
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

std::string url_origin(std::string_view url) {
  std::size_t n = scheme_length(url);
  if (n == 0 || url.substr(n, 3) != "://") return {};
  std::string scheme = lower(url.substr(0, n));
  std::string_view rest = url.substr(n + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string host = lower(authority);
  if ((scheme == "http" && host.ends_with(":80")) || (scheme == "https" && host.ends_with(":443")))
    host.erase(host.rfind(':'));
  if (host.empty()) return {};
  return scheme + "://" + host;
}

NavDecision decide_navigation(std::string_view url, const std::vector<std::string>& origins, bool user_gesture) {
  // An object address ("blob:<origin>/<id>", how a page offers a file for
  // download) belongs to the origin that made it.
  std::string_view target = url;
  if (scheme_length(url) == 4 && lower(url.substr(0, 4)) == "blob") target.remove_prefix(5);
  std::string origin = url_origin(target);
  if (!origin.empty())
    for (const auto& o : origins)
      if (origin == url_origin(o)) return NavDecision::Allow;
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
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
    return std::nullopt;
  std::string scheme = lower(std::string_view(url).substr(0, n));
  if (std::find(schemes.begin(), schemes.end(), scheme) == schemes.end()) return std::nullopt;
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
