// The program's own dialogs: their words per interface language, where the
// file dialogs start, and what the page is told about a download.
#include "shell/page_dialogs.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace qa::shell;

TEST(PageDialogs, ButtonsFollowThePageLanguage) {
  struct Case {
    const char* tag;
    const char* ok;
    const char* cancel;
    const char* save;
  };
  for (const Case& c : {Case{"fr-FR", "OK", "Annuler", "Enregistrer"}, Case{"en-US", "OK", "Cancel", "Save"},
                        Case{"de", "OK", "Abbrechen", "Speichern"}, Case{"DE-at", "OK", "Abbrechen", "Speichern"},
                        Case{"es", "Aceptar", "Cancelar", "Guardar"}, Case{"nb", "OK", "Avbryt", "Lagre"},
                        Case{"pt_BR", "OK", "Cancelar", "Guardar"},
                        // No interface language: the interface's own default, French.
                        Case{"", "OK", "Annuler", "Enregistrer"}, Case{"zz", "OK", "Annuler", "Enregistrer"}}) {
    const DialogTexts& t = dialog_texts(c.tag);
    EXPECT_EQ(t.ok, c.ok) << c.tag;
    EXPECT_EQ(t.cancel, c.cancel) << c.tag;
    EXPECT_EQ(t.save, c.save) << c.tag;
  }
}

TEST(PageDialogs, AFileInputsFilterIsNamedByTheKindsItAccepts) {
  struct Case {
    const char* tag;
    std::vector<std::string> types;
    const char* name;
  };
  for (const Case& c :
       {Case{"fr-FR", {"application/json"}, "Fichiers JSON"}, Case{"en-US", {"application/json"}, "JSON files"},
        Case{"de", {"application/json", "text/plain"}, "JSON, PLAIN-Dateien"},
        Case{"sv", {"application/x-yaml", "application/vnd.api+json"}, "YAML, API-filer"},
        Case{"it", {"image/*", "image/*"}, "File IMAGE"}, Case{"es", {}, "Archivos *"}}) {
    EXPECT_EQ(file_filter_name(dialog_texts(c.tag), c.types), c.name) << c.tag;
  }
}

TEST(PageDialogs, FileDialogsStartInTheDownloadFolderWhenItExists) {
  const auto tmp = std::filesystem::temp_directory_path();
  const auto missing = tmp / "qa-no-such-download-folder";
  EXPECT_EQ(dialog_start_folder(tmp.c_str(), "/home/u"), tmp.string());
  EXPECT_EQ(dialog_start_folder(missing.c_str(), "/home/u"), "/home/u");
  EXPECT_EQ(dialog_start_folder(nullptr, "/home/u"), "/home/u");
  EXPECT_EQ(dialog_start_folder("", "/home/u"), "/home/u");
}

TEST(PageDialogs, ThePageLearnsWhereAFileWent) {
  auto saved = download_result(DownloadOutcome::Finished, "a.md", "/home/u/Downloads/a.md");
  EXPECT_EQ(saved, (Json{{"status", "finished"},
                         {"fileName", "a.md"},
                         {"path", "/home/u/Downloads/a.md"},
                         {"folder", "/home/u/Downloads"}}));
  auto failed = download_result(DownloadOutcome::Failed, "a.md", {}, "disk full");
  EXPECT_EQ(failed, (Json{{"status", "failed"}, {"fileName", "a.md"}, {"error", "disk full"}}));
  auto cancelled = download_result(DownloadOutcome::Cancelled, "a.md", {});
  EXPECT_EQ(cancelled, (Json{{"status", "cancelled"}, {"fileName", "a.md"}}));
}
