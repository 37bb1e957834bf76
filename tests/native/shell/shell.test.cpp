// Shell logic that runs without a window: bridge messages and routing,
// navigation policy, deep-link arguments, event listeners, path helpers.
#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "capabilities/capabilities.hpp"
#include "capabilities/url.hpp"
#include "commands/dispatch.hpp"
#include "shell/bridge.hpp"
#include "shell/core_plugins.hpp"
#include "shell/plugin_util.hpp"

using namespace qa::shell;

namespace {

struct Routed {
  std::optional<CommandResult> reply;
  std::optional<Invocation> plugin_call;
  std::optional<Invocation> own_call;
};

Routed route(const std::string& key, const std::string& cmd, const std::string& page,
             const std::string& window = "main", bool plugin_knows = true) {
  Routed r;
  RouteTarget t;
  t.expected_key = "k3y";
  t.window_label = window;
  t.webview_label = window;
  t.page_url = page;
  t.local_origin = "app://quillastro.localhost";
  t.own_commands = qa::commands::own_command_names();
  t.plugin = [&](const Invocation& c, const Reply& reply) {
    if (!plugin_knows) return false;
    r.plugin_call = c;
    reply(CommandResult::success("ran"));
    return true;
  };
  t.own = [&](const Invocation& c) {
    r.own_call = c;
    return CommandResult::success(nullptr);
  };
  BridgeMessage m{key, 7, cmd, Json{{"provider", "openai"}}};
  route_call(m, t, [&](CommandResult res) { r.reply = std::move(res); });
  return r;
}

const std::string kLocal = "app://quillastro.localhost/index.html";

std::string repeated(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

}  // namespace

TEST(Bridge, WrongKeyGetsNoAnswerAndRunsNothing) {
  for (const char* key : {"", "k3", "k3y ", "K3Y"}) {
    auto r = route(key, "plugin:process|exit", kLocal);
    EXPECT_FALSE(r.reply) << key;
    EXPECT_FALSE(r.plugin_call || r.own_call) << key;
  }
}

TEST(Bridge, RoutesAdmittedCalls) {
  auto version = route("k3y", "plugin:app|version", kLocal);
  ASSERT_TRUE(version.plugin_call);
  EXPECT_EQ(version.plugin_call->plugin, "app");
  EXPECT_EQ(version.plugin_call->command, "version");
  EXPECT_EQ(version.plugin_call->args["provider"], "openai");

  auto missing = route("k3y", "plugin:menu|popup", kLocal, "main", false);
  ASSERT_TRUE(missing.reply);
  EXPECT_EQ(missing.reply->error, "Command popup not found");

  auto refused = route("k3y", "plugin:window|set_title", kLocal);
  EXPECT_FALSE(refused.plugin_call);
  EXPECT_EQ(refused.reply->error, "Command plugin:window|set_title not allowed by ACL");

  auto other_window = route("k3y", "plugin:app|version", kLocal, "second");
  EXPECT_FALSE(other_window.plugin_call);
  EXPECT_EQ(other_window.reply->error, "Command plugin:app|version not allowed by ACL");

  auto remote = route("k3y", "plugin:app|version", "http://127.0.0.1:8000/x");
  EXPECT_TRUE(remote.plugin_call);
  auto foreign = route("k3y", "plugin:app|version", "https://example.com/");
  EXPECT_FALSE(foreign.plugin_call);

  // Own commands need no grant, from any page.
  auto own = route("k3y", "api_key_load", "https://example.com/", "second");
  ASSERT_TRUE(own.own_call);
  EXPECT_EQ(own.own_call->command, "api_key_load");
  EXPECT_TRUE(own.reply->ok);
}

TEST(Bridge, ParsesOnlyWellFormedMessages) {
  auto m = parse_bridge_message(R"({"key":"a","id":3,"cmd":"x","args":{"p":"v"}})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->id, 3);
  EXPECT_EQ(m->args["p"], "v");
  EXPECT_TRUE(parse_bridge_message(R"({"key":"a","id":3,"cmd":"x"})")->args.is_object());
  auto raw = parse_bridge_message(R"({"key":"a","id":3,"cmd":"x","bytes":[0,104,255]})");
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->args, Json::binary({0, 104, 255}));
  EXPECT_TRUE(m->error.empty());
  // No key or id to answer to: dropped.
  for (const char* bad : {"", "[]", "{", R"({"key":1,"id":3,"cmd":"x"})", R"({"key":"a","id":"3","cmd":"x"})",
                          R"({"key":"a","cmd":"x"})", R"({"id":3,"cmd":"x","args":{"p":"\ud800"}})"})
    EXPECT_FALSE(parse_bridge_message(bad)) << bad;
}

TEST(Bridge, EveryCallWithItsKeyAndIdGetsExactlyOneAnswer) {
  const std::string unicode = "invalid args for command `api_key_save`: text that is not well-formed Unicode";
  const std::string bytes =
      "invalid args for command `plugin:app|version`: the bytes payload is not a list of byte values";
  const std::string deep = "invalid args for command `api_key_save`: values nested deeper than 512 levels";
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      // What JSON.stringify makes of a lone surrogate; once never answered.
      {R"({"key":"k3y","id":7,"cmd":"api_key_save","args":{"provider":"openai","key":"\ud800"}})", unicode},
      {R"({"key":"k3y","id":7,"cmd":"api_key_save","args":{"provider":"\udc00x","key":"k"}})", unicode},
      {R"({"key":"k3y","id":7,"cmd":"api_key_save","args":{"key":"\ud800\ud800"}})", unicode},
      {"{\"key\":\"k3y\",\"id\":7,\"cmd\":\"api_key_save\",\"args\":{\"key\":\"a\xff\xc0\"}}", unicode},
      {R"({"key":"k3y","id":7})", "the call names no command"},
      {R"({"key":"k3y","id":7,"cmd":"plugin:app|version","bytes":[256]})", bytes},
      {R"({"key":"k3y","id":7,"cmd":"plugin:app|version","bytes":"ab"})", bytes},
      // Once the end of the program, closed or not.
      {R"({"key":"k3y","id":7,"cmd":"api_key_save","args":)" + std::string(200000, '[') + std::string(200000, ']') +
           "}",
       deep},
      {R"({"key":"k3y","id":7,"cmd":"api_key_save","args":)" + repeated(R"({"a":)", 200000) + "1" +
           std::string(200000, '}') + "}",
       deep},
  };
  for (const auto& c : cases) {
    const std::string shown = c.text.substr(0, 120);
    auto m = parse_bridge_message(c.text);
    ASSERT_TRUE(m) << shown;
    EXPECT_EQ(m->id, 7);
    for (const std::string key : {"k3y", "wrong"}) {
      RouteTarget t;
      t.expected_key = "k3y";
      t.window_label = t.webview_label = "main";
      t.page_url = "app://quillastro.localhost/";
      t.local_origin = "app://quillastro.localhost";
      t.own_commands = qa::commands::own_command_names();
      bool ran = false;
      t.plugin = [&](const Invocation&, const Reply&) { return ran = true; };
      t.own = [&](const Invocation&) {
        ran = true;
        return CommandResult::success();
      };
      std::vector<CommandResult> answers;
      BridgeMessage sent = *m;
      sent.key = key;
      route_call(sent, t, [&](CommandResult r) { answers.push_back(std::move(r)); });
      EXPECT_FALSE(ran) << shown;
      if (key == "k3y") {
        ASSERT_EQ(answers.size(), 1u) << shown;
        EXPECT_FALSE(answers[0].ok);
        EXPECT_EQ(answers[0].error, c.error);
      } else {
        EXPECT_TRUE(answers.empty()) << shown;
      }
    }
  }
  // A well-formed pair of surrogates is text like any other.
  auto pair = parse_bridge_message(R"({"key":"k","id":1,"cmd":"x","args":{"p":"\ud83d\ude00"}})");
  ASSERT_TRUE(pair);
  EXPECT_TRUE(pair->error.empty());
  EXPECT_EQ(pair->args["p"], "\xF0\x9F\x98\x80");
}

