// The supervisor's life: launch, watch, back-off, give-up, and the stops.
#include <atomic>
#include <future>

#include "diagnostics/startup_report.hpp"
#include "fixture.hpp"
#include "platform/port.hpp"
#include "platform/process.hpp"
#include "supervisor/supervisor.hpp"
#include "supervisor/supervisor_internal.hpp"

namespace qa::test {
namespace {

using supervisor::prepare_for_update;
using supervisor::prepare_shutdown;

const std::string kGiveUpTail = " — limite de 5 relances atteinte, abandon. Redémarrez l'application pour réessayer.";

std::string restart(const std::string& reason, int n, int delay) {
  return "backend arrêté de façon inattendue (" + reason + ") — relance " + std::to_string(n) + "/5 dans " +
         std::to_string(delay) + " s";
}

// Runs the supervisor on its own thread; done() tells when it has returned.
struct Running {
  std::future<void> done_future;
  explicit Running(std::function<void()> body) : done_future(std::async(std::launch::async, std::move(body))) {}
  bool done(std::chrono::milliseconds wait = 0ms) { return done_future.wait_for(wait) == std::future_status::ready; }
  // A test that failed early must not wait forever on a watching supervisor.
  ~Running() {
    if (!done()) prepare_shutdown();
  }
};

// Replaces pids in "backend relancé (pid=N)" by "*".
std::vector<std::string> without_pids(std::vector<std::string> lines) {
  for (auto& l : lines)
    if (l.rfind("backend relancé (pid=", 0) == 0) l = "backend relancé (pid=*)";
  return lines;
}

TEST_F(SupervisorTest, QuickEndsBackOffOneToSixteenSecondsThenGiveUp) {
  control("exit:1:0");
  FastClock clock(100);
  Running sv([&] { supervisor::start_backend(app, clock); });
  ASSERT_TRUE(sv.done(60s));
  std::vector<std::string> expected;
  const int delays[] = {1, 2, 4, 8, 16};
  for (int i = 0; i < 5; ++i) {
    expected.push_back(restart("code de sortie 1", i + 1, delays[i]));
    expected.push_back("backend relancé (pid=*)");
  }
  expected.push_back("backend arrêté (code de sortie 1)" + kGiveUpTail);
  EXPECT_EQ(without_pids(watchdog()), expected);
  EXPECT_EQ(runs().size(), 6u);
}

TEST_F(SupervisorTest, LongUptimeStartsTheSeriesAgainAndExitCodesAreReported) {
  // Four quick ends, one after more than 60 s (1.2 s real at x100), one quick.
  control("exit:0:0 exit:3:0 exit:1:0 exit:1:0 exit:7:1.2 exit:1:0 hang");
  FastClock clock(100);
  Running sv([&] { supervisor::start_backend(app, clock); });
  ASSERT_TRUE(wait_until([&] { return runs().size() == 7; }, 30s));
  prepare_shutdown();
  ASSERT_TRUE(sv.done(5s));
  std::vector<std::string> expected = {
      restart("code de sortie 0", 1, 1), "backend relancé (pid=*)",  //
      restart("code de sortie 3", 2, 2), "backend relancé (pid=*)",  //
      restart("code de sortie 1", 3, 4), "backend relancé (pid=*)",  //
      restart("code de sortie 1", 4, 8), "backend relancé (pid=*)",  //
      restart("code de sortie 7", 1, 1), "backend relancé (pid=*)",  //
      restart("code de sortie 1", 2, 2), "backend relancé (pid=*)",
  };
  EXPECT_EQ(without_pids(watchdog()), expected);
}

TEST_F(SupervisorTest, FailedRelaunchesCountAsTheNextRowsUntilGiveUp) {
  // The first service removes its interpreter; nothing is left on PATH.
  fs::create_directories(root / "emptybin");
  ::setenv("PATH", (root / "emptybin").c_str(), 1);
  control("exit:1:0:rmvenv");
  FastClock clock(100);
  Running sv([&] { supervisor::start_backend(app, clock); });
  ASSERT_TRUE(sv.done(60s));
  const std::string failed = "échec de la relance du backend: program not found — nouvelle tentative";
  std::vector<std::string> expected = {restart("code de sortie 1", 1, 1), failed};
  const int delays[] = {2, 4, 8, 16};
  for (int i = 0; i < 4; ++i) {
    expected.push_back(restart("relance précédente échouée", i + 2, delays[i]));
    expected.push_back(failed);
  }
  expected.push_back("backend arrêté (relance précédente échouée)" + kGiveUpTail);
  EXPECT_EQ(watchdog(), expected);
  EXPECT_EQ(runs().size(), 1u);
}

TEST_F(SupervisorTest, StopDuringBackOffEndsTheSupervisorAtOnceWithoutRelaunch) {
  control("listen-exit:1:0.3");
  Running sv([&] { supervisor::start_backend(app); });
  ASSERT_TRUE(wait_until([&] { return !watchdog().empty(); }, 10s));
  const auto t0 = std::chrono::steady_clock::now();
  prepare_shutdown();
  ASSERT_TRUE(sv.done(2s));
  // Noticed within one 200 ms step (margin for a loaded machine), far
  // below the 1 s delay that a missed flag would run out.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 400ms);
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(watchdog(), std::vector<std::string>{restart("code de sortie 1", 1, 1)});
  EXPECT_EQ(runs().size(), 1u);
}

// A listener on port 8000 that this test, not the supervisor, started; as
// another user when `uid` is given (the tests run as root).
std::optional<platform::ChildProcess> stranger_on_8000(std::optional<uid_t> uid = std::nullopt) {
  platform::LaunchSpec spec;
  spec.program = "/usr/bin/python3";
  spec.args = {"-c",
               "import socket,time\ns=socket.socket()\ns.setsockopt(socket.SOL_SOCKET,socket.SO_REUSEADDR,1)\n"
               "s.bind(('127.0.0.1',8000))\ns.listen()\ntime.sleep(60)"};
  if (uid) {
    const std::string id = std::to_string(*uid);
    spec.args.insert(spec.args.begin(), {"--reuid=" + id, "--regid=" + id, "--clear-groups", spec.program});
    spec.program = "/usr/bin/setpriv";
  }
  auto r = platform::launch(spec);
  if (!r.child || !wait_until([] { return platform::loopback_port_open(8000); })) return std::nullopt;
  return std::move(r.child);
}

TEST_F(SupervisorTest, AListenerOfThisUserIsEndedAndOurServiceLaunched) {
  // It was not launched by this run, so it cannot know the run's secret.
  auto stale = stranger_on_8000();
  ASSERT_TRUE(stale);
  control("listen");
  auto cap_err = capture_stderr();
  FastClock clock(100);
  Running sv([&] { supervisor::start_backend(app, clock); });
  ASSERT_TRUE(wait_until([&] { return runs().size() == 1 && platform::loopback_port_open(8000); }));
  EXPECT_EQ(stale->try_wait().state, platform::ExitTest::State::exited);
  EXPECT_EQ(platform::listening_processes(8000), std::vector<pid_t>{started_pids().at(0)});
  prepare_shutdown();
  ASSERT_TRUE(sv.done(3s));
  EXPECT_NE(cap_err.take().find("[WARN] Le port 8000 répond sans backend lancé par cette exécution (pid=" +
                                std::to_string(stale->pid()) + ") — arrêt, puis démarrage du backend\n"),
            std::string::npos);
}

TEST_F(SupervisorTest, AnotherUsersListenerIsNamedNeverAdoptedAndLeftAlone) {
  auto stranger = stranger_on_8000(65534);
  ASSERT_TRUE(stranger) << "needs root and setpriv";
  const std::string owner = "uid=65534" + (platform::user_name(65534).empty() ? "" : ", " + platform::user_name(65534));
  auto cap_out = capture_stdout();
  supervisor::start_backend(app);
  EXPECT_EQ(cap_out.take(), "");
  EXPECT_FALSE(fs::exists(service / "runs.jsonl"));
  EXPECT_FALSE(supervisor::BACKEND_CHILD.child.has_value());
  EXPECT_EQ(watchdog(), std::vector<std::string>{
                            "port 8000 tenu par un processus d'un autre utilisateur (" + owner +
                            ") — ce n'est pas le backend de l'application : il ne reçoit rien, le backend n'est pas "
                            "lancé. Libérez le port puis redémarrez l'application."});
  // The start-up report names it too.
  auto cap_err = capture_stderr();
  EXPECT_NE(diagnostics::compose_startup_report(app, std::chrono::system_clock::now())
                .find("port_8000_repond_au_demarrage: true\nport_8000_tenu_par_un_autre_utilisateur: " + owner +
                      " — jamais traité comme le backend\n\n"),
            std::string::npos);
  EXPECT_EQ(stranger->try_wait().state, platform::ExitTest::State::running);
  stranger->terminate();
  stranger->wait();
}

TEST_F(SupervisorTest, MissingServiceFolderWarnsTwiceAndLaunchesNothing) {
  fs::remove(service / "app" / "main.py");
  auto cap_err = capture_stderr();
  supervisor::start_backend(app);
  auto err = lines_of(cap_err.take());
  ASSERT_EQ(err.size(), 2u);
  EXPECT_EQ(err[0], "[WARN] Dossier backend introuvable (resources ni remontée depuis l'exe).");
  EXPECT_EQ(err[1].rfind("[WARN] ", 0), 0u);
  EXPECT_FALSE(fs::exists(*app.log));
}

TEST_F(SupervisorTest, StartupLinesAndTheServiceSeesItsCommandFolderAndDataFolder) {
  control("listen");
  auto cap_out = capture_stdout();
  // The wait for the port does not look at the stop: a fast clock keeps it short.
  FastClock clock(100);
  Running sv([&] { supervisor::start_backend(app, clock); });
  ASSERT_TRUE(wait_until([&] { return platform::loopback_port_open(8000); }));
  prepare_shutdown();
  ASSERT_TRUE(sv.done(3s));
  auto out = lines_of(cap_out.take());
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], "[INFO] Démarrage du backend FastAPI...");
  EXPECT_EQ(out[1].rfind("[INFO] Backend démarré (pid=", 0), 0u);
  EXPECT_EQ(out[2], "[INFO] Arrêt du backend...");
  auto r = runs();
  ASSERT_EQ(r.size(), 1u);
  const std::string venv = (service / "venv" / "bin" / "python").string();
  EXPECT_NE(r[0].find("\"argv\": [\"" + venv +
                      "\", \"-m\", \"uvicorn\", \"app.main:app\", \"--host\", \"127.0.0.1\", \"--port\", \"8000\"]"),
            std::string::npos)
      << r[0];
  EXPECT_NE(r[0].find("\"cwd\": \"" + service.string() + "\""), std::string::npos);
  const fs::path data = *app.local_data / "data";
  EXPECT_NE(r[0].find("\"data_dir\": \"" + data.string() + "\""), std::string::npos);
  // The run's secret reaches the service in its environment, never in argv.
  const std::string& secret = supervisor::service_secret();
  EXPECT_EQ(secret.size(), 64u);
  EXPECT_NE(r[0].find("\"secret\": \"" + secret + "\""), std::string::npos);
  EXPECT_EQ(r[0].find(secret), r[0].rfind(secret));
  EXPECT_TRUE(fs::is_directory(data));
  EXPECT_EQ(read_file(*app.log / "backend-python.log"), "stub-started\n");
}

