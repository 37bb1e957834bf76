// manifest/capabilities/*.json + manifest/permissions/*.json -> the resolved
// capability table as plain static data.
//
// Permission manifest: {"key": "core:app", "commands": [...], "default": [refs],
//   "permissions": [{"identifier": "...", "commands": {"allow": [], "deny": []},
//                    "scope": {"allow": [...], "deny": [...]}}]}
// Every command <c> implicitly has "allow-<c'>" and "deny-<c'>" (c' = c with "_" -> "-").
// References: "<key>:<name>" (the last ":" splits), or "<name>" inside a manifest.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "common.hpp"

namespace qagen {
namespace {

using json = nlohmann::ordered_json;

struct Permission {
  std::vector<std::string> allow_commands, deny_commands;
  std::vector<std::string> scope_allow, scope_deny;  // "url" entries
};

struct Manifest {
  std::string key;
  std::vector<std::string> commands;
  std::vector<std::string> default_set;
  std::map<std::string, Permission> permissions;
};

std::string plugin_name(const std::string& key) { return key.rfind("core:", 0) == 0 ? key.substr(5) : key; }

std::string dashed(std::string s) {
  std::replace(s.begin(), s.end(), '_', '-');
  return s;
}

std::vector<std::string> strings(const json& v) {
  std::vector<std::string> out;
  if (v.is_null()) return out;
  for (const auto& e : v) out.push_back(e.get<std::string>());
  return out;
}

std::vector<std::string> scope_urls(const json& v) {
  std::vector<std::string> out;
  if (v.is_null()) return out;
  for (const auto& e : v) out.push_back(e.at("url").get<std::string>());
  return out;
}

struct Resolution {
  std::map<std::string, Manifest> manifests;
  std::set<std::pair<std::string, std::string>> allowed, denied;  // (manifest key, command)
  std::map<std::string, std::pair<std::vector<std::string>, std::vector<std::string>>> scopes;  // plugin -> allow, deny

