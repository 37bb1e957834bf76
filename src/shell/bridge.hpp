#pragma once
// The command bridge between a page and the core, free of any toolkit: the
// script injected into the top frame, the message it posts, the routing of
// one call through admission to a plugin or the program's own commands, and
// the scripts that carry replies and events back.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.hpp"

namespace qa::shell {

// Name of the script-message handler the bridge posts to.
inline constexpr const char* kMessageHandler = "quillastro";
// The page-side object the injected script defines.
inline constexpr const char* kBridgeObject = "__QUILLASTRO_BRIDGE__";

// 64 hex digits from the system's random source, drawn once per run.
std::string make_invoke_key();

// The script injected at document start into the top frame only. The key
// stays inside its closure: page scripts reach the core only through the
// object it defines. The local service's secret of this run is handed out by
// its serviceSecret() method, so it is never part of a served page. It also
// hands link clicks meant for a new window (target "_blank", or Ctrl/Shift
// held) on http/https/mailto/tel addresses to the URL opener.
std::string bridge_script(std::string_view invoke_key, std::string_view service_secret);

// One posted message: {"key": ..., "id": <number>, "cmd": ..., "args": {...}};
// a raw-bytes payload comes as "bytes": [<0-255>, ...] and becomes a JSON
// binary value in `args`.
struct BridgeMessage {
  std::string key;
  Json id;
  std::string cmd;
  Json args;
  // Set when the rest of the message is unusable (ill-formed Unicode, no
  // command, a bad bytes list): the call is answered with it, once admitted.
  std::string error;
};
// Deepest nesting of arrays and objects a message may hold, the message's
// own object included. Far above what any call carries; deeper values are
// refused before they are built, as copying them recursively would overflow
// the main thread's stack.
inline constexpr std::size_t kMaxMessageDepth = 512;
// Nothing when no key and id can be read: such a message cannot be answered.
std::optional<BridgeMessage> parse_bridge_message(std::string_view text);

// Script that settles call `id` in the page.
std::string reply_script(const Json& id, const CommandResult& result);
// Script that delivers an event to the page-side callback `handler`.
std::string event_script(std::uint64_t handler, const std::string& event, std::uint32_t event_id, const Json& payload);

// Where one call goes after admission.
struct RouteTarget {
  std::string expected_key;
  std::string window_label;
  std::string webview_label;
  std::string page_url;
  std::string local_origin;
  // The program's own command names.
  std::span<const std::string_view> own_commands;
  // Plugin commands; false = no such plugin or command.
  std::function<bool(const Invocation&, const Reply&)> plugin;
  // The program's own commands.
  std::function<CommandResult(const Invocation&)> own;
};

// Admits `msg` and runs it: every call with the right invoke key gets exactly
// one answer; a wrong key gets none.
void route_call(const BridgeMessage& msg, const RouteTarget& target, const Reply& reply);

// Listeners that pages registered with "plugin:event|listen".
class EventListeners {
 public:
  struct Listener {
    std::uint32_t id;
    std::string event;
    std::string webview;  // web view the callback lives in
    std::uint64_t handler;
  };
  std::uint32_t listen(std::string event, std::string webview, std::uint64_t handler);
  void unlisten(std::string_view event, std::uint32_t id);
  // Callbacks die with their document.
  void forget_webview(std::string_view webview);
  std::vector<Listener> of(std::string_view event, std::optional<std::string_view> webview = std::nullopt) const;

 private:
  std::vector<Listener> listeners_;
  std::uint32_t next_ = 1;
};

// What the main window does with a navigation.
enum class NavDecision { Allow, OpenExternally, Refuse };
// Stays on one of `origins` (compared as qa::url_origin reads them); user-initiated
// http/https/mailto/tel addresses go to the browser; the rest is refused.
NavDecision decide_navigation(std::string_view url, const std::vector<std::string>& origins, bool user_gesture);

// The deep-link rule: exactly the program path and one argument that reads
// as a URL of a configured scheme. Returns that argument.
std::optional<std::string> deep_link_from_args(const std::vector<std::string>& args,
                                               const std::vector<std::string>& schemes);

}  // namespace qa::shell