TEST(Bridge, NestingIsBoundedAtTheLimitAndBracketsInTextDoNotCount) {
  // The message's own object is the first level.
  auto nested = [](std::size_t levels, const std::string& inside = "") {
    return R"({"key":"k","id":1,"cmd":"x","args":)" + std::string(levels - 1, '[') + inside +
           std::string(levels - 1, ']') + "}";
  };
  auto at_limit = parse_bridge_message(nested(kMaxMessageDepth));
  ASSERT_TRUE(at_limit);
  EXPECT_EQ(at_limit->error, "");
  EXPECT_EQ(parse_bridge_message(nested(kMaxMessageDepth + 1))->error,
            "invalid args for command `x`: values nested deeper than 512 levels");
  // An escaped quote does not end the text whose brackets follow.
  auto text = parse_bridge_message(nested(2, R"("\")" + std::string(600, '[') + R"(")"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->error, "");
  EXPECT_EQ(text->args[0], "\"" + std::string(600, '['));
  // Without a key and an id, nothing to answer, however deep.
  EXPECT_FALSE(parse_bridge_message(std::string(200000, '[')));
}

TEST(Bridge, AWrongKeyIsRefusedByAdmissionItself) {
  // The bridge hands the page's key to admission unchanged and checks
  // nothing itself: admission alone must refuse, whatever the command.
  for (const char* cmd : {"plugin:app|version", "api_key_load", "no_such_command", "plugin:__CHANNEL__|fetch"}) {
    auto r = route("not-the-key", cmd, kLocal);
    EXPECT_FALSE(r.reply) << cmd;
    EXPECT_FALSE(r.plugin_call || r.own_call) << cmd;
    qa::CommandRequest req;
    req.invoke_key = "not-the-key";
    req.expected_invoke_key = "k3y";
    req.window_label = req.webview_label = "main";
    req.page_url = kLocal;
    req.command_key = cmd;
    req.own_commands = qa::commands::own_command_names();
    EXPECT_EQ(qa::admit_command(qa::resolved_capabilities(), req).verdict, qa::Verdict::NoAnswer) << cmd;
  }
}

TEST(PluginArgs, NumbersThatDoNotFitAreInvalidArgs) {
  Invocation call{"resources", "close", Json{{"rid", Json::parse("1e300")}}, "main", kLocal};
  std::optional<CommandResult> answer;
  EXPECT_FALSE(arg<std::uint32_t>(call, "rid", [&](CommandResult r) { answer = std::move(r); }));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error,
            "invalid args `rid` for command `close`: expected an integer from 0 to 4294967295, found 1e+300");
}

