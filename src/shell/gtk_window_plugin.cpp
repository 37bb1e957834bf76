// Window and web view queries that GTK can answer.
#include "shell/gtk_internal.hpp"
#include "shell/plugin_util.hpp"

namespace qa::shell {

namespace {

using OJson = nlohmann::ordered_json;

// The JSON type is ordered, so the keys go out as written here: x before y, width before height.
// Sizes and positions are passed in already scaled.
OJson xy(int x, int y) { return OJson{{"x", x}, {"y", y}}; }
OJson wh(int w, int h) { return OJson{{"width", w}, {"height", h}}; }

// Describes one monitor, or gives JSON null for a null pointer, so callers can pass on whatever
// GDK returned. GDK measures in logical pixels, and sizes and positions are multiplied by the
// scale factor to get device pixels: a 1920 by 1080 geometry at scale 2 is reported as 3840 by
// 2160.
OJson monitor_json(GdkMonitor* m) {
  if (!m) return nullptr;
  GdkRectangle geo{}, work{};
  gdk_monitor_get_geometry(m, &geo);
  gdk_monitor_get_workarea(m, &work);
  int s = gdk_monitor_get_scale_factor(m);
  const char* model = gdk_monitor_get_model(m);
  // The model can be null, and a JSON string must not be built from a null pointer, hence the
  // explicit null value.
  return OJson{{"name", model ? OJson(model) : OJson(nullptr)},
               {"size", wh(geo.width * s, geo.height * s)},
               {"position", xy(geo.x * s, geo.y * s)},
               {"workArea", {{"position", xy(work.x * s, work.y * s)}, {"size", wh(work.width * s, work.height * s)}}},
               {"scaleFactor", s}};
}

// The window named by the call's "label" argument, else the caller's.
GtkShellWindow* target_window(App& app, const Invocation& call) {
  // A label argument that is missing, null or not a string leaves the caller's own window as the
  // target; a wrong type is not reported as an error.
  std::string label = call.window_label;
  if (const Json* l = optional_arg(call, "label"); l && l->is_string()) label = l->get<std::string>();
  // The cast is unchecked and relies on the application's windows being GtkShellWindow objects. A
  // null result for an unknown label stays null, and the callers test for it.
  return static_cast<GtkShellWindow*>(app.window(label));
}

// Answers window queries by comparing the command name in stages: first the commands that concern
// the whole application or display, then those that need a target window. Returning true means
// that a reply has been sent, even an error; false means nothing was sent and the caller must
// answer.
class WindowPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "window"; }
  bool invoke(App& app, const Invocation& call, const Reply& reply) override {
    const std::string& c = call.command;
    if (c == "get_all_windows") {
      OJson labels = OJson::array();
      for (Window* w : app.windows()) labels.push_back(w->label());
      return ok(reply, labels);
    }
    GdkDisplay* display = gdk_display_get_default();
    if (c == "primary_monitor") return ok(reply, monitor_json(gdk_display_get_primary_monitor(display)));
    if (c == "available_monitors") {
      OJson list = OJson::array();
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
        list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
      return ok(reply, list);
    }
    if (c == "monitor_from_point") {
      auto x = arg<double>(call, "x", reply);
      // The helper has already replied with the error when the value is absent, so returning true
      // here keeps the call from being answered twice.
      if (!x) return true;
      auto y = arg<double>(call, "y", reply);
      if (!y) return true;
      // The cast drops the fraction toward zero, so 10.9 becomes 10 and -0.5 becomes 0.
      return ok(reply,
                monitor_json(gdk_display_get_monitor_at_point(display, static_cast<int>(*x), static_cast<int>(*y))));
    }
    if (c == "cursor_position") {
      GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      return ok(reply, xy(x, y));
    }
    // Names handled by the second half of the method. The last entry has no test of its own and is
    // what remains at the end, so a name added here without a branch below would toggle the
    // maximized state.
    static const char* per_window[] = {"scale_factor",
                                       "inner_position",
                                       "outer_position",
                                       "inner_size",
                                       "outer_size",
                                       "is_fullscreen",
                                       "is_minimized",
                                       "is_maximized",
                                       "is_focused",
                                       "is_decorated",
                                       "is_resizable",
                                       "is_maximizable",
                                       "is_minimizable",
                                       "is_closable",
                                       "is_visible",
                                       "is_enabled",
                                       "title",
                                       "current_monitor",
                                       "theme",
                                       "is_always_on_top",
                                       "internal_toggle_maximize"};
    // Unknown names leave before the window lookup, so they are reported as an unknown command and
    // not as a missing window.
    if (std::find(std::begin(per_window), std::end(per_window), c) == std::end(per_window)) return false;
    GtkShellWindow* sw = target_window(app, call);
    if (!sw) return fail(reply, "window not found");
    GtkWindow* w = sw->native();
    GtkWidget* widget = GTK_WIDGET(w);
    // Null until the widget is realized. The queries below then fall back: positions are 0, the
    // state flags are clear, the current monitor is null and the outer size equals the inner one.
    GdkWindow* gdk = gtk_widget_get_window(widget);
    int s = gtk_widget_get_scale_factor(widget);
    GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
    if (c == "scale_factor") return ok(reply, s);
    // The inner position is the origin of the GDK window itself, the outer one the corner of the
    // frame that the window manager draws around it. Both are scaled: an origin of 100, 130 at
    // scale 2 is answered as 200, 260.
    if (c == "inner_position" || c == "outer_position") {
      int x = 0, y = 0;
      if (gdk && c == "inner_position") gdk_window_get_origin(gdk, &x, &y);
      if (gdk && c == "outer_position") {
        GdkRectangle r{};
        gdk_window_get_frame_extents(gdk, &r);
        x = r.x, y = r.y;
      }
      return ok(reply, xy(x * s, y * s));
    }
    if (c == "inner_size")
      return ok(reply, wh(gtk_widget_get_allocated_width(widget) * s, gtk_widget_get_allocated_height(widget) * s));
    if (c == "outer_size") {
      // Starts from the widget's own size, which the frame extents overwrite once there is a GDK
      // window.
      GdkRectangle r{0, 0, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)};
      if (gdk) gdk_window_get_frame_extents(gdk, &r);
      return ok(reply, wh(r.width * s, r.height * s));
    }
    if (c == "is_fullscreen") return ok(reply, (state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
    if (c == "is_minimized") return ok(reply, (state & GDK_WINDOW_STATE_ICONIFIED) != 0);
    if (c == "is_maximized") return ok(reply, gtk_window_is_maximized(w) != FALSE);
    if (c == "is_focused") return ok(reply, gtk_window_is_active(w) != FALSE);
    if (c == "is_decorated") return ok(reply, gtk_window_get_decorated(w) != FALSE);
    if (c == "is_resizable") return ok(reply, gtk_window_get_resizable(w) != FALSE);
    if (c == "is_maximizable" || c == "is_minimizable") return ok(reply, true);
    if (c == "is_closable") return ok(reply, gtk_window_get_deletable(w) != FALSE);
    // The visible flag is set as soon as the widget is told to show, so the mapped flag is
    // required as well before the window counts as visible.
    if (c == "is_visible") return ok(reply, gtk_widget_get_visible(widget) && gtk_widget_get_mapped(widget));
    if (c == "is_enabled") return ok(reply, gtk_widget_get_sensitive(widget) != FALSE);
    if (c == "title") {
      const char* t = gtk_window_get_title(w);
      // An untitled window gives a null pointer, answered as an empty string.
      return ok(reply, t ? t : "");
    }
    if (c == "current_monitor")
      return ok(reply, gdk ? monitor_json(gdk_display_get_monitor_at_window(display, gdk)) : OJson(nullptr));
    if (c == "theme") {
      // Has to be a gboolean, because g_object_get writes an int-sized value through the pointer
      // and a C++ bool would be overrun. The setting belongs to the whole application, so the
      // target window does not influence the answer.
      gboolean dark = FALSE;
      g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
      return ok(reply, dark ? "dark" : "light");
    }
    if (c == "is_always_on_top") return ok(reply, (state & GDK_WINDOW_STATE_ABOVE) != 0);
    // internal_toggle_maximize: the title bar's double click
    if (gtk_window_get_resizable(w)) {
      // Reached only for resizable windows; a fixed-size one is left alone and the call still
      // succeeds. Both functions merely send a request to the window manager, so a query made
      // right afterwards may still see the old state.
      if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
      else gtk_window_maximize(w);
    }
    return ok(reply);
  }
};

// Answers for web views with the same stages and return values as WindowPlugin. A view has no
// label of its own here: it is found through its window's label.
class WebviewPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "webview"; }
  bool invoke(App& app, const Invocation& call, const Reply& reply) override {
    const std::string& c = call.command;
    if (c == "get_all_webviews") {
      OJson list = OJson::array();
      for (Window* w : app.windows()) list.push_back({{"windowLabel", w->label()}, {"label", w->label()}});
      return ok(reply, list);
    }
    if (c != "webview_position" && c != "webview_size" && c != "internal_toggle_devtools") return false;
    GtkShellWindow* sw = target_window(app, call);
    if (!sw) return fail(reply, "webview not found");
    GtkWidget* view = GTK_WIDGET(sw->view());
    int s = gtk_widget_get_scale_factor(view);
    if (c == "webview_position") {
      int x = 0, y = 0;
      // Maps the view's top left corner into its toplevel's coordinates, so the answer is relative
      // to the window and not to the screen. A view 40 logical pixels below the top at scale 2
      // gives y = 80.
      gtk_widget_translate_coordinates(view, gtk_widget_get_toplevel(view), 0, 0, &x, &y);
      return ok(reply, xy(x * s, y * s));
    }
    if (c == "webview_size")
      return ok(reply, wh(gtk_widget_get_allocated_width(view) * s, gtk_widget_get_allocated_height(view) * s));
    // internal_toggle_devtools: the developer tools are switched off.
    return ok(reply);
  }
};

}  // namespace

// The plugin classes are local to this file, so other code creates them through these two
// functions and sees only the Plugin interface.
std::unique_ptr<Plugin> make_window_plugin() { return std::make_unique<WindowPlugin>(); }
std::unique_ptr<Plugin> make_webview_plugin() { return std::make_unique<WebviewPlugin>(); }

}  // namespace qa::shell
