/*
 * Writes a French plain-text report about the start of the program: its folders, the backend
 * folder it finds, and who holds the backend port. Composing and writing are separate steps: the
 * first gathers the facts into a string, the second puts that string in the log folder or, failing
 * that, in the temporary folder. Problems are put in the text or printed to the console and not
 * returned, so the caller gets no failure status.
 */
#include "diagnostics/startup_report.hpp"

#include "platform/process.hpp"
#include "supervisor/backend_dir.hpp"
#include "supervisor/supervisor.hpp"
#include "supervisor/text.hpp"

namespace qa::diagnostics {
namespace fs = std::filesystem;
using supervisor::quoted;

namespace {

constexpr const char* kReportFile = "quillastro-startup.log";

// An unknown folder is shown as an Err entry, so its line stays in the report.
std::string result_form(const std::optional<fs::path>& p) {
  return p ? "Ok(" + quoted(*p) + ")" : std::string("Err(UnknownPath)");
}

}  // namespace

// The time is passed in, but the folder checks and the port probe run during the call, so the same
// arguments can give different reports.
std::string compose_startup_report(const platform::AppFolders& app, std::chrono::system_clock::time_point now) {
  std::string r = "Quillastro — diagnostic de démarrage\n";
  r += "horodatage_utc_epoch_s: " + std::to_string(supervisor::unix_seconds(now)) + "\n\n";
  r += "executable: " +
       (app.executable_error ? "Err(" + platform::os_error_detail(app.executable_error.value()) + ")"
                             : "Ok(" + quoted(app.executable) + ")") +
       "\n\n";
  r += "app_log_dir: " + result_form(app.log) + "\n";
  r += "app_local_data_dir: " + result_form(app.local_data) + "\n";
  r += "resource_dir: " + result_form(app.resource) + "\n\n";

  // Kept beyond this block because port_holders also takes it; it may be empty there when no
  // backend folder was found.
  const auto dir = supervisor::find_backend_dir(app);
  if (dir) {
    r += "dossier_backend_resolu: " + supervisor::path_text(*dir) + "\n";
  } else {
    r += "dossier_backend_resolu: introuvable (aucun des dossiers candidats ne contient app/main.py comme fichier).\n";
    // Without a resource folder there is no path to build the candidates from, so none are listed.
    if (app.resource) {
      for (fs::path c : {*app.resource / "backend", *app.resource / "resources" / "backend"}) {
        r += "  candidat: " + supervisor::path_text(c) + "\n";
        r += std::string("    app/main.py est un fichier: ") + (supervisor::has_backend_entry(c) ? "true" : "false") +
             "\n";
      }
    }
    r +=
        "  (Sous Windows, C:\\\\Users\\\\... et C:\\\\Utilisateurs\\\\... pointent vers le même dossier — ce n’est pas "
        "la cause d’un « introuvable ».)\n";
  }
  // Probed once and stored, so that the line below and the decision to list the holders rest on
  // the same answer.
  const bool port_open = supervisor::backend_port_open();
  r += std::string("port_8000_repond_au_demarrage: ") + (port_open ? "true" : "false") + "\n";
  // What holds the port is named, so that it can be found: only a service
  // of ours left by an earlier run is ever ended.
  if (port_open) {
    const auto holders = supervisor::port_holders(dir);
    for (const auto& owner : holders.other_users)
      r += "port_8000_tenu_par_un_autre_utilisateur: " + owner + " — jamais traité comme le backend\n";
    for (const auto& program : holders.other_programs)
      r += "port_8000_tenu_par_un_autre_programme: " + program + " — jamais traité comme le backend, laissé en place\n";
    // The line announces that these processes are stopped before the launch; this function itself
    // only records their pids.
    for (pid_t pid : holders.stale)
      r += "port_8000_tenu_par_un_backend_precedent: pid=" + std::to_string(pid) + " — arrêté avant le lancement\n";
  }
  r += "\n";

  r += "Notes:\n";
  r += "- backend-python.log et backend-stderr-status.log ne sont créés qu’après une tentative de lancement "
       "d’uvicorn (spawn).\n";
  r += "- Si le dossier backend est introuvable ou si le port 8000 répond déjà (autre processus), aucun de ces "
       "fichiers n’est produit dans cette session.\n";
  r += "- Ce fichier (quillastro-startup.log) est écrit à chaque ouverture de l’app si le dossier journaux est "
       "accessible.\n";
  return r;
}

void write_startup_report(const platform::AppFolders& app, const std::string& report) {
  // The folder is created first, since it may not exist yet. Both helpers return 0 on success, and
  // a failure of either one falls through to the temporary folder.
  if (app.log && supervisor::create_folder_all(*app.log) == 0) {
    const fs::path file = *app.log / kReportFile;
    if (supervisor::write_whole_file(file, report) == 0) {
      supervisor::console_err("[INFO] Diagnostic de démarrage : " + quoted(file));
      return;
    }
  }
  const fs::path fallback = app.temp / kReportFile;
  // The fallback works on a copy, because the extra lines saying where and why it was written
  // belong only in that file.
  std::string text = report;
  text += "\n";
  text += "FALLBACK: écriture dans le dossier temporaire (" + supervisor::path_text(fallback) + ").\n";
  text += "Raison: app_log_dir indisponible ou dossier logs non inscriptible.\n";
  // The temporary folder is shared with other users.
  if (int e = supervisor::write_private_file(fallback, text))
    supervisor::console_err("[WARN] impossible d'écrire quillastro-startup.log (fallback " + quoted(fallback) +
                            "): " + platform::os_error_text(e));
  else supervisor::console_err("[WARN] Diagnostic de démarrage (fallback) : " + quoted(fallback));
}

}  // namespace qa::diagnostics

namespace qa::supervisor {

// Composes with the current time before any writing starts, so the report describes the state
// before its own log folder or file is created.
void write_startup_diagnostic(const AppFolders& app) {
  diagnostics::write_startup_report(app, diagnostics::compose_startup_report(app, std::chrono::system_clock::now()));
}

}  // namespace qa::supervisor
