// One URL reading for every origin decision: the origin itself, the local-page
// test of admission, the remote patterns, the bridge's routing and the
// navigation policy all read each address alike.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "capabilities/capabilities.hpp"
#include "capabilities/url.hpp"
#include "commands/dispatch.hpp"
#include "shell/bridge.hpp"

using namespace qa::shell;

namespace {

constexpr const char* kApp = "app://quillastro.localhost";
constexpr const char* kDev = "http://localhost:3000";

struct Reading {
  const char* url;
  const char* origin;  // "" = no origin (refused everywhere)
};

const Reading kReadings[] = {
    {"http://localhost:3000/", kDev},
    {"http://LOCALHOST:03000/", kDev},
    {"http://2130706433:3000/", "http://127.0.0.1:3000"},
    {"http://%6cocalhost:3000/", kDev},
    {"http://%4C%4FCALHOST:3000/x?y#z", kDev},
    {"http://loc\talhost:3000/", kDev},
    {"  http://localhost:3000/\n", kDev},
    {"http:localhost:3000/", kDev},
    {"http:\\\\localhost:3000\\x", kDev},
    {"http://user:pw@localhost:3000/", kDev},
    {"http://localhost:3000@evil.example/", "http://evil.example"},
    {"http://evil.example\\@localhost:3000/", "http://evil.example"},
    {"http://evil.example#@localhost:3000/", "http://evil.example"},
    {"http://localhost:3000.evil.example/", ""},
    {"http://localhost.:3000/", "http://localhost.:3000"},
    {"http://localhost.evil.example:3000/", "http://localhost.evil.example:3000"},
    {"http://localhost:80/", "http://localhost"},
    {"http://localhost:/", "http://localhost"},
    {"https://localhost:3000/", "https://localhost:3000"},
    {"http://0x7f.1:3000/", "http://127.0.0.1:3000"},
    {"http://0177.0.0.1:3000/", "http://127.0.0.1:3000"},
    {"http://127.1:3000/", "http://127.0.0.1:3000"},
    {"http://127.0.0.1.:8000/", "http://127.0.0.1:8000"},
    {"http://4294967296:3000/", ""},
    {"http://256.0.0.1/", ""},
    {"http://[::1]:3000/", "http://[::1]:3000"},
    {"http://[0:0:0:0:0:0:0:1]:3000/", "http://[::1]:3000"},
    {"http://[::FFFF:127.0.0.1]/", "http://[::ffff:7f00:1]"},
    {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]"},
    {"http://[::1%25lo]/", ""},
    {"http://\xE2\x85\xBCocalhost:3000/", ""},  // a Roman-numeral "l": would need IDNA
    {"http://local%00host:3000/", ""},
    {"http://local%2567host:3000/", ""},
    {"http://localhost:65536/", ""},
    {"http://localhost:3000x/", ""},
    {"http:///", ""},
    {"app://quillastro.localhost/index.html", kApp},
    {"APP://Quillastro.LocalHost/settings", kApp},
    {"app://x@quillastro.localhost/", kApp},
    {"app://quillastro.localhost.evil/", "app://quillastro.localhost.evil"},
    {"app://quillastro localhost/", ""},
    {"app://quillastro.localhost:0/", "app://quillastro.localhost:0"},
    {"file:///etc/passwd", ""},
    {"javascript:alert(1)", ""},
    {"about:blank", ""},
    {"", ""},
};

bool is_loopback_http(const std::string& origin) {
  for (const char* host : {"http://localhost", "http://127.0.0.1"})
    if (origin == host || origin.starts_with(std::string(host) + ":")) return true;
  return false;
}

}  // namespace

TEST(UrlReading, OneReadingForEveryDecision) {
  const auto& caps = qa::resolved_capabilities();
  const std::vector<std::string> origins{kApp, kDev};
  for (const auto& r : kReadings) {
    SCOPED_TRACE(testing::Message() << "url " << r.url);
    const std::string expected = r.origin;
    EXPECT_EQ(qa::url_origin(r.url), expected);

    // Admission, with the development address as the local origin.
    EXPECT_EQ(qa::is_local_page(r.url, kDev), expected == kDev);
    EXPECT_EQ(qa::is_local_page(r.url, kApp), expected == kApp);
    // The capability's remote patterns: loopback http on any port.
    auto any_localhost = qa::UrlPattern::compile("http://localhost:*");
    auto any_loopback = qa::UrlPattern::compile("http://127.0.0.1:*");
    EXPECT_EQ(any_localhost->matches(r.url) || any_loopback->matches(r.url), is_loopback_http(expected));

    // The bridge routes exactly what admission admits.
    qa::CommandRequest req;
    req.invoke_key = req.expected_invoke_key = "k";
    req.window_label = req.webview_label = "main";
    req.page_url = r.url;
    req.command_key = "plugin:app|version";
    req.local_origin = kDev;
    req.own_commands = qa::commands::own_command_names();
    const auto admission = qa::admit_command(caps, req);
    EXPECT_EQ(admission.local, expected == kDev);
    RouteTarget t;
    t.expected_key = "k";
    t.window_label = t.webview_label = "main";
    t.page_url = r.url;
    t.local_origin = kDev;
    t.own_commands = qa::commands::own_command_names();
    bool ran = false;
    t.plugin = [&](const Invocation&, const Reply&) { return ran = true; };
    std::optional<CommandResult> refused;
    route_call(BridgeMessage{"k", 1, "plugin:app|version", Json::object(), {}}, t,
               [&](CommandResult c) { refused = std::move(c); });
    EXPECT_EQ(ran, admission.allowed());
    EXPECT_EQ(ran, expected == kDev || is_loopback_http(expected));

    // The navigation policy stays on exactly the same origins.
    const bool own = expected == kApp || expected == kDev;
    EXPECT_EQ(decide_navigation(r.url, origins, false) == NavDecision::Allow, own);
  }
}
