// The start-up report, its file and fallback, and the log-paths answer.
#include "diagnostics/startup_report.hpp"

#include "fixture.hpp"
#include "supervisor/launch.hpp"
#include "supervisor/supervisor.hpp"
#include "supervisor/text.hpp"
#include "supervisor/watchdog.hpp"

namespace qa::test {
namespace {

// A fixed moment is passed in so that the report's text is the same on every run and can be
// compared with a stored file.
const auto kTime = std::chrono::system_clock::time_point{} + std::chrono::seconds(1767225600);

class ReportTest : public SupervisorTest {
 protected:
  // Reads the expected report and fills in the two parts that change from run to run, the test
  // folder and this process's id.
  std::string golden(const std::string& name) {
    std::string text = read_file(fs::path(QA_GOLDEN_DIR) / name);
    // The search starts again from the beginning after each replacement, so the loop ends only if
    // the inserted path does not itself contain the placeholder.
    for (size_t at; (at = text.find("{root}")) != std::string::npos;) text.replace(at, 6, root.string());
    for (size_t at; (at = text.find("{pid}")) != std::string::npos;) text.replace(at, 5, std::to_string(::getpid()));
    return text;
  }
  // The capture lasts until the report is built, and its text is dropped because these tests look
  // only at the returned report.
  std::string compose() {
    auto cap_err = capture_stderr();  // find_backend_dir announces a hit
    return diagnostics::compose_startup_report(app, kTime);
  }
};

// The whole text is compared, so a change to any line of the report needs the same change in the
// golden file.
TEST_F(ReportTest, ServiceFoundBesideAnAncestorOfTheExecutable) { EXPECT_EQ(compose(), golden("found.txt")); }

// The listener is the test itself: a program of this user that is not the service.
TEST_F(ReportTest, NotFoundWithCandidatesNoLogFolderAndPortOpen) {
  // A folder counts as the service only if it holds app/main.py, so removing that file makes the
  // search fail while the folder stays.
  fs::remove(service / "app" / "main.py");
  app.log.reset();
  app.local_data.reset();
  // The socket has to stay open while the report is composed, because the port is looked at then.
  // The listener's pid is this process's own, which is what golden() puts in for {pid}.
  int fd = listen_on_8000();
  std::string report = compose();
  ::close(fd);
  EXPECT_EQ(report, golden("not-found-no-log-port-open.txt"));
}

TEST_F(ReportTest, NoResourceFolderLeavesOnlyTheNoteAndAFailedExecutableLookupIsDetailed) {
  fs::remove(service / "app" / "main.py");
  app.resource.reset();
  // An empty path together with an error code stands for a lookup that failed. ENOENT is 2 on
  // Linux, which gives the "os error 2" in the text.
  app.executable.clear();
  app.executable_error = std::error_code(ENOENT, std::generic_category());
  std::string report = compose();
  EXPECT_NE(report.find("executable: Err(NotFound (os error 2): \"No such file or directory\")\n\n"),
            std::string::npos);
  // The blank line and the result follow directly, which proves that no candidate line was written
  // in between.
  EXPECT_NE(report.find("resource_dir: Err(UnknownPath)\n\n"
                        "dossier_backend_resolu: introuvable (aucun des dossiers candidats ne contient app/main.py "
                        "comme fichier).\n  (Sous Windows"),
            std::string::npos);
}

TEST_F(ReportTest, WrittenIntoTheLogFolderReplacingTheOldReportAndLeavingAFallbackAlone) {
  // The old report is longer than the new one, so any part of it that survived would show in the
  // comparison.
  write_file(*app.log / "quillastro-startup.log", std::string(5000, 'o'));
  write_file(app.temp / "quillastro-startup.log", "older fallback");
  auto cap_err = capture_stderr();
  diagnostics::write_startup_report(app, "rapport\n");
  EXPECT_EQ(cap_err.take(),
            "[INFO] Diagnostic de démarrage : " + supervisor::quoted(*app.log / "quillastro-startup.log") + "\n");
  EXPECT_EQ(read_file(*app.log / "quillastro-startup.log"), "rapport\n");
  EXPECT_EQ(read_file(app.temp / "quillastro-startup.log"), "older fallback");
}

// The fallback file holds the report followed by a note with its own path and the reason. The same
// reason text serves a missing log folder and one that cannot be used.
TEST_F(ReportTest, FallsBackToTheTemporaryFolderWithTheReason) {
  const fs::path fallback = app.temp / "quillastro-startup.log";
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant);
    fs::remove_all(root / "home");
    if (variant == 0) write_file(*app.log, "a file where the log folder should be");
    else app.log.reset();
    auto cap_err = capture_stderr();
    diagnostics::write_startup_report(app, "rapport\n");
    EXPECT_EQ(cap_err.take(), "[WARN] Diagnostic de démarrage (fallback) : " + supervisor::quoted(fallback) + "\n");
    EXPECT_EQ(read_file(fallback), "rapport\n\nFALLBACK: écriture dans le dossier temporaire (" + fallback.string() +
                                       ").\nRaison: app_log_dir indisponible ou dossier logs non inscriptible.\n");
  }
}

