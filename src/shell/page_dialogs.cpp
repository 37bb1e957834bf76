#include "shell/page_dialogs.hpp"

#include <array>
#include <filesystem>
#include <utility>

namespace qa::shell {

namespace {

// Keyed by primary language subtag, as the interface languages are.
constexpr std::array<std::pair<std::string_view, DialogTexts>, 13> kTexts{{
    {"fr",
     {"OK", "Annuler", "Enregistrer", "Ouvrir", "Enregistrer le fichier", "Choisir un fichier",
      "Des tours de cette session ne sont pas enregistrés. Fermer quand même ?", "Fermer"}},
    {"en",
     {"OK", "Cancel", "Save", "Open", "Save file", "Choose a file",
      "Some turns of this session are not saved. Close anyway?", "Close"}},
    {"es",
     {"Aceptar", "Cancelar", "Guardar", "Abrir", "Guardar archivo", "Elegir un archivo",
      "Algunos turnos de esta sesión no están guardados. ¿Cerrar de todos modos?", "Cerrar"}},
    {"it",
     {"OK", "Annulla", "Salva", "Apri", "Salva file", "Scegli un file",
      "Alcuni turni di questa sessione non sono salvati. Chiudere comunque?", "Chiudi"}},
    {"de",
     {"OK", "Abbrechen", "Speichern", "Öffnen", "Datei speichern", "Datei auswählen",
      "Einige Runden dieser Sitzung sind nicht gespeichert. Trotzdem schließen?", "Schließen"}},
    {"nl",
     {"OK", "Annuleren", "Opslaan", "Openen", "Bestand opslaan", "Bestand kiezen",
      "Sommige beurten van deze sessie zijn niet opgeslagen. Toch sluiten?", "Sluiten"}},
    {"pt",
     {"OK", "Cancelar", "Guardar", "Abrir", "Guardar ficheiro", "Escolher um ficheiro",
      "Alguns turnos desta sessão não estão guardados. Fechar mesmo assim?", "Fechar"}},
    {"pl",
     {"OK", "Anuluj", "Zapisz", "Otwórz", "Zapisz plik", "Wybierz plik",
      "Niektóre tury tej sesji nie zostały zapisane. Zamknąć mimo to?", "Zamknij"}},
    {"sv",
     {"OK", "Avbryt", "Spara", "Öppna", "Spara fil", "Välj en fil",
      "Några omgångar i den här sessionen är inte sparade. Stäng ändå?", "Stäng"}},
    {"da",
     {"OK", "Annuller", "Gem", "Åbn", "Gem fil", "Vælg en fil",
      "Nogle runder i denne session er ikke gemt. Luk alligevel?", "Luk"}},
    {"no",
     {"OK", "Avbryt", "Lagre", "Åpne", "Lagre fil", "Velg en fil",
      "Noen runder i denne økten er ikke lagret. Lukke likevel?", "Lukk"}},
    {"nb",
     {"OK", "Avbryt", "Lagre", "Åpne", "Lagre fil", "Velg en fil",
      "Noen runder i denne økten er ikke lagret. Lukke likevel?", "Lukk"}},
    {"nn",
     {"OK", "Avbryt", "Lagre", "Opne", "Lagre fil", "Vel ei fil",
      "Nokre rundar i denne økta er ikkje lagra. Lukke likevel?", "Lukk"}},
}};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_folder(const char* path) {
  std::error_code ec;
  return path && *path && std::filesystem::is_directory(path, ec);
}

}  // namespace

const DialogTexts& dialog_texts(std::string_view language_tag) {
  std::string primary;
  for (char c : language_tag) {
    if (c == '-' || c == '_') break;
    primary.push_back(lower(c));
  }
  for (const auto& [tag, texts] : kTexts)
    if (tag == primary) return texts;
  return kTexts.front().second;
}

std::string dialog_start_folder(const char* download_dir, const char* home_dir) {
  if (is_folder(download_dir)) return download_dir;
  return home_dir ? home_dir : "";
}

Json download_result(DownloadOutcome outcome, std::string_view file_name, std::string_view path,
                     std::string_view error) {
  static constexpr std::array<std::string_view, 3> kStatus{"finished", "failed", "cancelled"};
  Json out = Json::object();
  out["status"] = std::string(kStatus[static_cast<std::size_t>(outcome)]);
  out["fileName"] = std::string(file_name);
  if (outcome == DownloadOutcome::Finished) {
    out["path"] = std::string(path);
    out["folder"] = std::filesystem::path(path).parent_path().string();
  }
  if (!error.empty()) out["error"] = std::string(error);
  return out;
}

}  // namespace qa::shell
