// The shell on GTK 3 and WebKitGTK 4.1: main loop, windows, the "app" page
// protocol, the script-message bridge and events to the pages.
#include <glib-unix.h>
#include <libsoup/soup.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "assets/embedded_assets.hpp"
#include "capabilities/capabilities.hpp"
#include "capabilities/url.hpp"
#include "manifest/manifest.hpp"
#include "platform/folders.hpp"
#include "platform/opener.hpp"
#include "platform/process.hpp"
#include "platform/single_instance.hpp"
#include "shell/bridge.hpp"
#include "shell/core_plugins.hpp"
#include "shell/gtk_internal.hpp"

namespace qa::shell {

namespace {

class AppImpl;
// The one running application; read on the main thread only.
AppImpl* g_app = nullptr;

struct Posted {
  std::function<void(App&)> fn;
};

// The page's own background: the web view shows it from its first frame,
// before the page has painted anything, instead of white.
constexpr char kPageBackground[] = "#f5f5f3";

void paint_page_background(WebKitWebView* view) {
  GdkRGBA color;
  if (gdk_rgba_parse(&color, kPageBackground)) webkit_web_view_set_background_color(view, &color);
}

// The engine's compositing stays on. Off, the web process keeps far less
// memory in a long session (50 turns: 1.4 times a bare window showing the same
// text, against 3.2 times composited), but every frame of a page holding a
// multi-megabyte answer repaints on the page's thread (0.7 s a frame). Test
// builds can turn it off, so that the window benchmark compares both.
void apply_rendering_policy([[maybe_unused]] WebKitSettings* settings) {
#ifdef QUILLASTRO_TESTING
  const char* compositing = std::getenv("QUILLASTRO_COMPOSITING");
  if (compositing && std::string_view(compositing) == "0")
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
#endif
}

// Without a GPU (no DRM render node) the engine's GL is a software
// rasteriser, and tiles painted through it keep far more memory than tiles
// painted on the CPU (10 turns open: 270 against 480 MiB anonymous in the web
// process), for no gain in speed. Compositing stays on either way. With a GPU
// the engine paints through it, and the tiles live in the GPU's memory.
// Called before the web process starts; a choice made in the environment stands.
void choose_painting() {
  constexpr char kCpuPainting[] = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
  if (std::getenv(kCpuPainting)) return;
  std::error_code ec;
  for (const auto& node : std::filesystem::directory_iterator("/dev/dri", ec))
    if (node.path().filename().string().starts_with("renderD")) return;
  g_setenv(kCpuPainting, "1", FALSE);
}

gboolean run_posted(gpointer data);

class AppImpl final : public App {
 public:
  AppImpl(const AppManifest& manifest, std::span<const std::string_view> own_commands, CommandHandler handler,
          std::vector<std::unique_ptr<Plugin>> plugins, WindowEventHandler window_event, std::string service_secret)
      : manifest_(manifest),
        own_commands_(own_commands),
        handler_(std::move(handler)),
        window_event_(std::move(window_event)),
        invoke_key_(make_invoke_key()),
        service_secret_(std::move(service_secret)) {
    for (auto& p : make_core_plugins()) plugins_.push_back(std::move(p));
    plugins_.push_back(make_window_plugin());
    plugins_.push_back(make_webview_plugin());
    for (auto& p : plugins) plugins_.push_back(std::move(p));
    allowed_origins_.push_back(std::string(kPageOrigin));
    local_origin_ = std::string(kPageOrigin);
    if (manifest_.dev_build) {
      allowed_origins_.push_back(url_origin(manifest_.dev_url));
      local_origin_ = url_origin(manifest_.dev_url);
    }
  }

