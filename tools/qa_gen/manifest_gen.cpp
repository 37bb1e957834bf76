// manifest/quillastro.conf.json + manifest/package-record.json + the default
// window icon -> the generated routine qa::gen::fill_app_manifest.
#include <nlohmann/json.hpp>

#include <sstream>

#include "common.hpp"
#include "png.hpp"

namespace qagen {
namespace {

using json = nlohmann::ordered_json;

std::string lit(const std::string& s) { return cpp_string(s); }

std::string num(double v) {
  std::ostringstream ss;
  ss.precision(17);
  ss << v;
  std::string s = ss.str();
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}

// A C++ expression constructing the same ordered JSON value (no parsing at run time).
std::string json_expr(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "nlohmann::ordered_json(nullptr)";
    case json::value_t::boolean:
      return v.get<bool>() ? "nlohmann::ordered_json(true)" : "nlohmann::ordered_json(false)";
    case json::value_t::string: return "nlohmann::ordered_json(std::string(" + lit(v.get<std::string>()) + "))";
    case json::value_t::number_integer:
      return "nlohmann::ordered_json(std::int64_t{" + std::to_string(v.get<std::int64_t>()) + "})";
    case json::value_t::number_unsigned:
      return "nlohmann::ordered_json(std::uint64_t{" + std::to_string(v.get<std::uint64_t>()) + "u})";
    case json::value_t::number_float: return "nlohmann::ordered_json(" + num(v.get<double>()) + ")";
    case json::value_t::array: {
      std::string s = "[] { auto a = nlohmann::ordered_json::array();";
      for (const auto& e : v) s += " a.push_back(" + json_expr(e) + ");";
      return s + " return a; }()";
    }
    case json::value_t::object: {
      std::string s = "[] { auto o = nlohmann::ordered_json::object();";
      for (const auto& [k, e] : v.items()) s += " o[" + lit(k) + "] = " + json_expr(e) + ";";
      return s + " return o; }()";
    }
    default: throw Error("unsupported JSON value in the manifest");
  }
}

enum class Kind { Str, Bool, Double, OptDouble, OptStr, Json };

struct Field {
  const char* key;
  const char* member;
  Kind kind;
};

// Every key of the window record, in the order.
constexpr Field kWindowFields[] = {
    {"label", "label", Kind::Str},
    {"create", "create", Kind::Bool},
    {"url", "url", Kind::Str},
    {"title", "title", Kind::Str},
    {"width", "width", Kind::Double},
    {"height", "height", Kind::Double},
    {"minWidth", "min_width", Kind::OptDouble},
    {"minHeight", "min_height", Kind::OptDouble},
    {"maxWidth", "max_width", Kind::OptDouble},
    {"maxHeight", "max_height", Kind::OptDouble},
    {"x", "x", Kind::OptDouble},
    {"y", "y", Kind::OptDouble},
    {"center", "center", Kind::Bool},
    {"preventOverflow", "prevent_overflow_margin", Kind::OptDouble},
    {"resizable", "resizable", Kind::Bool},
    {"maximizable", "maximizable", Kind::Bool},
    {"minimizable", "minimizable", Kind::Bool},
    {"closable", "closable", Kind::Bool},
    {"fullscreen", "fullscreen", Kind::Bool},
    {"focus", "focus", Kind::Bool},
    {"focusable", "focusable", Kind::Bool},
    {"transparent", "transparent", Kind::Bool},
    {"maximized", "maximized", Kind::Bool},
    {"visible", "visible", Kind::Bool},
    {"decorations", "decorations", Kind::Bool},
    {"shadow", "shadow", Kind::Bool},
    {"alwaysOnBottom", "always_on_bottom", Kind::Bool},
    {"alwaysOnTop", "always_on_top", Kind::Bool},
    {"visibleOnAllWorkspaces", "visible_on_all_workspaces", Kind::Bool},
    {"contentProtected", "content_protected", Kind::Bool},
    {"skipTaskbar", "skip_taskbar", Kind::Bool},
    {"theme", "theme", Kind::OptStr},
    {"titleBarStyle", "title_bar_style", Kind::Str},
    {"hiddenTitle", "hidden_title", Kind::Bool},
    {"acceptFirstMouse", "accept_first_mouse", Kind::Bool},
    {"trafficLightPosition", "traffic_light_position", Kind::Json},
    {"tabbingIdentifier", "tabbing_identifier", Kind::OptStr},
    {"windowClassname", "window_classname", Kind::OptStr},
    {"parent", "parent", Kind::OptStr},
    {"proxyUrl", "proxy_url", Kind::OptStr},
    {"userAgent", "user_agent", Kind::OptStr},
    {"additionalBrowserArgs", "additional_browser_args", Kind::OptStr},
    {"backgroundColor", "background_color", Kind::OptStr},
    {"windowEffects", "window_effects", Kind::Json},
    {"dragDropEnabled", "drag_drop_enabled", Kind::Bool},
    {"incognito", "incognito", Kind::Bool},
    {"zoomHotkeysEnabled", "zoom_hotkeys_enabled", Kind::Bool},
    {"browserExtensionsEnabled", "browser_extensions_enabled", Kind::Bool},
    {"useHttpsScheme", "use_https_scheme", Kind::Bool},
    {"devtools", "devtools", Kind::Bool},
    {"backgroundThrottling", "background_throttling", Kind::OptStr},
    {"javascriptDisabled", "javascript_disabled", Kind::Bool},
    {"allowLinkPreview", "allow_link_preview", Kind::Bool},
    {"disableInputAccessoryView", "disable_input_accessory_view", Kind::Bool},
    {"dataDirectory", "data_directory", Kind::OptStr},
    {"dataStoreIdentifier", "data_store_identifier", Kind::OptStr},
    {"scrollBarStyle", "scroll_bar_style", Kind::Str},
};

std::string field_value(const Field& f, const json& v) {
  const std::string where = std::string("window field \"") + f.key + "\"";
  switch (f.kind) {
    case Kind::Str:
      if (!v.is_string()) throw Error(where + " must be a string");
      return "std::string(" + lit(v.get<std::string>()) + ")";
    case Kind::Bool:
      if (!v.is_boolean()) throw Error(where + " must be true or false");
      return v.get<bool>() ? "true" : "false";
    case Kind::Double:
      if (!v.is_number()) throw Error(where + " must be a number");
      return num(v.get<double>());
    case Kind::OptDouble:
      if (v.is_null()) return "std::nullopt";
      if (!v.is_number()) throw Error(where + " must be a number or null");
      return num(v.get<double>());
    case Kind::OptStr:
      if (v.is_null()) return "std::nullopt";
      if (!v.is_string()) throw Error(where + " must be a string or null");
      return "std::string(" + lit(v.get<std::string>()) + ")";
    case Kind::Json: return json_expr(v);
  }
  return {};
}

std::string opt_str(const json& v, const char* what) {
  if (v.is_null()) return "std::nullopt";
  if (!v.is_string()) throw Error(std::string(what) + " must be a string or null");
  return "std::string(" + lit(v.get<std::string>()) + ")";
}

const json& need(const json& obj, const char* key) {
  if (!obj.is_object() || !obj.contains(key)) throw Error(std::string("manifest: missing \"") + key + "\"");
  return obj.at(key);
}

std::string str(const json& obj, const char* key) {
  const json& v = need(obj, key);
  if (!v.is_string()) throw Error(std::string("manifest: \"") + key + "\" must be a string");
  return v.get<std::string>();
}

}  // namespace