TEST_F(SupervisorTest, StopEndsTheServiceAndItsChildrenAndTwoStopsKillOnce) {
  control("fork");
  FastClock clock(100);
  Running sv([&] { supervisor::start_backend(app, clock); });
  ASSERT_TRUE(wait_until([&] { return fs::exists(service / "child.pid") && platform::loopback_port_open(8000); }));
  auto pids = started_pids();
  ASSERT_EQ(pids.size(), 2u);
  auto cap_out = capture_stdout();
  auto cap_err = capture_stderr();
  std::thread a(prepare_shutdown), b(prepare_shutdown);
  a.join();
  b.join();
  std::string out = cap_out.take();
  std::string err = cap_err.take();
  EXPECT_EQ(out, "[INFO] Arrêt du backend...\n[INFO] Arrêt du backend...\n");
  // A second taker of the same child would fail its exit test here.
  EXPECT_EQ(err, "");
  EXPECT_TRUE(wait_until([&] { return process_gone(pids[0]) && process_gone(pids[1]); }, 2s));
  EXPECT_FALSE(supervisor::BACKEND_CHILD.child.has_value());
  ASSERT_TRUE(sv.done(2s));
  EXPECT_EQ(runs().size(), 1u);
  EXPECT_FALSE(fs::exists(*app.log / "backend-watchdog.log"));
}