  // App
  const AppManifest& manifest() const override { return manifest_; }
  AppHandle handle() const override { return AppHandle{}; }
  Window* window(std::string_view label) override {
    for (auto& w : windows_)
      if (w->label() == label) return w.get();
    return nullptr;
  }
  std::vector<Window*> windows() override {
    std::vector<Window*> out;
    for (auto& w : windows_) out.push_back(w.get());
    return out;
  }
  void emit(const std::string& event, const Json& payload) override {
    for (const auto& l : listeners_.of(event)) run_script(l.webview, event_script(l.handler, event, l.id, payload));
  }
  void emit_to(const std::string& label, const std::string& event, const Json& payload) override {
    for (const auto& l : listeners_.of(event, label))
      run_script(l.webview, event_script(l.handler, event, l.id, payload));
  }
  void exit(int code) override {
    exit_code_ = code;
    close_down();
  }
  void restart() override {
    close_down();
    std::error_code ec;
    auto exe = platform::executable_path(ec);
    auto args = platform::own_command_line();
    if (!ec && !args.empty() && platform::spawn_detached(exe, args))
      std::fprintf(stderr, "[ERREUR] Redémarrage impossible : %s\n", exe.c_str());
    exit_code_ = 0;
  }
  ResourceTable& resources() override { return resources_; }
  EventListeners& listeners() override { return listeners_; }

  std::optional<std::string> run(const SetupHook& setup) {
    // Plugins first: a second launch ends inside the single-instance guard.
    for (auto& p : plugins_) p->initialize(*this);
    if (!gtk_init_check(nullptr, nullptr)) return std::string("cannot open the display");
    // Logout, Ctrl-C and kill end the program as its close button does, so
    // the service is stopped with it.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(sig, on_end_signal, this);
    for (const auto& ws : manifest_.windows)
      if (ws.create) create_window(ws);
    if (setup) {
      if (auto err = setup(*this)) {
        std::fprintf(stderr, "[ERREUR] Échec de l'initialisation de l'application : %s\n", err->c_str());
        end_process(101);
      }
    }
    // The windows exist before the set-up hook, but their web views (the web
    // engine's start-up costs a few hundred milliseconds), their pages and
    // their showing come after it: nothing slow comes before the hook starts
    // the service, which then gets ready while the engine starts.
    for (auto [w, ws] : std::exchange(unopened_, {})) open_window(*w, *ws);
    loop_running_ = true;
    gtk_main();
    loop_running_ = false;
    end_process(exit_code_.value_or(0));
  }

  bool loop_running() const { return loop_running_; }

 private:
  // Windows first (their destroyed events still run), then the hooks, then
  // the loop ends.
  void close_down() {
    if (closing_) return;
    closing_ = true;
    while (!windows_.empty()) gtk_widget_destroy(GTK_WIDGET(windows_.back()->native()));
    for (auto& hook : before_exit) hook();
    if (loop_running_) gtk_main_quit();
  }