  void resolve(const std::string& ref, const std::string& context, int depth) {
    if (depth > 16) throw Error("permission sets nest too deeply at " + ref);
    std::string key = context, name = ref;
    const auto colon = ref.rfind(':');
    if (colon != std::string::npos && manifests.count(ref.substr(0, colon))) {
      key = ref.substr(0, colon);
      name = ref.substr(colon + 1);
    } else if (colon != std::string::npos || context.empty()) {
      throw Error("unknown permission " + ref);
    }
    const Manifest& m = manifests.at(key);
    if (name == "default") {
      for (const auto& r : m.default_set) resolve(r, key, depth + 1);
      return;
    }
    if (auto it = m.permissions.find(name); it != m.permissions.end()) {
      for (const auto& c : it->second.allow_commands) allowed.emplace(key, c);
      for (const auto& c : it->second.deny_commands) denied.emplace(key, c);
      auto& sc = scopes[plugin_name(key)];
      sc.first.insert(sc.first.end(), it->second.scope_allow.begin(), it->second.scope_allow.end());
      sc.second.insert(sc.second.end(), it->second.scope_deny.begin(), it->second.scope_deny.end());
      return;
    }
    for (const auto& c : m.commands) {
      if (name == "allow-" + dashed(c)) {
        allowed.emplace(key, c);
        return;
      }
      if (name == "deny-" + dashed(c)) {
        denied.emplace(key, c);
        return;
      }
    }
    throw Error("unknown permission " + key + ":" + name);
  }
};

}  // namespace

int gen_capabilities(const Args& a) {
  Resolution r;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(a.get("permissions")))
    if (e.path().extension() == ".json") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    const json j = json::parse(read_file(f));
    Manifest m;
    m.key = j.at("key").get<std::string>();
    m.commands = strings(j.value("commands", json::array()));
    m.default_set = strings(j.value("default", json::array()));
    if (j.contains("permissions")) {
      for (const auto& p : j.at("permissions")) {
        Permission perm;
        if (p.contains("commands")) {
          perm.allow_commands = strings(p.at("commands").value("allow", json::array()));
          perm.deny_commands = strings(p.at("commands").value("deny", json::array()));
        }
        if (p.contains("scope")) {
          perm.scope_allow = scope_urls(p.at("scope").value("allow", json::array()));
          perm.scope_deny = scope_urls(p.at("scope").value("deny", json::array()));
        }
        m.permissions[p.at("identifier").get<std::string>()] = perm;
      }
    }
    if (r.manifests.count(m.key)) throw Error("duplicate permission manifest " + m.key);
    r.manifests[m.key] = m;
  }

  // The capabilities: each grants its permission sets for its windows, web views and origins.
  std::vector<std::string> cap_windows, cap_webviews, remote_all;
  std::vector<std::filesystem::path> caps;
  for (const auto& e : std::filesystem::directory_iterator(a.get("capabilities")))
    if (e.path().extension() == ".json") caps.push_back(e.path());
  std::sort(caps.begin(), caps.end());
  if (caps.size() != 1)
    throw Error("exactly one capability file is supported (found " + std::to_string(caps.size()) + ")");
  const json cap = json::parse(read_file(caps.front()));
  cap_windows = strings(cap.value("windows", json::array()));
  cap_webviews = strings(cap.value("webviews", json::array()));
  const bool local = cap.value("local", true);
  if (cap.contains("remote")) remote_all = strings(cap.at("remote").value("urls", json::array()));
  for (const auto& p : cap.at("permissions")) {
    if (!p.is_string()) throw Error("capability permissions with inline scopes are not supported");
    r.resolve(p.get<std::string>(), "", 0);
  }

  auto command_key = [](const std::string& key, const std::string& cmd) {
    return "plugin:" + plugin_name(key) + "|" + cmd;
  };
  std::vector<std::string> allowed, denied;
  for (const auto& [k, c] : r.allowed) allowed.push_back(command_key(k, c));
  for (const auto& [k, c] : r.denied) denied.push_back(command_key(k, c));
  std::sort(allowed.begin(), allowed.end());
  std::sort(denied.begin(), denied.end());

  std::ostringstream o;
  o << "// Generated by tools/qa_gen from manifest/capabilities and manifest/permissions. Do not edit.\n"
       "#include \"capabilities/capability_data.hpp\"\n\n"
       "namespace {\n\n";
  auto array = [&](const std::string& name, const std::vector<std::string>& v) {
    if (v.empty()) return std::string("{}");
    o << "constexpr std::string_view " << name << "[] = {";
    for (const auto& s : v) o << "\n    " << cpp_string(s) << ",";
    o << "\n};\n";
    return name;
  };
  const std::string windows = array("kWindows", cap_windows);
  const std::string webviews = array("kWebviews", cap_webviews);
  const std::string remote = array("kRemotePatterns", remote_all);
  o << "constexpr qa::gen::RawGrantEntry kEntries[] = {\n";
  std::size_t n_entries = 0;
  if (local) {
    o << "    {true, {}, " << windows << ", " << webviews << "},\n";
    ++n_entries;
  }
  for (const auto& u : remote_all) {
    o << "    {false, " << cpp_string(u) << ", " << windows << ", " << webviews << "},\n";
    ++n_entries;
  }
  if (n_entries == 0) o << "    {true, {}, {}, {}},\n";  // never referenced
  o << "};\n";
  const std::string entries = n_entries ? "kEntries" : "{}";
  if (allowed.empty()) throw Error("the capability grants no command");
  o << "constexpr qa::gen::RawGrant kAllowed[] = {";
  for (const auto& k : allowed) o << "\n    {" << cpp_string(k) << ", " << entries << "},";
  o << "\n};\n";
  const std::string denied_name = array("kDenied", denied);
  std::vector<std::string> scope_names;
  for (const auto& [plugin, sc] : r.scopes) {
    const std::string base = "kScope" + std::to_string(scope_names.size());
    const std::string al = array(base + "Allow", sc.first);
    const std::string de = array(base + "Deny", sc.second);
    scope_names.push_back("{" + cpp_string(plugin) + ", " + al + ", " + de + "}");
  }
  std::string scopes = "{}";
  if (!scope_names.empty()) {
    o << "constexpr qa::gen::RawScope kScopes[] = {";
    for (const auto& s : scope_names) o << "\n    " << s << ",";
    o << "\n};\n";
    scopes = "kScopes";
  }
  o << "constexpr qa::gen::RawCapabilities kRaw{false, kAllowed, " << denied_name << ", " << scopes << ", " << remote
    << "};\n\n}  // namespace\n\n"
       "const qa::gen::RawCapabilities& qa::gen::raw_capabilities() { return kRaw; }\n";
  write_file(a.get("out"), o.str());
  std::printf("qa_gen: %zu plugin commands granted, %zu denied\n", allowed.size(), denied.size());
  return 0;
}

}  // namespace qagen
