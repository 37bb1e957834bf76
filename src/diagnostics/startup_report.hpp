#pragma once
// The start-up diagnostic report: composed once per start, before the
// supervisor looks for or launches the service.
#include <chrono>
#include <string>

#include "platform/folders.hpp"

namespace qa::diagnostics {

// The report text (French, LF line ends), as of `now`.
std::string compose_startup_report(const platform::AppFolders& app, std::chrono::system_clock::time_point now);
// Writes the report to <log>/quillastro-startup.log, else to the temporary
// folder with the fallback lines, and prints where it went.
void write_startup_report(const platform::AppFolders& app, const std::string& report);

}  // namespace qa::diagnostics