  void run_script(const std::string& label, const std::string& script) {
    auto* w = static_cast<GtkShellWindow*>(window(label));
    if (!w) return;
    webkit_web_view_evaluate_javascript(w->view(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  Plugin* plugin(std::string_view name) {
    for (auto& p : plugins_)
      if (p->name() == name) return p.get();
    return nullptr;
  }

  void on_message(GtkShellWindow* w, const std::string& text) {
    auto msg = parse_bridge_message(text);
    if (!msg) return;
    const char* uri = webkit_web_view_get_uri(w->view());
    RouteTarget t;
    t.expected_key = invoke_key_;
    t.window_label = w->label();
    t.webview_label = w->label();
    t.page_url = uri ? uri : "";
    t.local_origin = local_origin_;
    t.own_commands = own_commands_;
    t.plugin = [this](const Invocation& call, const Reply& reply) {
      Plugin* p = plugin(call.plugin);
      return p && p->invoke(*this, call, reply);
    };
    t.own = [this](const Invocation& call) { return handler_(*this, call); };
    Json id = msg->id;
    std::string label = w->label();
    Reply reply = [id, label](CommandResult result) {
      AppHandle{}.post([id, label, result = std::move(result)](App& app) {
        static_cast<AppImpl&>(app).run_script(label, reply_script(id, result));
      });
    };
    route_call(*msg, t, reply);
  }

  void window_event(GtkShellWindow* w, WindowEventKind kind) {
    if (window_event_) window_event_(*this, *w, WindowEvent{kind});
  }

  // ---- signal handlers --------------------------------------------------------

  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* r, gpointer data) {
    auto* w = static_cast<GtkShellWindow*>(data);
    JSCValue* v = webkit_javascript_result_get_js_value(r);
    if (!g_app || !jsc_value_is_string(v)) return;
    char* text = jsc_value_to_string(v);
    g_app->on_message(w, text);
    g_free(text);
  }

  static void on_app_scheme(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<AppImpl*>(data);
    AssetResponse r = serve_asset(*self->manifest_.assets, webkit_uri_scheme_request_get_uri(request), kPageOrigin);
    GBytes* bytes = g_bytes_new(r.body.data(), r.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, static_cast<gint64>(r.body.size()));
    webkit_uri_scheme_response_set_status(resp, static_cast<guint>(r.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : r.headers) {
      if (name == "Content-Type") webkit_uri_scheme_response_set_content_type(resp, value.c_str());
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(resp, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, resp);
    g_object_unref(resp);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    auto* self = static_cast<AppImpl*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string url = uri ? uri : "";
    NavDecision d = decide_navigation(url, self->allowed_origins_, webkit_navigation_action_is_user_gesture(action));
    // The main window is the only window: never open another one.
    if (d == NavDecision::Allow && type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) d = NavDecision::Refuse;
    if (d == NavDecision::Allow) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    if (d == NavDecision::OpenExternally && !check_open_url(resolved_capabilities(), url)) {
      if (auto err = platform::open_url(url)) std::fprintf(stderr, "[WARN] %s\n", err->c_str());
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* w = static_cast<GtkShellWindow*>(data);
    // Page callbacks die with their document.
    if (event == WEBKIT_LOAD_COMMITTED && g_app) g_app->listeners_.forget_webview(w->label());
  }

  static gboolean on_end_signal(gpointer data) {
    auto* self = static_cast<AppImpl*>(data);
    // The first one starts the close sequence, whose watchdog bounds it.
    if (self->end_signalled_ || self->closing_) return G_SOURCE_CONTINUE;
    self->end_signalled_ = true;
    if (self->windows_.empty()) self->close_down();
    else self->window_event(self->windows_.front().get(), WindowEventKind::CloseRequested);
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<GtkShellWindow*>(data);
    if (!g_app) return TRUE;
    // The page is asked first (its beforeunload handlers): one that keeps unsaved
    // turns lets WebKit ask the user, and "close" follows only when the user lets
    // it go. A page that does not answer within 2 s is closed at the next request.
    const gint64 now = g_get_monotonic_time();
    const bool page_silent = g_app->close_asked_at_ != 0 && !g_app->close_dialog_shown_ &&
                             now - g_app->close_asked_at_ > 2 * G_USEC_PER_SEC;
    if (w->view() && webkit_web_view_get_is_web_process_responsive(w->view()) && !page_silent) {
      g_app->close_asked_at_ = now;
      g_app->close_dialog_shown_ = false;
      webkit_web_view_try_close(w->view());
    } else {
      g_app->window_event(w, WindowEventKind::CloseRequested);
    }
    return TRUE;  // the handler decides; the window stays
  }

  static void on_view_close(WebKitWebView*, gpointer data) {
    if (!g_app) return;
    g_app->close_asked_at_ = 0;
    g_app->window_event(static_cast<GtkShellWindow*>(data), WindowEventKind::CloseRequested);
  }

  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    if (g_app && webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
      g_app->close_dialog_shown_ = true;
    return FALSE;  // shown by the page dialogs' handler
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* w = static_cast<GtkShellWindow*>(data);
    if (!g_app) return;
    g_app->listeners_.forget_webview(w->label());
    g_app->window_event(w, WindowEventKind::Destroyed);
    std::erase_if(g_app->windows_, [w](const auto& p) { return p.get() == w; });
  }

  static gboolean on_focus(GtkWidget*, GdkEventFocus* e, gpointer data) {
    if (g_app)
      g_app->window_event(static_cast<GtkShellWindow*>(data),
                          e->in ? WindowEventKind::Focused : WindowEventKind::Unfocused);
    return FALSE;
  }

  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
    if (g_app) g_app->window_event(static_cast<GtkShellWindow*>(data), WindowEventKind::Resized);
    return FALSE;
  }

  WebKitWebContext* web_context() {
    if (ctx_) return ctx_;
    choose_painting();
    auto data = platform::app_local_data_dir();
    const char* cache_home = g_get_user_cache_dir();
    std::string data_dir = data ? (*data / "webview").string() : std::string();
    std::string cache_dir = std::string(cache_home) + "/" + manifest_.identifier;
    // The page's storage holds the user's debates: in folders of the user's alone.
    if (!data_dir.empty()) platform::create_private_folder(data_dir);
    platform::create_private_folder(cache_dir);
    WebKitWebsiteDataManager* dm = webkit_website_data_manager_new("base-data-directory",
                                                                   data_dir.empty() ? nullptr : data_dir.c_str(),
                                                                   "base-cache-directory", cache_dir.c_str(), nullptr);
    ctx_ = webkit_web_context_new_with_website_data_manager(dm);
    g_object_unref(dm);
    webkit_web_context_register_uri_scheme(ctx_, std::string(kPageScheme).c_str(), on_app_scheme, this, nullptr);
    WebKitSecurityManager* sm = webkit_web_context_get_security_manager(ctx_);
    webkit_security_manager_register_uri_scheme_as_secure(sm, std::string(kPageScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, std::string(kPageScheme).c_str());
    attach_downloads(ctx_);
#ifdef QUILLASTRO_TESTING
    // Test builds hand the main web view to a WebDriver session, and only
    // when the test asks for it.
    const char* automation = std::getenv("QUILLASTRO_AUTOMATION");
    automation_ = automation && std::string_view(automation) == "1";
    if (automation_) {
      webkit_web_context_set_automation_allowed(ctx_, TRUE);
      g_signal_connect(
          ctx_, "automation-started", G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* s, gpointer) {
            g_signal_connect(s, "create-web-view",
                             G_CALLBACK(+[](WebKitAutomationSession*, gpointer) -> WebKitWebView* {
                               auto* w = g_app ? static_cast<GtkShellWindow*>(g_app->window("main")) : nullptr;
                               return w ? w->view() : nullptr;
                             }),
                             nullptr);
          }),
          nullptr);
    }
#endif
    return ctx_;
  }

  void create_window(const WindowSettings& ws) {
    GtkWidget* gw = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* win = GTK_WINDOW(gw);
    auto owned = std::make_unique<GtkShellWindow>(ws.label, win, nullptr);
    GtkShellWindow* w = owned.get();
    windows_.push_back(std::move(owned));

    gtk_window_set_title(win, ws.title.c_str());
    gtk_window_set_default_size(win, static_cast<int>(ws.width), static_cast<int>(ws.height));
    if (ws.min_width || ws.min_height) {
      GdkGeometry g{};
      g.min_width = static_cast<int>(ws.min_width.value_or(0));
      g.min_height = static_cast<int>(ws.min_height.value_or(0));
      gtk_window_set_geometry_hints(win, nullptr, &g, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(win, ws.resizable);
    gtk_window_set_decorated(win, ws.decorations);
    gtk_window_set_deletable(win, ws.closable);
    gtk_window_set_keep_above(win, ws.always_on_top);
    gtk_window_set_skip_taskbar_hint(win, ws.skip_taskbar);
    gtk_window_set_accept_focus(win, ws.focusable);
    const auto& icon = manifest_.default_window_icon;
    if (icon.width && icon.rgba.size() == std::size_t{icon.width} * icon.height * 4) {
      GdkPixbuf* pb = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               static_cast<int>(icon.width), static_cast<int>(icon.height),
                                               static_cast<int>(icon.width * 4), nullptr, nullptr);
      gtk_window_set_icon(win, pb);
      g_object_unref(pb);
    }
    if (ws.maximized) gtk_window_maximize(win);
    if (ws.fullscreen) gtk_window_fullscreen(win);

    g_signal_connect(gw, "delete-event", G_CALLBACK(on_delete), w);
    g_signal_connect(gw, "destroy", G_CALLBACK(on_destroy), w);
    g_signal_connect(gw, "focus-in-event", G_CALLBACK(on_focus), w);
    g_signal_connect(gw, "focus-out-event", G_CALLBACK(on_focus), w);
    g_signal_connect(gw, "configure-event", G_CALLBACK(on_configure), w);

    unopened_.emplace_back(w, &ws);
  }

  void attach_view(GtkShellWindow& w, const WindowSettings& ws) {
    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    std::string script = bridge_script(invoke_key_, service_secret_);
    WebKitUserScript* us = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, us);
    webkit_user_script_unref(us);
    webkit_user_content_manager_register_script_message_handler(ucm, kMessageHandler);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, ws.devtools);
    webkit_settings_set_enable_javascript(settings, !ws.javascript_disabled);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    apply_rendering_policy(settings);

    WebKitWebContext* ctx = web_context();
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", ucm,
                                              "settings", settings, "is-controlled-by-automation", automation_,
                                              nullptr));
    g_object_unref(settings);
    g_object_unref(ucm);
    paint_page_background(view);
    w.attach_view(view);
    gtk_container_add(GTK_CONTAINER(w.native()), GTK_WIDGET(view));

    WebKitUserContentManager* cm = webkit_web_view_get_user_content_manager(view);
    g_signal_connect(cm, (std::string("script-message-received::") + kMessageHandler).c_str(),
                     G_CALLBACK(on_script_message), &w);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &w);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), &w);
    // Connected first: it only notes a leave-page question, which the page
    // dialogs then show as the program's own.
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
    attach_page_dialogs(view, manifest_.product_name);
  }

  void open_window(GtkShellWindow& w, const WindowSettings& ws) {
    attach_view(w, ws);
    webkit_web_view_load_uri(w.view(), manifest_.start_url().c_str());
    if (ws.visible) gtk_widget_show_all(GTK_WIDGET(w.native()));
    if (ws.visible && ws.focus) gtk_window_present(w.native());
  }

  const AppManifest& manifest_;
  std::span<const std::string_view> own_commands_;
  CommandHandler handler_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  WindowEventHandler window_event_;
  std::vector<std::unique_ptr<GtkShellWindow>> windows_;
  // Created windows whose page is not loading yet (manifest_ holds the settings).
  std::vector<std::pair<GtkShellWindow*, const WindowSettings*>> unopened_;
  EventListeners listeners_;
  ResourceTable resources_;
  std::string invoke_key_;
  std::string service_secret_;
  std::vector<std::string> allowed_origins_;
  std::string local_origin_;
  WebKitWebContext* ctx_ = nullptr;
  gboolean automation_ = FALSE;
  std::optional<int> exit_code_;
  bool closing_ = false;
  bool end_signalled_ = false;
  // The close button's last request to the page, and whether the page asked the user.
  gint64 close_asked_at_ = 0;
  bool close_dialog_shown_ = false;
  bool loop_running_ = false;
};

