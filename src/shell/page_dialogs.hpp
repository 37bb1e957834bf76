#pragma once
// What the program's own dialogs say and where its file dialogs start, free
// of the toolkit: button texts in the interface language, the folder of the
// save and open dialogs, and what the page is told about a saved file.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.hpp"

namespace qa::shell {

struct DialogTexts {
  std::string_view ok;
  std::string_view cancel;
  std::string_view save;
  std::string_view open;
  std::string_view save_title;
  std::string_view open_title;
  // The question before closing a page that holds unsaved turns, and its button.
  std::string_view leave;
  std::string_view leave_ok;
  // The name of a file chooser's filter, "{}" standing for the accepted kinds ("JSON").
  std::string_view files_of_type;
};

// The texts for a page language tag ("fr-FR", "de", "nb"); French, the
// interface's own default, for a tag of no interface language.
const DialogTexts& dialog_texts(std::string_view language_tag);

// The name of the filter a file input's accepted types make in the chooser:
// "Fichiers JSON" for "application/json", the kinds joined by ", ".
std::string file_filter_name(const DialogTexts& texts, const std::vector<std::string>& mime_types);

// Where the save and open dialogs start: the user's download folder when it
// is set and exists, else the home folder.
std::string dialog_start_folder(const char* download_dir, const char* home_dir);

// The event the page receives once a download has ended.
inline constexpr std::string_view kDownloadEvent = "download://result";

enum class DownloadOutcome { Finished, Failed, Cancelled };

// {status, fileName, path, folder, error}: path and folder only for a saved file.
Json download_result(DownloadOutcome outcome, std::string_view file_name, std::string_view path,
                     std::string_view error = {});

}  // namespace qa::shell