TEST(Bridge, ScriptsCarryValuesAsJson) {
  std::string key = make_invoke_key();
  EXPECT_EQ(key.size(), 64u);
  EXPECT_NE(key, make_invoke_key());
  const std::string secret = make_invoke_key();
  std::string script = bridge_script(key, secret);
  EXPECT_NE(script.find("const KEY = '" + key + "'"), std::string::npos);
  EXPECT_NE(script.find("const SERVICE_SECRET = '" + secret + "'"), std::string::npos);
  EXPECT_EQ(script.find("@KEY@"), std::string::npos);
  EXPECT_EQ(script.find("@SERVICE_SECRET@"), std::string::npos);

  EXPECT_EQ(reply_script(5, CommandResult::failure("it's \"bad\"\n")),
            R"(window.__QUILLASTRO_BRIDGE__&&window.__QUILLASTRO_BRIDGE__.settle(5,false,"it's \"bad\"\n"))");
  // Bytes that are not UTF-8 never break the script.
  EXPECT_NE(reply_script(1, CommandResult::success(std::string("a\xff"))).find("\"a\xEF\xBF\xBD\""), std::string::npos);
  EXPECT_EQ(
      event_script(9, "x", 2, nullptr),
      R"(window.__QUILLASTRO_BRIDGE__&&window.__QUILLASTRO_BRIDGE__.deliver(9,{"event":"x","id":2,"payload":null}))");
}

TEST(Navigation, StaysOnItsOriginAndHandsLinksToTheBrowser) {
  std::vector<std::string> origins{"app://quillastro.localhost"};
  struct Case {
    const char* url;
    bool gesture;
    NavDecision expected;
  } cases[] = {
      {"app://quillastro.localhost/index.html", false, NavDecision::Allow},
      {"APP://Quillastro.LocalHost/settings", false, NavDecision::Allow},
      {"app://quillastro.localhost.evil.com/", true, NavDecision::Refuse},
      {"app://x@evil/", true, NavDecision::Refuse},
      {"https://example.com/", true, NavDecision::OpenExternally},
      {"https://example.com/", false, NavDecision::Refuse},
      {"mailto:a@b.c", true, NavDecision::OpenExternally},
      {"tel:+331", true, NavDecision::OpenExternally},
      {"file:///etc/passwd", true, NavDecision::Refuse},
      {"about:blank", true, NavDecision::Refuse},
      {"javascript:alert(1)", true, NavDecision::Refuse},
      // A file the page offers for download.
      {"blob:app://quillastro.localhost/0b4d", false, NavDecision::Allow},
      {"blob:https://example.com/0b4d", true, NavDecision::Refuse},
      {"blob:", true, NavDecision::Refuse},
  };
  for (const auto& c : cases) EXPECT_EQ(decide_navigation(c.url, origins, c.gesture), c.expected) << c.url;
  std::vector<std::string> dev{"app://quillastro.localhost", "http://localhost:3000"};
  EXPECT_EQ(decide_navigation("http://localhost:3000/x", dev, false), NavDecision::Allow);
  EXPECT_EQ(decide_navigation("http://localhost:3001/x", dev, false), NavDecision::Refuse);
  EXPECT_EQ(qa::url_origin("http://Example.com:80/a"), "http://example.com");
}

TEST(DeepLink, OnlyTheProgramPathAndOneSchemeUrl) {
  std::vector<std::string> schemes{"quillastro"};
  using Args = std::vector<std::string>;
  EXPECT_EQ(deep_link_from_args(Args{"/bin/q", "quillastro://open?id=1"}, schemes), "quillastro://open?id=1");
  EXPECT_EQ(deep_link_from_args(Args{"/bin/q", "QUILLASTRO:x"}, schemes), "QUILLASTRO:x");
  EXPECT_EQ(deep_link_from_args(Args{"/bin/q", "quillastro://a/b c"}, schemes), "quillastro://a/b c");
  for (const Args& args : {Args{"/bin/q"}, Args{"/bin/q", "quillastro://a", "b"}, Args{"/bin/q", "https://a"},
                           Args{"/bin/q", "quillastro"}, Args{"/bin/q", "quillastro2://a"},
                           Args{"/bin/q", "quillastro://a\nb"}, Args{"/bin/q", "1quillastro://a"}, Args{},
                           // Not a URL: a space in the host.
                           Args{"/bin/q", "quillastro://a b"}, Args{"/bin/q", "quillastro://a<b>/"}})
    EXPECT_FALSE(deep_link_from_args(args, schemes)) << args.size();
}

TEST(Events, ListenersPerEventAndWebView) {
  EventListeners l;
  auto a = l.listen("x", "main", 1);
  auto b = l.listen("x", "other", 2);
  l.listen("y", "main", 3);
  EXPECT_EQ(l.of("x").size(), 2u);
  EXPECT_EQ(l.of("x", "other").at(0).handler, 2u);
  l.unlisten("y", a);  // wrong event: kept
  l.unlisten("x", b);
  EXPECT_EQ(l.of("x").size(), 1u);
  l.forget_webview("main");
  EXPECT_TRUE(l.of("x").empty());
  EXPECT_TRUE(l.of("y").empty());
}

TEST(AppHandle, PostFromAnotherThreadWaitsForTheMainLoop) {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  // Before the loop runs nobody holds the main context: the call must still
  // be queued for the main thread, never run on the poster's thread.
  std::thread([] { AppHandle{}.post([](App&) {}); }).join();
  EXPECT_TRUE(g_main_context_pending(nullptr));
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(PathHelpers, Lexical) {
  EXPECT_EQ(normalize_path("a/./b/../c/"), "a/c");
  EXPECT_EQ(normalize_path(""), ".");
  EXPECT_EQ(normalize_path("/"), "/");
  EXPECT_EQ(join_paths({"/a", "/b", "c"}), "/a/b/c");
  EXPECT_EQ(resolve_paths({"a", "/b", "c"}, "/cwd"), "/b/c");
  EXPECT_EQ(resolve_paths({"a"}, "/cwd"), "/cwd/a");
}