// Other users may be able to write to a temporary folder, so whatever already stands at the
// fallback's name must not steer or block the write.
TEST_F(ReportTest, FallbackNeitherFollowsALinkNorWaitsOnAFifoPlantedInTheTemporaryFolder) {
  app.log.reset();
  const fs::path planted = app.temp / "quillastro-startup.log";
  const fs::path target = root / "victim";
  write_file(target, "untouched");
  struct Case {
    std::function<void()> plant;
    std::string error;
  };
  // The errors show how the file is opened: refusing to follow links gives error 40, and a
  // non-blocking open for writing on a FIFO without a reader gives error 6.
  const Case cases[] = {
      {[&] { fs::create_symlink(target, planted); }, "Too many levels of symbolic links (os error 40)"},
      // Without a reader, a blocking open would hold the start-up for good.
      {[&] { ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0); }, "No such device or address (os error 6)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // Removing a symbolic link removes the link and not its target, so the target is still there
    // for the check at the end.
    fs::remove(planted);
    c.plant();
    auto cap_err = capture_stderr();
    diagnostics::write_startup_report(app, "rapport\n");
    EXPECT_EQ(cap_err.take(), "[WARN] impossible d'écrire quillastro-startup.log (fallback " +
                                  supervisor::quoted(planted) + "): " + c.error + "\n");
  }
  EXPECT_EQ(read_file(target), "untouched");
}

TEST_F(ReportTest, MalformedPathBytesAreWrittenAsReplacementCharacters) {
  fs::remove(service / "app" / "main.py");
  // The byte 0xFF never occurs in valid UTF-8. The report shows it as U+FFFD, which is the three
  // bytes EF BF BD.
  app.resource = root / "r\xff";
  const std::string shown = root.string() + "/r\xEF\xBF\xBD";
  std::string report = compose();
  EXPECT_NE(report.find("resource_dir: Ok(\"" + shown + "\")\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  candidat: " + shown + "/backend\n"), std::string::npos) << report;
}

// A value that is not known is written as null and its key stays. Without a log folder only
// startupLog has a path, that of the temporary fallback.
TEST_F(ReportTest, LogPathsAnswerHasFiveKeysInOrder) {
  const std::string logs = app.log->string();
  EXPECT_EQ(supervisor::serialize_backend_log_paths(supervisor::get_backend_log_paths(app)),
            "{\"logDir\":\"" + logs + "\",\"backendPythonLog\":\"" + logs +
                "/backend-python.log\",\"stderrStatusLog\":\"" + logs +
                "/backend-stderr-status.log\",\"startupLog\":\"" + logs + "/quillastro-startup.log\",\"error\":null}");
  app.log.reset();
  EXPECT_EQ(supervisor::serialize_backend_log_paths(supervisor::get_backend_log_paths(app)),
            "{\"logDir\":null,\"backendPythonLog\":null,\"stderrStatusLog\":null,\"startupLog\":\"" +
                (app.temp / "quillastro-startup.log").string() + "\",\"error\":\"unknown path\"}");
  // Nothing was created.
  EXPECT_FALSE(fs::exists(root / "home"));
}

TEST_F(ReportTest, LogPathsReplaceMalformedBytesSoTheAnswerAlwaysSerialises) {
  // Only the bad byte is replaced. The accented letter before it is valid UTF-8 and must come
  // through unchanged.
  app.log = root / "Équipe\xff" / "logs";
  auto json = supervisor::serialize_backend_log_paths(supervisor::get_backend_log_paths(app));
  EXPECT_NE(json.find("Équipe\xEF\xBF\xBD/logs\""), std::string::npos) << json;
}

TEST_F(ReportTest, LogFoldersAndFilesAreTheUsersAlone) {
  // With this umask, files and folders made with the usual modes would be 0644 and 0755, so 0600
  // and 0700 can come only from modes asked for explicitly. The umask belongs to the whole
  // process, so the old value is kept for the end.
  const mode_t umask_before = ::umask(022);
  auto mode_of = [](const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    // The mask keeps the permission bits and the setuid, setgid and sticky bits, and drops the
    // file type.
    return st.st_mode & 07777;
  };
  // A new installation, then a log folder an earlier version left open.
  for (bool left_open : {false, true}) {
    SCOPED_TRACE(left_open ? "left open" : "new");
    fs::remove_all(*app.local_data);
    if (left_open) {
      fs::create_directories(*app.log);
      ::chmod(app.log->c_str(), 0755);
    }
    auto cap_err = capture_stderr();
    diagnostics::write_startup_report(app, "rapport\n");
    supervisor::watchdog_log(app, "ligne");
    // This one call makes two of the four files checked below, the Python log and the status file.
    int fd = supervisor::open_backend_stderr(app);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(mode_of(*app.log), 0700u);
    // In the left-open case the test made the parent folder itself, with 0777 less 022, or 0755.
    // Only the log folder is required to be tightened there.
    if (!left_open) EXPECT_EQ(mode_of(*app.local_data), 0700u);
    for (const char* f :
         {"quillastro-startup.log", "backend-watchdog.log", "backend-python.log", "backend-stderr-status.log"})
      EXPECT_EQ(mode_of(*app.log / f), 0600u) << f;
  }
  ::umask(umask_before);
}

}  // namespace
}  // namespace qa::test