TEST_F(SupervisorTest, StopWithNothingLaunchedOnlyPrintsItsLine) {
  auto cap_out = capture_stdout();
  auto cap_err = capture_stderr();
  prepare_shutdown();
  EXPECT_EQ(cap_out.take(), "[INFO] Arrêt du backend...\n");
  EXPECT_EQ(cap_err.take(), "");
  EXPECT_TRUE(supervisor::SHUTDOWN_REQUESTED.load());
}

TEST_F(SupervisorTest, UpdatePreparationEndsAForeignListenerThenPausesOneAndAHalfSeconds) {
  platform::LaunchSpec spec;
  spec.program = "/usr/bin/python3";
  spec.args = {"-c",
               "import socket,time\ns=socket.socket()\ns.setsockopt(socket.SOL_SOCKET,socket.SO_REUSEADDR,1)\n"
               "s.bind(('127.0.0.1',8000))\ns.listen()\ntime.sleep(60)"};
  auto foreign = platform::launch(spec);
  ASSERT_TRUE(foreign.child);
  ASSERT_TRUE(wait_until([] { return platform::loopback_port_open(8000); }));
  EXPECT_EQ(platform::listening_processes(8000), std::vector<pid_t>{foreign.child->pid()});

  const auto t0 = std::chrono::steady_clock::now();
  prepare_for_update();
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 1500ms);
  EXPECT_EQ(foreign.child->try_wait().state, platform::ExitTest::State::exited);
  EXPECT_FALSE(platform::loopback_port_open(8000));
  // Update preparation also stops the supervisor for the rest of the run.
  EXPECT_TRUE(supervisor::SHUTDOWN_REQUESTED.load());
}

TEST_F(SupervisorTest, AStopBeforeTheFirstStoreDiscardsTheNewProcess) {
  control("listen");
  supervisor::SHUTDOWN_REQUESTED.store(true);
  auto cap_out = capture_stdout();
  supervisor::start_backend(app);
  auto out = lines_of(cap_out.take());
  EXPECT_FALSE(supervisor::BACKEND_CHILD.child.has_value());
  ASSERT_EQ(out.size(), 2u);
  const std::string prefix = "[INFO] Backend démarré (pid=";
  ASSERT_EQ(out[1].rfind(prefix, 0), 0u);
  EXPECT_TRUE(process_gone(std::stoi(out[1].substr(prefix.size()))));
}

}  // namespace
}  // namespace qa::test
