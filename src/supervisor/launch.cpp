/*
 * Launches the service once, trying interpreters in order until one starts. Each attempt gets the
 * same arguments, folder and environment, and its standard error goes to a log file opened just
 * before it. A status file beside that log records whether the redirection worked. Logging
 * problems only produce warnings: the launch goes ahead without the log.
 */
#include "supervisor/launch.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "supervisor/backend_dir.hpp"
#include "supervisor/supervisor.hpp"
#include "supervisor/text.hpp"

namespace qa::supervisor {
namespace fs = std::filesystem;
using platform::LaunchResult;

namespace {

// get_backend_log_paths spells out both names again; change them together.
constexpr const char* kStderrLog = "backend-python.log";
constexpr const char* kStatusLog = "backend-stderr-status.log";

bool is_existing_file(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

void write_stderr_status_file(const fs::path& log_dir, const fs::path& stderr_log, bool ok, std::string_view detail) {
  const fs::path file = log_dir / kStatusLog;
  std::string text = "Quillastro — redirection stderr du backend Python\n";
  text += "horodatage_utc_epoch_s: " + std::to_string(unix_seconds_now()) + "\n";
  text += "dossier_journaux: " + path_text(log_dir) + "\n";
  text += "fichier_stderr_python: " + path_text(stderr_log) + "\n";
  text += std::string("statut: ") +
          (ok ? "OK — stderr redirige vers backend-python.log" : "ECHEC — stderr non capture (voir detail)") + "\n";
  text += "detail: " + std::string(detail) + "\n";
  // A nonzero result is the system's error number; the failure is printed and goes no further.
  if (int e = write_whole_file(file, text))
    console_err("[WARN] impossible d'écrire " + quoted(file) + ": " + platform::os_error_text(e));
}

int open_backend_stderr(const platform::AppFolders& app) {
  if (!app.log) {
    // The status file lives in the log folder too, so here the console is the only place to tell.
    console_err(std::string("[WARN] app_log_dir indisponible: ") + platform::kUnknownPath);
    return -1;
  }
  const fs::path& dir = *app.log;
  const fs::path file = dir / kStderrLog;
  if (int e = create_folder_all(dir)) {
    std::string err = platform::os_error_text(e);
    console_err("[WARN] impossible de créer le dossier journaux " + quoted(dir) + ": " + err);
    // The status file goes into the folder that could not be created, so this write may fail as
    // well and add a second warning.
    write_stderr_status_file(dir, file, false, "create_dir_all: " + err);
    return -1;
  }
  int fd = open_append(file);
  if (fd < 0) {
    std::string err = platform::os_error_text(errno);
    console_err("[WARN] impossible d'ouvrir " + quoted(file) + " pour stderr du backend: " + err);
    write_stderr_status_file(dir, file, false, "ouverture append backend-python.log: " + err);
    return -1;
  }
  console_err("[INFO] Erreurs backend Python (si échec) : " + quoted(file));
  write_stderr_status_file(dir, file, true, "stderr redirige vers backend-python.log");
  return fd;
}

LaunchResult spawn_backend_process(const platform::AppFolders& app, const fs::path& service_dir) {
  std::vector<std::string> programs;
  const fs::path embed = service_dir / "python-embed" / "bin" / "python3";
  if (is_existing_file(embed)) programs.push_back(embed.string());
  else console_err("[WARN] Python Embed absent: " + quoted(embed));
  const fs::path venv = service_dir / "venv" / "bin" / "python";
  if (is_existing_file(venv)) programs.push_back(venv.string());
  else console_err("[WARN] Python du venv absent: " + quoted(venv) + " — tentative python / py du PATH");
  // Bare names, looked up on PATH, and added unconditionally: the list is never empty, and a
  // missing bundled interpreter does not prevent a launch.
  programs.push_back("python3");
  programs.push_back("python");

  LaunchResult last;
  for (const auto& program : programs) {
    platform::LaunchSpec spec;
    spec.program = program;
    spec.args = service_arguments();
    // Python's -m finds app.main from the working folder. port_holders later compares this same
    // folder to recognise a service left running.
    spec.cwd = service_dir;
    spec.new_process_group = true;  // the stop ends the whole group
    // The launching thread is the supervisor's, which outlives its service.
    spec.die_with_parent = true;
    // In the environment, which other users cannot read; never in argv.
    spec.env.emplace_back(kServiceSecretVariable, service_secret());
    if (app.local_data) {
      fs::path data = *app.local_data / "data";
      create_folder_all(data);  // a failure is ignored; the variable is set all the same
      spec.env.emplace_back("QUILLASTRO_DATA_DIR", data.string());
    }
    // Opened anew for each attempt, so the status file describes the latest one, while appending
    // keeps the output of earlier ones.
    spec.stderr_fd = open_backend_stderr(app);
    LaunchResult r = platform::launch(spec);
    // The child has its own copy by now. Closing ours after success and failure alike keeps
    // relaunches from piling up descriptors.
    if (spec.stderr_fd >= 0) ::close(spec.stderr_fd);
    if (r.child) {
      console_err("[INFO] Processus backend lancé avec " + path_text(program) +
                  " (pid=" + std::to_string(r.child->pid()) + ")");
      return r;
    }
    // A program that exists but fails to start ends the search, so its error reaches the caller
    // instead of being hidden by a later candidate.
    if (!r.error.not_found) return r;
    last = std::move(r);
  }
  // Reached only when every candidate was not found; holds the last one's error.
  return last;
}

}  // namespace qa::supervisor