int gen_manifest(const Args& a) {
  const std::filesystem::path root = a.get("root");
  const json conf = json::parse(read_file(a.get("conf")));
  const json pkg = json::parse(read_file(a.get("package")));
  const bool dev = a.get("dev", "0") == "1" || a.get("dev", "0") == "ON";

  std::ostringstream o;
  o << "// Generated by tools/qa_gen from manifest/quillastro.conf.json and manifest/package-record.json.\n"
       "// Do not edit: edit the manifest files.\n"
       "#include <cstdint>\n#include <string>\n\n#include \"manifest/manifest_data.hpp\"\n\n";

  // Default window icon: 32 x 32 RGBA.
  const auto& bundle = need(conf, "bundle");
  const std::string icon_path = str(bundle, "defaultWindowIcon");
  const RgbaImage icon = decode_png(read_file(root / icon_path));
  o << "namespace {\n\nalignas(16) const std::uint8_t kDefaultWindowIcon[" << icon.rgba.size() << "] = {";
  for (std::size_t i = 0; i < icon.rgba.size(); ++i) {
    if (i % 24 == 0) o << "\n   ";
    o << ' ' << unsigned(icon.rgba[i]) << ',';
  }
  o << "\n};\n\n}  // namespace\n\n";

  o << "void qa::gen::fill_app_manifest(qa::AppManifest& m) {\n";
  o << "  m.product_name = " << lit(str(conf, "productName")) << ";\n";
  o << "  m.version = " << lit(str(conf, "version")) << ";\n";
  o << "  m.identifier = " << lit(str(conf, "identifier")) << ";\n";
  const auto& build = need(conf, "build");
  o << "  m.frontend_dist = " << lit(str(build, "frontendDist")) << ";\n";
  o << "  m.dev_url = " << lit(str(build, "devUrl")) << ";\n";
  o << "  m.dev_build = " << (dev ? "true" : "false") << ";\n";
  const auto& app = need(conf, "app");
  o << "  m.page_origin = " << lit(str(app, "pageOrigin")) << ";\n";
  o << "  m.with_global_script_object = " << (need(app, "withGlobalScriptObject").get<bool>() ? "true" : "false")
    << ";\n";
  const auto& security = need(app, "security");
  o << "  m.csp = " << opt_str(need(security, "csp"), "csp") << ";\n";
  o << "  m.dev_csp = " << opt_str(need(security, "devCsp"), "devCsp") << ";\n";
  if (!need(security, "headers").is_null())
    throw Error("manifest: extra response headers are not supported (must be null)");

  for (const auto& w : need(app, "windows")) {
    for (const auto& [k, v] : w.items()) {
      bool known = false;
      for (const auto& f : kWindowFields) known = known || k == f.key;
      if (!known) throw Error("manifest: unknown window field \"" + k + "\"");
    }
    o << "  {\n    qa::WindowSettings w;\n";
    for (const auto& f : kWindowFields) {
      if (!w.contains(f.key))
        throw Error(std::string("manifest: window field \"") + f.key + "\" must be set explicitly");
      o << "    w." << f.member << " = " << field_value(f, w.at(f.key)) << ";\n";
    }
    o << "    m.windows.push_back(std::move(w));\n  }\n";
  }

  for (const auto& i : need(bundle, "icon")) o << "  m.bundle_icons.push_back(" << lit(i.get<std::string>()) << ");\n";
  o << "  m.default_window_icon_path = " << lit(icon_path) << ";\n";
  o << "  m.default_window_icon.width = " << icon.width << ";\n";
  o << "  m.default_window_icon.height = " << icon.height << ";\n";
  o << "  m.default_window_icon.rgba = std::span<const std::uint8_t>(kDefaultWindowIcon);\n";

  const auto& plugins = need(conf, "plugins");
  o << "  m.plugins = " << json_expr(plugins) << ";\n";
  for (const auto& s : need(need(need(plugins, "deep-link"), "desktop"), "schemes"))
    o << "  m.deep_link_schemes.push_back(" << lit(s.get<std::string>()) << ");\n";
  const auto& updater = need(plugins, "updater");
  for (const auto& e : need(updater, "endpoints")) {
    const std::string url = e.get<std::string>();
    if (url.rfind("https://", 0) != 0) throw Error("manifest: updater endpoints must be https: " + url);
    o << "  m.updater.endpoints.push_back(" << lit(url) << ");\n";
  }
  o << "  m.updater.pubkey = " << lit(str(updater, "pubkey")) << ";\n";

  o << "  m.package.name = " << lit(str(pkg, "name")) << ";\n";
  o << "  m.package.version = " << lit(str(pkg, "version")) << ";\n";
  for (const auto& au : need(pkg, "authors"))
    o << "  m.package.authors.push_back(" << lit(au.get<std::string>()) << ");\n";
  o << "  m.package.description = " << lit(str(pkg, "description")) << ";\n";
  o << "  m.package.build_unit_name = " << lit(str(pkg, "buildUnit")) << ";\n";
  o << "}\n";

  if (str(pkg, "version") != str(conf, "version")) throw Error("manifest: package record and manifest versions differ");
  write_file(a.get("out"), o.str());
  return 0;
}

}  // namespace qagen