gboolean run_posted(gpointer data) {
  auto* p = static_cast<Posted*>(data);
  if (g_app) p->fn(*g_app);
  return G_SOURCE_REMOVE;
}

}  // namespace

// ---- AppHandle ------------------------------------------------------------------

void AppHandle::post(std::function<void(App&)> fn) const {
  // Always queued: invoking at once would run `fn` on the calling thread
  // whenever the main loop does not hold the context yet (start-up).
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, new Posted{std::move(fn)},
                        [](gpointer p) { delete static_cast<Posted*>(p); });
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

void AppHandle::exit(int code) const {
  post([code](App& app) { app.exit(code); });
}

void AppHandle::emit(std::string event, Json payload) const {
  post([event = std::move(event), payload = std::move(payload)](App& app) { app.emit(event, payload); });
}

// ---- window operations ------------------------------------------------------------

std::optional<std::string> GtkShellWindow::unminimize() {
  gtk_window_deiconify(window_);
  return std::nullopt;
}

std::optional<std::string> GtkShellWindow::show() {
  gtk_widget_show(GTK_WIDGET(window_));
  return std::nullopt;
}

std::optional<std::string> GtkShellWindow::set_focus() {
  gtk_window_present_with_time(window_, GDK_CURRENT_TIME);
  return std::nullopt;
}

// ---- Builder ------------------------------------------------------------------------

Builder& Builder::invoke_handler(std::span<const std::string_view> names, CommandHandler handler) {
  own_commands_ = names;
  handler_ = std::move(handler);
  return *this;
}
Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}
Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}
Builder& Builder::on_window_event(WindowEventHandler handler) {
  window_event_ = std::move(handler);
  return *this;
}
Builder& Builder::service_secret(std::string secret) {
  service_secret_ = std::move(secret);
  return *this;
}

std::optional<std::string> Builder::run(const AppManifest& context) {
  if (!context.assets) return std::string("the application context has no asset table");
  // Lives until the process ends: end_process() never returns.
  static std::unique_ptr<AppImpl> app;
  app = std::make_unique<AppImpl>(context, own_commands_, handler_, std::move(plugins_), window_event_,
                                  service_secret_);
  g_app = app.get();
  return app->run(setup_);
}

void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace qa::shell
