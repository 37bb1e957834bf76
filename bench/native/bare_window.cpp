// The start-up benchmark's baseline: a bare GTK window with a WebKitGTK web
// view showing a one-line page from an "app" scheme registered as the
// program registers its own (secure, CORS-enabled), at the program's window
// size. With QUILLASTRO_AUTOMATION=1 it hands its web view to a WebDriver
// session, as the program's test build does, so both start the same way.
// An address given as its argument is loaded instead of the one-line page.
// QUILLASTRO_COMPOSITING=0 turns compositing off, as the program does.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr char kPage[] = "<!doctype html><html><head><title>bare</title></head><body><p>Quillastro</p></body></html>";

WebKitWebView* g_view = nullptr;

void serve(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* body = g_memory_input_stream_new_from_data(kPage, static_cast<gssize>(std::strlen(kPage)), nullptr);
  webkit_uri_scheme_request_finish(request, body, static_cast<gint64>(std::strlen(kPage)), "text/html");
  g_object_unref(body);
}

WebKitWebView* hand_over(WebKitAutomationSession*, gpointer) { return g_view; }

void on_automation(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  g_signal_connect(session, "create-web-view", G_CALLBACK(hand_over), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* ctx = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(ctx, "app", serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
  const char* automation = std::getenv("QUILLASTRO_AUTOMATION");
  const gboolean automated = automation && std::strcmp(automation, "1") == 0;
  if (automated) {
    webkit_web_context_set_automation_allowed(ctx, TRUE);
    g_signal_connect(ctx, "automation-started", G_CALLBACK(on_automation), nullptr);
  }
  g_view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "is-controlled-by-automation", automated, nullptr));
  const char* compositing = std::getenv("QUILLASTRO_COMPOSITING");
  if (compositing && std::strcmp(compositing, "0") == 0)
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(g_view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);
  gtk_window_maximize(GTK_WINDOW(window));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(g_view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(g_view, argc > 1 ? argv[1] : "app://bench.localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
