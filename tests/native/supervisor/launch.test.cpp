// One launch: interpreter order, standard-error redirection, status file,
// and the watchdog log.
#include <fcntl.h>
#include <sys/wait.h>

#include "fixture.hpp"
#include "supervisor/launch.hpp"
#include "supervisor/text.hpp"
#include "supervisor/watchdog.hpp"

namespace qa::test {
namespace {

using supervisor::spawn_backend_process;

// Each test starts with none of the four interpreters in place and installs just the ones it
// needs, so a run shows which place was looked in and what was reported about the rest.
class LaunchTest : public SupervisorTest {
 protected:
  void SetUp() override {
    SupervisorTest::SetUp();
    control("exit:0:0");
    fs::remove(service / "venv" / "bin" / "python");
    // PATH is cut down to this empty folder, otherwise the machine's own python3 would be found
    // and the tests for missing interpreters could not work.
    bin = root / "bin";
    fs::create_directories(bin);
    ::setenv("PATH", bin.c_str(), 1);
  }
  // A fake interpreter that notes its name, then runs the real one.
  void interpreter(const fs::path& p, const std::string& name) {
    // The real interpreter is named by its full path because PATH holds only the test's folder.
    // The exec keeps the process id, so the pid and exit code seen by the launcher are those of
    // the real run.
    write_script(p, "echo " + name + " >> '" + (root / "used").string() + "'\nexec /usr/bin/python3 \"$@\"");
  }
  // The scripts append, so if two interpreters ran there would be two lines, in the order they
  // ran.
  std::string used() { return read_file(root / "used"); }
  fs::path embed() { return service / "python-embed" / "bin" / "python3"; }
  fs::path venv() { return service / "venv" / "bin" / "python"; }
  std::string embed_warning() { return "[WARN] Python Embed absent: " + supervisor::quoted(embed()); }
  std::string venv_warning() {
    return "[WARN] Python du venv absent: " + supervisor::quoted(venv()) + " — tentative python / py du PATH";
  }
  std::string redirect_line() {
    return "[INFO] Erreurs backend Python (si échec) : " + supervisor::quoted(*app.log / "backend-python.log");
  }
  fs::path bin;
};

// The four flags say where an interpreter is installed, listed in the order the launcher is
// expected to try them.
struct OrderCase {
  bool embed, venv, path_python3, path_python;
  std::string used;  // which interpreter ran, "" when none
};

// Each row removes the front candidate of the row before, so the interpreter that runs is the
// first one left.
TEST_F(LaunchTest, InterpretersAreTriedInOrderAndMissingOnesAreSkipped) {
  const OrderCase cases[] = {
      {true, true, true, true, "embed\n"},
      {false, true, true, true, "venv\n"},
      {false, false, true, true, "python3\n"},
      {false, false, false, true, "python\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.used);
    fs::remove_all(service / "python-embed");
    fs::remove_all(service / "venv");
    fs::remove_all(bin);
    fs::create_directories(bin);
    // The scripts append to this file, so a name left from the previous row would spoil the
    // comparison.
    fs::remove(root / "used");
    if (c.embed) interpreter(embed(), "embed");
    if (c.venv) interpreter(venv(), "venv");
    if (c.path_python3) interpreter(bin / "python3", "python3");
    if (c.path_python) interpreter(bin / "python", "python");

    auto cap_err = capture_stderr();
    auto r = spawn_backend_process(app, service);
    auto err = lines_of(cap_err.take());
    ASSERT_TRUE(r.child);
    // The script notes its name before it hands over to Python, so once the child has ended the
    // note is certain to be there.
    EXPECT_EQ(r.child->wait(), 0);
    EXPECT_EQ(used(), c.used);

    std::vector<std::string> expected;
    // Only the two fixed paths have a warning of their own. In these rows a missing venv goes with
    // a missing embed, so the two conditions can be tested separately.
    if (!c.embed) expected.push_back(embed_warning());
    if (!c.venv) expected.push_back(venv_warning());
    // One redirection per attempt: a missing python3 costs one more.
    expected.push_back(redirect_line());
    // In the last row python3 is tried and not found before python runs. That gives two warnings,
    // two redirection lines and the success line, five in all.
    if (!c.path_python3 && !c.embed && !c.venv) expected.push_back(redirect_line());
    // An interpreter from PATH is reported by its bare name, not a full path: "python\n" without
    // its newline gives "python".
    std::string program = c.embed ? embed().string() : c.venv ? venv().string() : c.used.substr(0, c.used.size() - 1);
    expected.push_back("[INFO] Processus backend lancé avec " + program + " (pid=" + std::to_string(r.child->pid()) +
                       ")");
    EXPECT_EQ(err, expected);
  }
}

// Only a missing program moves the search on. The venv and PATH interpreters are present here, so
// a launcher that carried on after the refusal would start one and leave a name in the used file.
TEST_F(LaunchTest, AnotherKindOfLaunchErrorStopsAtThatInterpreter) {
  interpreter(embed(), "embed");
  // This replaces all permission bits, leaving no execute bit for anyone. Even root is then
  // refused, so the test also holds when it runs as root.
  fs::permissions(embed(), fs::perms::owner_read | fs::perms::owner_write);  // not executable
  interpreter(venv(), "venv");
  interpreter(bin / "python3", "python3");
  auto r = spawn_backend_process(app, service);
  ASSERT_FALSE(r.child);
  EXPECT_FALSE(r.error.not_found);
  EXPECT_EQ(r.error.plain(), "Permission denied (os error 13)");
  EXPECT_EQ(r.error.detailed(), "PermissionDenied (os error 13): \"Permission denied\"");
  EXPECT_EQ(used(), "");
}

// SetUp has already removed the venv interpreter and emptied PATH, so all four candidates fail
// with "not found" and the last failure is what the caller gets.
TEST_F(LaunchTest, NoInterpreterAnywhereGivesProgramNotFound) {
  auto cap_err = capture_stderr();
  auto r = spawn_backend_process(app, service);
  auto err = lines_of(cap_err.take());
  ASSERT_FALSE(r.child);
  EXPECT_TRUE(r.error.not_found);
  EXPECT_EQ(r.error.plain(), "program not found");
  // Both warnings, then one redirection per attempt, and no success line.
  EXPECT_EQ(err, (std::vector<std::string>{embed_warning(), venv_warning(), redirect_line(), redirect_line()}));
}

TEST_F(LaunchTest, StderrIsAppendedAndTheStatusFileRewrittenWithSixLines) {
  interpreter(venv(), "venv");
  write_file(*app.log / "backend-python.log", "earlier\n");
  // The old text is longer than the six new lines, so a rewrite that did not cut the file first
  // would leave a tail of x at the end.
  write_file(*app.log / "backend-stderr-status.log", std::string(2000, 'x'));
  auto r = spawn_backend_process(app, service);
  ASSERT_TRUE(r.child);
  // The service writes to the log while it runs, so the file can be compared only after it has
  // ended.
  r.child->wait();
  EXPECT_EQ(read_file(*app.log / "backend-python.log"), "earlier\nstub-started\n");
  auto status = read_file(*app.log / "backend-stderr-status.log");
  auto lines = lines_of(status);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "Quillastro — redirection stderr du backend Python");
  EXPECT_EQ(lines[1].rfind("horodatage_utc_epoch_s: ", 0), 0u);
  // The label and its space take 24 characters, so the digits start there. The floor catches a
  // zero or a time since boot, and stoull throws if no number follows.
  EXPECT_GT(std::stoull(lines[1].substr(24)), 1700000000ull);
  EXPECT_EQ(lines[2], "dossier_journaux: " + app.log->string());
  EXPECT_EQ(lines[3], "fichier_stderr_python: " + (*app.log / "backend-python.log").string());
  EXPECT_EQ(lines[4], "statut: OK — stderr redirige vers backend-python.log");
  EXPECT_EQ(lines[5], "detail: stderr redirige vers backend-python.log");
  EXPECT_EQ(status.back(), '\n');
  EXPECT_EQ(status.find('\r'), std::string::npos);
}

TEST_F(LaunchTest, NoLogFolderDiscardsStderrWithOneWarning) {
  app.log.reset();
  auto cap_err = capture_stderr();
  // A result of -1 means there is no descriptor to hand to the service.
  EXPECT_EQ(supervisor::open_backend_stderr(app), -1);
  EXPECT_EQ(cap_err.take(), "[WARN] app_log_dir indisponible: unknown path\n");
  // Asking for the log must not create folders as a side effect.
  EXPECT_FALSE(fs::exists(*app.local_data));
}

// Logging is optional for the launch: a folder that cannot be made costs warnings, but the service
// still starts.
TEST_F(LaunchTest, AFileInPlaceOfTheLogFolderWarnsTwiceAndLaunchGoesOn) {
  write_file(*app.log, "in the way");
  interpreter(venv(), "venv");
  auto cap_err = capture_stderr();
  auto r = spawn_backend_process(app, service);
  auto err = lines_of(cap_err.take());
  ASSERT_TRUE(r.child);
  r.child->wait();
  ASSERT_GE(err.size(), 3u);
  // Index 0 is taken by the warning about the absent embed interpreter, so the log warnings start
  // at 1.
  EXPECT_EQ(err[1], "[WARN] impossible de créer le dossier journaux " + supervisor::quoted(*app.log) +
                        ": Not a directory (os error 20)");
  EXPECT_EQ(err[2], "[WARN] impossible d'écrire " + supervisor::quoted(*app.log / "backend-stderr-status.log") +
                        ": Not a directory (os error 20)");
  EXPECT_EQ(read_file(*app.log), "in the way");
}

// The log folder itself is usable here, so the status file can still be written and is where the
// failure is explained.
TEST_F(LaunchTest, UnopenableStderrLogIsRecordedAsAFailure) {
  fs::create_directories(*app.log / "backend-python.log");  // a folder cannot be opened for writing
  EXPECT_EQ(supervisor::open_backend_stderr(app), -1);
  auto lines = lines_of(read_file(*app.log / "backend-stderr-status.log"));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[4], "statut: ECHEC — stderr non capture (voir detail)");
  EXPECT_EQ(lines[5], "detail: ouverture append backend-python.log: Is a directory (os error 21)");
}

TEST_F(LaunchTest, WatchdogAppendsTimestampedLinesAndSurvivesAFileInTheWay) {
  auto cap_err = capture_stderr();
  supervisor::watchdog_log(app, "premier");
  // An empty message still makes a line, and the space after the tag stays on the console and in
  // the file.
  supervisor::watchdog_log(app, "");
  EXPECT_EQ(cap_err.take(), "[WATCHDOG] premier\n[WATCHDOG] \n");
  auto lines = lines_of(read_file(*app.log / "backend-watchdog.log"));
  ASSERT_EQ(lines.size(), 2u);
  // The timestamp changes from run to run, so the comparison starts at its closing bracket. If
  // there were no bracket, substr would throw and the test would fail.
  EXPECT_EQ(lines[0].substr(lines[0].find(']')), "] premier");
  EXPECT_EQ(lines[1].substr(lines[1].find(']')), "] ");

  // The parent of this log folder becomes a plain file, so the folder cannot be created. The
  // console line must still appear, with no second line about the failure.
  app.log = root / "blocked" / "logs";
  write_file(root / "blocked", "file");
  auto cap_err2 = capture_stderr();
  supervisor::watchdog_log(app, "x");
  EXPECT_EQ(cap_err2.take(), "[WATCHDOG] x\n");
}

TEST(Console, ALineToAStreamWithoutReaderIsDroppedAndTheProgramGoesOn) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  // The write is made in a child process because a SIGPIPE with its default action would end the
  // whole test program. The read end was closed before the fork, so neither process holds a
  // reader.
  pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    ::dup2(fds[1], STDERR_FILENO);
    supervisor::console_err("[WARN] perdu");
    ::_exit(0);
  }
  ::close(fds[1]);
  int st = 0;
  ASSERT_EQ(::waitpid(child, &st, 0), child);
  EXPECT_TRUE(WIFEXITED(st)) << "ended by signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
}

TEST(UnixSeconds, BeforeNineteenSeventyIsZero) {
  using namespace std::chrono;
  // A negative count turned into an unsigned number would become huge, so times before the epoch
  // are held at 0.
  EXPECT_EQ(supervisor::unix_seconds(system_clock::time_point{} - hours(1)), 0u);
  // Fractions are cut, not rounded: 1999 ms gives 1.
  EXPECT_EQ(supervisor::unix_seconds(system_clock::time_point{} + milliseconds(1999)), 1u);
}

}  // namespace
}  // namespace qa::test
