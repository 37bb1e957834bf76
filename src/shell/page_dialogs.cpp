/*
 * Picks the wording of the dialogs from a fixed table of languages, builds the name of a file
 * filter, chooses a start folder and describes how a download ended. The functions keep no state
 * and use no toolkit calls, so they can be called in any order. A language tag is first turned
 * into a row of texts, and that row then supplies the pattern into which the filter name's file
 * kinds are inserted. Unknown languages, missing folders and empty type lists lead to a fallback
 * value, not an error.
 */
#include "shell/page_dialogs.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <utility>

namespace qa::shell {

namespace {

// Keyed by primary language subtag, as the interface languages are.
constexpr std::array<std::pair<std::string_view, DialogTexts>, 13> kTexts{{
    {"fr",
     {"OK", "Annuler", "Enregistrer", "Ouvrir", "Enregistrer le fichier", "Choisir un fichier",
      "Des tours de cette session ne sont pas enregistrés. Fermer quand même ?", "Fermer", "Fichiers {}"}},
    {"en",
     {"OK", "Cancel", "Save", "Open", "Save file", "Choose a file",
      "Some turns of this session are not saved. Close anyway?", "Close", "{} files"}},
    {"es",
     {"Aceptar", "Cancelar", "Guardar", "Abrir", "Guardar archivo", "Elegir un archivo",
      "Algunos turnos de esta sesión no están guardados. ¿Cerrar de todos modos?", "Cerrar", "Archivos {}"}},
    {"it",
     {"OK", "Annulla", "Salva", "Apri", "Salva file", "Scegli un file",
      "Alcuni turni di questa sessione non sono salvati. Chiudere comunque?", "Chiudi", "File {}"}},
    {"de",
     {"OK", "Abbrechen", "Speichern", "Öffnen", "Datei speichern", "Datei auswählen",
      "Einige Runden dieser Sitzung sind nicht gespeichert. Trotzdem schließen?", "Schließen", "{}-Dateien"}},
    {"nl",
     {"OK", "Annuleren", "Opslaan", "Openen", "Bestand opslaan", "Bestand kiezen",
      "Sommige beurten van deze sessie zijn niet opgeslagen. Toch sluiten?", "Sluiten", "{}-bestanden"}},
    {"pt",
     {"OK", "Cancelar", "Guardar", "Abrir", "Guardar ficheiro", "Escolher um ficheiro",
      "Alguns turnos desta sessão não estão guardados. Fechar mesmo assim?", "Fechar", "Ficheiros {}"}},
    {"pl",
     {"OK", "Anuluj", "Zapisz", "Otwórz", "Zapisz plik", "Wybierz plik",
      "Niektóre tury tej sesji nie zostały zapisane. Zamknąć mimo to?", "Zamknij", "Pliki {}"}},
    {"sv",
     {"OK", "Avbryt", "Spara", "Öppna", "Spara fil", "Välj en fil",
      "Några omgångar i den här sessionen är inte sparade. Stäng ändå?", "Stäng", "{}-filer"}},
    {"da",
     {"OK", "Annuller", "Gem", "Åbn", "Gem fil", "Vælg en fil",
      "Nogle runder i denne session er ikke gemt. Luk alligevel?", "Luk", "{}-filer"}},
    {"no",
     {"OK", "Avbryt", "Lagre", "Åpne", "Lagre fil", "Velg en fil",
      "Noen runder i denne økten er ikke lagret. Lukke likevel?", "Lukk", "{}-filer"}},
    {"nb",
     {"OK", "Avbryt", "Lagre", "Åpne", "Lagre fil", "Velg en fil",
      "Noen runder i denne økten er ikke lagret. Lukke likevel?", "Lukk", "{}-filer"}},
    {"nn",
     {"OK", "Avbryt", "Lagre", "Opne", "Lagre fil", "Vel ei fil",
      "Nokre rundar i denne økta er ikkje lagra. Lukke likevel?", "Lukk", "{}-filer"}},
}};

// Both helpers change ASCII letters only and ignore the locale, so the bytes of a UTF-8 character
// pass through untouched.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// "application/json" -> "JSON", "application/vnd.x+json" -> "X", "image/*" -> "IMAGE".
std::string kind_of(std::string_view mime) {
  const auto slash = mime.find('/');
  std::string_view kind = slash == std::string_view::npos ? mime : mime.substr(slash + 1);
  // A missing or wildcard subtype says nothing useful, so the part before the slash is used.
  // Without a slash the whole text is kept, since the position is then npos.
  if (kind.empty() || kind == "*") kind = mime.substr(0, slash);
  // Each prefix is removed at most once, in this order: "x-vnd.foo" loses both and ends as "FOO",
  // while "vnd.x-foo" loses only the first and ends as "X-FOO".
  for (std::string_view prefix : {"x-", "vnd."})
    if (kind.substr(0, prefix.size()) == prefix) kind.remove_prefix(prefix.size());
  // Cuts a structured suffix, so "svg+xml" becomes "svg". Without a plus sign the position is npos
  // and the text stays whole.
  kind = kind.substr(0, kind.find('+'));
  std::string out;
  for (char c : kind) out.push_back(upper(c));
  return out;
}

// Null and empty paths are refused before the file system is asked. The error code overload turns
// a failed lookup into false instead of an exception.
bool is_folder(const char* path) {
  std::error_code ec;
  return path && *path && std::filesystem::is_directory(path, ec);
}

}  // namespace

// Compares only the lowercased part before the first hyphen or underscore: "PT-BR" is looked up as
// "pt" and "de_AT" as "de". The returned reference points into the constant table and stays valid
// for the whole run.
const DialogTexts& dialog_texts(std::string_view language_tag) {
  std::string primary;
  for (char c : language_tag) {
    if (c == '-' || c == '_') break;
    primary.push_back(lower(c));
  }
  for (const auto& [tag, texts] : kTexts)
    if (tag == primary) return texts;
  // The fallback is whichever row comes first, so French has to stay at the front of the table.
  return kTexts.front().second;
}

std::string file_filter_name(const DialogTexts& texts, const std::vector<std::string>& mime_types) {
  std::vector<std::string> seen;
  std::string kinds;
  for (const std::string& mime : mime_types) {
    std::string kind = kind_of(mime);
    // Duplicates are judged after shortening: "application/json" and "text/json" both give "JSON",
    // which is listed once, at its first place.
    if (kind.empty() || std::find(seen.begin(), seen.end(), kind) != seen.end()) continue;
    kinds += (kinds.empty() ? "" : ", ") + kind;
    seen.push_back(std::move(kind));
  }
  // With no usable type the placeholder is filled with an asterisk, giving "* files" in English.
  if (kinds.empty()) kinds = "*";
  std::string name(texts.files_of_type);
  const auto at = name.find("{}");
  // A pattern without the placeholder is returned unchanged; replacing at npos would throw.
  return at == std::string::npos ? name : name.replace(at, 2, kinds);
}

std::string dialog_start_folder(const char* download_dir, const char* home_dir) {
  if (is_folder(download_dir)) return download_dir;
  // The home folder is not checked for existence. When it is null the result is an empty string,
  // which callers must be ready for.
  return home_dir ? home_dir : "";
}

Json download_result(DownloadOutcome outcome, std::string_view file_name, std::string_view path,
                     std::string_view error) {
  // Indexed by the numeric value of the outcome with no range check, so the order must match
  // DownloadOutcome: 0 finished, 1 failed, 2 cancelled. A new outcome needs its text here too.
  static constexpr std::array<std::string_view, 3> kStatus{"finished", "failed", "cancelled"};
  Json out = Json::object();
  out["status"] = std::string(kStatus[static_cast<std::size_t>(outcome)]);
  out["fileName"] = std::string(file_name);
  // A path given with another outcome is left out. For a finished "/tmp/out/a.json" the folder is
  // "/tmp/out".
  if (outcome == DownloadOutcome::Finished) {
    out["path"] = std::string(path);
    out["folder"] = std::filesystem::path(path).parent_path().string();
  }
  // The key is absent when there is no error text, and it does not depend on the outcome.
  if (!error.empty()) out["error"] = std::string(error);
  return out;
}

}  // namespace qa::shell
