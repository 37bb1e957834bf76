#include "supervisor/supervisor.hpp"

namespace qa::supervisor {

namespace {

// Path bytes as valid UTF-8: each byte of a malformed sequence becomes U+FFFD,
// so the answer always serialises.
std::string text_of(const std::filesystem::path& path) {
  const std::string& in = path.native();
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    const auto c = static_cast<unsigned char>(in[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = len > 0 && i + len <= in.size();
    for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(in[i + k]) & 0xC0) == 0x80;
    if (ok && len > 1) {
      // Reject overlong forms, surrogates and values past U+10FFFF.
      unsigned cp = c & (0x7F >> len);
      for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3F);
      static constexpr unsigned kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= kMin[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (ok) {
      out.append(in, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

}  // namespace

BackendLogPaths get_backend_log_paths(const AppFolders& app) {
  BackendLogPaths p;
  if (app.log) {
    p.logDir = text_of(*app.log);
    p.backendPythonLog = text_of(*app.log / "backend-python.log");
    p.stderrStatusLog = text_of(*app.log / "backend-stderr-status.log");
    p.startupLog = text_of(*app.log / "quillastro-startup.log");
  } else {
    p.startupLog = text_of(app.temp / "quillastro-startup.log");
    p.error = platform::kUnknownPath;
  }
  return p;
}

nlohmann::ordered_json backend_log_paths_json(const BackendLogPaths& p) {
  auto value = [](const std::optional<std::string>& s) -> nlohmann::ordered_json {
    return s ? nlohmann::ordered_json(*s) : nlohmann::ordered_json(nullptr);
  };
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["logDir"] = value(p.logDir);
  j["backendPythonLog"] = value(p.backendPythonLog);
  j["stderrStatusLog"] = value(p.stderrStatusLog);
  j["startupLog"] = value(p.startupLog);
  j["error"] = value(p.error);
  return j;
}

std::string serialize_backend_log_paths(const BackendLogPaths& p) { return backend_log_paths_json(p).dump(); }

}  // namespace qa::supervisor
