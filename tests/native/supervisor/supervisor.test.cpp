// The supervisor's life: launch, watch, back-off, give-up, and the stops.
#include <atomic>
#include <future>

#include "diagnostics/startup_report.hpp"
#include "fixture.hpp"
#include "platform/port.hpp"
#include "platform/process.hpp"
#include "supervisor/backend_dir.hpp"
#include "supervisor/supervisor.hpp"
#include "supervisor/supervisor_internal.hpp"

namespace qa::test {
namespace {

using supervisor::prepare_for_update;
using supervisor::prepare_shutdown;

// The end of the line logged once the five quick relaunches are used up. The text before it gives
// the reason for the stop.
const std::string kSlowTail =
    " — limite de 5 relances rapides atteinte, nouvelle tentative dans 30 s (ou tout de suite avec « Réessayer » dans "
    "l'application)";

// Builds the expected line for one quick relaunch: reason "code de sortie 1", n 3 and delay 4 end
// in "relance 3/5 dans 4 s".
std::string restart(const std::string& reason, int n, int delay) {
  return "backend arrêté de façon inattendue (" + reason + ") — relance " + std::to_string(n) + "/5 dans " +
         std::to_string(delay) + " s";
}

// Runs the supervisor on its own thread; done() tells when it has returned.
struct Running {
  // The destructor of a future from std::async waits for its task. That is why a stop must be
  // requested before this member is destroyed.
  std::future<void> done_future;
  // The async policy forces a thread of its own. A deferred task would not start until someone
  // waited for it, and done() would never report it ready.
  explicit Running(std::function<void()> body) : done_future(std::async(std::launch::async, std::move(body))) {}
  // With the default of 0 ms this only looks. A longer wait returns as soon as the supervisor
  // ends.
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

TEST_F(SupervisorTest, QuickEndsBackOffOneToSixteenSecondsThenKeepTryingEveryThirty) {
  control("exit:1:0");
  // The clock is declared before the Running object, so it is destroyed after it and outlives the
  // supervisor thread that uses it. The other tests with their own clock keep the same order.
  FastClock clock(100);
  Running sv([&] { supervisor::start_backend(app, clock); });
  // The five quick relaunches, then two slow ones: it never gives up.
  ASSERT_TRUE(wait_until([&] { return runs().size() == 8; }, 60s));
  prepare_shutdown();
  ASSERT_TRUE(sv.done(5s));
  std::vector<std::string> expected;
  // The delays add up to 31 s, and the two slow waits add 60 s. At a hundred times normal speed
  // that is about 0.9 s of waiting, and the eight runs are the first launch, five quick relaunches
  // and two slow ones.
  const int delays[] = {1, 2, 4, 8, 16};
  for (int i = 0; i < 5; ++i) {
    expected.push_back(restart("code de sortie 1", i + 1, delays[i]));
    expected.push_back("backend relancé (pid=*)");
  }
  for (int i = 0; i < 2; ++i) {
    expected.push_back("backend arrêté (code de sortie 1)" + kSlowTail);
    expected.push_back("backend relancé (pid=*)");
  }
  auto lines = without_pids(watchdog());
  // The eighth run also ends and may log a further line before the stop, so extra lines are cut.
  // Using the smaller size avoids padding with empty lines when some are missing.
  lines.resize(std::min(lines.size(), expected.size()));
  EXPECT_EQ(lines, expected);
}

TEST_F(SupervisorTest, LongUptimeStartsTheSeriesAgainAndExitCodesAreReported) {
  // Four quick ends, one after more than 60 s (1.2 s real at x100), one quick.
  control("exit:0:0 exit:3:0 exit:1:0 exit:1:0 exit:7:1.2 exit:1:0 hang");
  FastClock clock(100);
  Running sv([&] { supervisor::start_backend(app, clock); });
  // The seven starts are the first launch and six relaunches. The last one hangs, so no further
  // end adds lines before the stop.
  ASSERT_TRUE(wait_until([&] { return runs().size() == 7; }, 30s));
  prepare_shutdown();
  ASSERT_TRUE(sv.done(5s));
  // The run that ended with code 7 had lasted 120 s on the clock, over the 60 s limit, so its
  // relaunch is number 1 after 1 s. Had the series gone on, it would have been number 5 after 16
  // s.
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

// A relaunch that cannot start a process uses up a row of the back-off just like a service that
// ends quickly, and the supervisor goes on trying.
TEST_F(SupervisorTest, FailedRelaunchesCountAsTheNextRowsThenSlowRetries) {
  // The first service removes its interpreter; nothing is left on PATH.
  fs::create_directories(root / "emptybin");
  ::setenv("PATH", (root / "emptybin").c_str(), 1);
  control("exit:1:0:rmvenv");
  FastClock clock(100);
  Running sv([&] { supervisor::start_backend(app, clock); });
  // Fourteen lines are seven pairs of announcement and failure: one after the real exit, four for
  // the rest of the quick series, and two slow ones.
  ASSERT_TRUE(wait_until([&] { return watchdog().size() >= 14; }, 60s));
  prepare_shutdown();
  ASSERT_TRUE(sv.done(5s));
  const std::string failed = "échec de la relance du backend: program not found — nouvelle tentative";
  std::vector<std::string> expected = {restart("code de sortie 1", 1, 1), failed};
  const int delays[] = {2, 4, 8, 16};
  for (int i = 0; i < 4; ++i) {
    // There is no exit code after a failed launch, so the failure itself becomes the reason. The
    // numbering goes on from the first pair: i = 0 gives relaunch 2 after 2 s.
    expected.push_back(restart("relance précédente échouée", i + 2, delays[i]));
    expected.push_back(failed);
  }
  for (int i = 0; i < 2; ++i) {
    expected.push_back("backend arrêté (relance précédente échouée)" + kSlowTail);
    expected.push_back(failed);
  }
  auto lines = watchdog();
  lines.resize(expected.size());
  EXPECT_EQ(lines, expected);
  // Only the first launch got as far as the service. The failed attempts left no run behind.
  EXPECT_EQ(runs().size(), 1u);
}

TEST_F(SupervisorTest, StopDuringBackOffEndsTheSupervisorAtOnceWithoutRelaunch) {
  control("listen-exit:1:0.3");
  Running sv([&] { supervisor::start_backend(app); });
  // The first watchdog line announces the relaunch, so once it is there the supervisor is in its 1
  // s delay. This test uses real time, since it measures how fast the stop is noticed.
  ASSERT_TRUE(wait_until([&] { return !watchdog().empty(); }, 10s));
  const auto t0 = std::chrono::steady_clock::now();
  prepare_shutdown();
  ASSERT_TRUE(sv.done(2s));
  // Noticed within one 200 ms step (margin for a loaded machine), far
  // below the 1 s delay that a missed flag would run out.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 400ms);
  // This waits past the end of the 1 s delay, so a relaunch that was only late would still be
  // caught by the two checks below.
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(watchdog(), std::vector<std::string>{restart("code de sortie 1", 1, 1)});
  EXPECT_EQ(runs().size(), 1u);
}

// Fast time that the test can stop: once frozen, no wait ever elapses.
class FreezableClock final : public supervisor::Clock {
 public:
  // Time starts at zero and moves only through sleep_for, so it does not depend on the real clock.
  time_point now() override { return time_point(std::chrono::nanoseconds(t_.load())); }
  void sleep_for(std::chrono::milliseconds d) override {
    // The caller really sleeps for a hundredth of the time, also when frozen, so a polling loop
    // does not spin. A step of 200 ms takes 2 ms and then moves the clock by the full 200 ms,
    // unless it is frozen.
    std::this_thread::sleep_for(d / 100);
    if (!frozen_) t_ += std::chrono::nanoseconds(d).count();
  }
  void freeze() { frozen_ = true; }

 private:
  // Both fields are atomic because the test thread freezes the clock while the supervisor thread
  // is reading and advancing it.
  std::atomic<std::int64_t> t_{0};
  std::atomic<bool> frozen_{false};
};

TEST_F(SupervisorTest, RetryRelaunchesAtOnceWithANewSeries) {
  control("exit:1:0");
  FreezableClock clock;
  Running sv([&] { supervisor::start_backend(app, clock); });
  // From the fifth relaunch on, time stands still: only a Retry relaunches.
  ASSERT_TRUE(wait_until([&] { return runs().size() == 6; }, 60s));
  clock.freeze();
  // Five relaunches make ten lines, and the eleventh announces the slow wait after the sixth run
  // ended.
  ASSERT_TRUE(wait_until([&] { return watchdog().size() == 11; }));
  // At the clock's normal speed, 300 ms would be the full 30 s of the slow wait. Still having six
  // runs therefore shows that time has really stopped.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(runs().size(), 6u);
  EXPECT_EQ(watchdog().back(), "backend arrêté (code de sortie 1)" + kSlowTail);

  // Sets the flag directly, since the supervisor is already running and looks at it while it
  // waits.
  supervisor::RETRY_REQUESTED.store(true);
  // The retry adds three lines: the request, the relaunch, and the next quick end, counted as 1/5
  // again. The supervisor is then held in a delay that cannot run out, and the destructor of
  // Running stops it.
  ASSERT_TRUE(wait_until([&] { return runs().size() == 7 && watchdog().size() == 14; }));
  auto lines = without_pids(watchdog());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 11, lines.end()),
            (std::vector<std::string>{"nouvelle tentative demandée depuis l'application", "backend relancé (pid=*)",
                                      restart("code de sortie 1", 1, 1)}));
}

TEST_F(SupervisorTest, RetryRunsAnEndedSupervisorAgainButNothingAfterAStop) {
  control("listen");
  // Without app/main.py the service folder is not recognised. The file is only renamed so that it
  // can be put back for the retry.
  fs::rename(service / "app" / "main.py", service / "app" / "main.py.away");
  auto cap_err = capture_stderr();
  ASSERT_TRUE(supervisor::start_backend_thread(app));
  // No service folder: the supervisor ends at once.
  ASSERT_TRUE(wait_until([] { return !supervisor::backend_thread_running(); }));
  fs::rename(service / "app" / "main.py.away", service / "app" / "main.py");
  // No supervisor is running at this point, so a flag alone would be read by nobody. The retry has
  // to start the thread again.
  supervisor::retry_backend(app);
  ASSERT_TRUE(wait_until([&] { return runs().size() == 1 && platform::loopback_port_open(8000); }));
  // Its wait for the port (real time, probed every 200 ms) has seen it too:
  // that wait does not look at a stop.
  std::this_thread::sleep_for(1s);
  prepare_shutdown();
  ASSERT_TRUE(wait_until([] { return !supervisor::backend_thread_running(); }, 5s));
  // A stop holds for the rest of the run. A retry after it must not start a thread, or a service
  // could be launched while the application is closing.
  supervisor::retry_backend(app);
  EXPECT_FALSE(supervisor::backend_thread_running());
  EXPECT_EQ(runs().size(), 1u);
}

// A listener on port 8000 that this test, not the supervisor, started: the
// user's own web server on `address`, or, when `uid` is given, another
// user's program (the tests run as root).
std::optional<platform::ChildProcess> stranger_on_8000(const std::string& address = "127.0.0.1",
                                                       std::optional<uid_t> uid = std::nullopt) {
  platform::LaunchSpec spec;
  spec.program = "/usr/bin/python3";
  spec.args = {"-m", "http.server", "8000", "--bind", address};
  spec.cwd = "/";
  if (uid) {
    const std::string id = std::to_string(*uid);
    // The arguments for setpriv go in front, followed by the interpreter as the command to run.
    // This must come before the program is replaced, as it still reads the old value. With uid
    // 65534 the command is setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3 -m
    // http.server and so on.
    spec.args.insert(spec.args.begin(), {"--reuid=" + id, "--regid=" + id, "--clear-groups", spec.program});
    spec.program = "/usr/bin/setpriv";
  }
  auto r = platform::launch(spec);
  // Waiting for the port makes sure that the listener is really there when the test goes on. A
  // launch that fails or a port that stays closed gives an empty result, which the callers assert
  // on.
  if (!r.child || !wait_until([] { return platform::loopback_port_open(8000); })) return std::nullopt;
  return std::move(r.child);
}

// A service of ours that an earlier run left behind: the service's command
// line in the service folder.
std::optional<platform::ChildProcess> left_by_an_earlier_run(const fs::path& service) {
  platform::LaunchSpec spec;
  spec.program = (service / "venv" / "bin" / "python").string();
  // The arguments come from the supervisor itself, so this process looks like a real service even
  // if the command line changes. It is launched directly and not stored in BACKEND_CHILD, so the
  // supervisor has to find it through the port.
  spec.args = supervisor::service_arguments();
  spec.cwd = service;
  auto r = platform::launch(spec);
  if (!r.child || !wait_until([] { return platform::loopback_port_open(8000); })) return std::nullopt;
  return std::move(r.child);
}

TEST_F(SupervisorTest, AServiceLeftByAnEarlierRunIsEndedAndOursLaunched) {
  control("listen");
  auto stale = left_by_an_earlier_run(service);
  ASSERT_TRUE(stale);
  auto cap_err = capture_stderr();
  FastClock clock(100);
  Running sv([&] { supervisor::start_backend(app, clock); });
  // The stale service counts as the first run and the new one as the second, so two runs mean that
  // ours has started.
  ASSERT_TRUE(wait_until([&] { return runs().size() == 2 && platform::loopback_port_open(8000); }));
  // The test is the parent of the stale process, so it can ask for its exit state directly.
  EXPECT_EQ(stale->try_wait().state, platform::ExitTest::State::exited);
  // The port is held by the second process started and by nothing else. An open port alone could
  // still have been the old service.
  EXPECT_EQ(platform::listening_processes(8000), std::vector<pid_t>{started_pids().at(1)});
  prepare_shutdown();
  ASSERT_TRUE(sv.done(3s));
  EXPECT_NE(cap_err.take().find("[WARN] Le port 8000 est tenu par un backend d'une exécution précédente (pid=" +
                                std::to_string(stale->pid()) + ") — arrêt, puis démarrage du backend\n"),
            std::string::npos);
}

TEST_F(SupervisorTest, AnyOtherListenerIsNamedAndLeftAloneAndTheServiceStartsOnceItLeaves) {
  const std::string waits =
      " — ce n'est pas le backend de l'application : il ne reçoit rien et reste en place ; le backend sera lancé dès "
      "que le port sera libre.";
  // The name is added only if the system knows one for this uid: "uid=65534, nobody" on a machine
  // with that account, or just "uid=65534".
  const std::string nobody = "uid=65534" +
                             (platform::user_name(65534).empty() ? "" : ", " + platform::user_name(65534));
  struct Case {
    const char* name;
    std::string address;
    std::optional<uid_t> uid;
    std::string told;  // the watchdog line, {pid} for the listener's id
  } cases[] = {
      {"the user's web server on 127.0.0.1", "127.0.0.1", std::nullopt,
       "port 8000 tenu par un autre programme de cet utilisateur (pid={pid}, python3)" + waits},
      {"on every IPv4 address", "0.0.0.0", std::nullopt,
       "port 8000 tenu par un autre programme de cet utilisateur (pid={pid}, python3)" + waits},
      {"on every IPv6 address", "::", std::nullopt,
       "port 8000 tenu par un autre programme de cet utilisateur (pid={pid}, python3)" + waits},
      {"another user's", "127.0.0.1", 65534,
       "port 8000 tenu par un processus d'un autre utilisateur (" + nobody + ")" + waits},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already set up the first case. Later cases rebuild the fixture by hand, so
    // that no watchdog lines, runs or stop request carry over. Comparing addresses works because
    // the loop takes each case by reference.
    if (&c != &cases[0]) {
      TearDown();
      SetUp();
    }
    control("listen");
    auto stranger = stranger_on_8000(c.address, c.uid);
    ASSERT_TRUE(stranger) << "needs root, python3 and setpriv";
    std::string told = c.told;
    // The line about another user's process has no pid in it, so there may be nothing to replace.
    if (auto at = told.find("{pid}"); at != std::string::npos) told.replace(at, 5, std::to_string(stranger->pid()));

    FastClock clock(100);
    auto cap_out = capture_stdout();
    Running sv([&] { supervisor::start_backend(app, clock); });
    ASSERT_TRUE(wait_until([&] { return !watchdog().empty(); }));
    // Looked at again and again (every 2 s): still running, named once, nothing launched.
    std::this_thread::sleep_for(300ms);
    // The 300 ms are 30 s on the fast clock, enough for about fifteen looks at the port. A second
    // watchdog line or an early launch would have shown by now.
    EXPECT_EQ(stranger->try_wait().state, platform::ExitTest::State::running);
    EXPECT_EQ(watchdog(), std::vector<std::string>{told});
    EXPECT_FALSE(fs::exists(service / "runs.jsonl"));

    // The start-up report names it too.
    auto cap_err = capture_stderr();
    const std::string report = diagnostics::compose_startup_report(app, std::chrono::system_clock::now());
    if (c.uid)
      EXPECT_NE(
          report.find("port_8000_tenu_par_un_autre_utilisateur: " + nobody + " — jamais traité comme le backend\n"),
          std::string::npos)
          << report;
    else
      EXPECT_NE(report.find("port_8000_tenu_par_un_autre_programme: pid=" + std::to_string(stranger->pid()) +
                            ", python3 — jamais traité comme le backend, laissé en place\n"),
                std::string::npos)
          << report;
    cap_err.take();

    // Once it leaves, our service starts.
    stranger->terminate();
    // The test is the listener's parent and has to collect it. After this the process is gone and
    // no longer holds the port.
    stranger->wait();
    // The count is one because the web server does not record a run. Only our service does.
    ASSERT_TRUE(wait_until([&] { return runs().size() == 1 && platform::loopback_port_open(8000); }));
    EXPECT_NE(cap_out.take().find("[INFO] Backend démarré (pid="), std::string::npos);
    prepare_shutdown();
    ASSERT_TRUE(sv.done(3s));
  }
}

TEST_F(SupervisorTest, MissingServiceFolderWarnsTwiceAndLaunchesNothing) {
  fs::remove(service / "app" / "main.py");
  auto cap_err = capture_stderr();
  // Called on the test's own thread with real time: without a service folder there is nothing to
  // launch or watch, so it returns by itself.
  supervisor::start_backend(app);
  auto err = lines_of(cap_err.take());
  ASSERT_EQ(err.size(), 2u);
  EXPECT_EQ(err[0], "[WARN] Dossier backend introuvable (resources ni remontée depuis l'exe).");
  EXPECT_EQ(err[1].rfind("[WARN] ", 0), 0u);
  // Giving up this early must leave no trace on disk, not even an empty log folder.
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
  // Exactly three lines: the announcement, the started process and the stop. The service's own
  // output must not be mixed in.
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
  // The first and the last place where the secret occurs are the same, so it stands in the record
  // once. The check above found it under its own key, so it cannot also be in the arguments.
  EXPECT_EQ(r[0].find(secret), r[0].rfind(secret));
  EXPECT_TRUE(fs::is_directory(data));
  // The service's data are the user's alone.
  EXPECT_EQ(fs::status(data).permissions(), fs::perms::owner_all);
  // What the service writes to its standard error ends up in this file and not on the
  // application's console.
  EXPECT_EQ(read_file(*app.log / "backend-python.log"), "stub-started\n");
}

TEST_F(SupervisorTest, StopEndsTheServiceAndItsChildrenAndTwoStopsKillOnce) {
  control("fork");
  FastClock clock(100);
  Running sv([&] { supervisor::start_backend(app, clock); });
  ASSERT_TRUE(wait_until([&] { return fs::exists(service / "child.pid") && platform::loopback_port_open(8000); }));
  auto pids = started_pids();
  // The two ids are those of the service and the child it forked. Both must be known before the
  // stop, to check later that both have gone.
  ASSERT_EQ(pids.size(), 2u);
  auto cap_out = capture_stdout();
  auto cap_err = capture_stderr();
  // Two stops at the same moment compete for the one stored child. One takes it out and ends it,
  // and the other must find nothing left to end.
  std::thread a(prepare_shutdown), b(prepare_shutdown);
  a.join();
  b.join();
  std::string out = cap_out.take();
  std::string err = cap_err.take();
  // Each stop prints its line, whether or not it was the one that got the child.
  EXPECT_EQ(out, "[INFO] Arrêt du backend...\n[INFO] Arrêt du backend...\n");
  // A second taker of the same child would fail its exit test here.
  EXPECT_EQ(err, "");
  // The forked process is not this program's own child, so its end cannot be waited for directly
  // and is polled instead.
  EXPECT_TRUE(wait_until([&] { return process_gone(pids[0]) && process_gone(pids[1]); }, 2s));
  EXPECT_FALSE(supervisor::BACKEND_CHILD.child.has_value());
  ASSERT_TRUE(sv.done(2s));
  EXPECT_EQ(runs().size(), 1u);
  // An end that was asked for is not an unexpected stop, so nothing is written to the watchdog
  // log.
  EXPECT_FALSE(fs::exists(*app.log / "backend-watchdog.log"));
}

TEST_F(SupervisorTest, StopWithNothingLaunchedOnlyPrintsItsLine) {
  auto cap_out = capture_stdout();
  auto cap_err = capture_stderr();
  prepare_shutdown();
  EXPECT_EQ(cap_out.take(), "[INFO] Arrêt du backend...\n");
  EXPECT_EQ(cap_err.take(), "");
  // The flag is set even though there was nothing to stop, so a launch that comes later in the run
  // is also held back.
  EXPECT_TRUE(supervisor::SHUTDOWN_REQUESTED.load());
}

TEST_F(SupervisorTest, UpdatePreparationEndsOnlyAServiceOfOursThenPausesOneAndAHalfSeconds) {
  control("listen");
  // The same call meets two kinds of listener: a service with our command line, which must end,
  // and a plain web server, which must survive.
  for (bool ours : {true, false}) {
    SCOPED_TRACE(ours ? "a service left by an earlier run" : "the user's web server");
    auto listener = ours ? left_by_an_earlier_run(service) : stranger_on_8000();
    ASSERT_TRUE(listener);
    // Makes sure that the process just started is the only listener, so that the checks below are
    // about it and not about something left over.
    EXPECT_EQ(platform::listening_processes(8000), std::vector<pid_t>{listener->pid()});

    const auto t0 = std::chrono::steady_clock::now();
    prepare_for_update(app);
    // Only the lower limit is checked, since a loaded machine may take longer. The pause applies
    // even when nothing was ended.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 1500ms);
    EXPECT_EQ(listener->try_wait().state,
              ours ? platform::ExitTest::State::exited : platform::ExitTest::State::running);
    // The port is free again only if the listener was ours. The web server goes on answering.
    EXPECT_EQ(platform::loopback_port_open(8000), !ours);
    // The web server is still running here and has to go, or it would hold port 8000 for whatever
    // uses it next.
    listener->terminate();
    listener->wait();
  }
  // Update preparation also stops the supervisor for the rest of the run.
  EXPECT_TRUE(supervisor::SHUTDOWN_REQUESTED.load());
}

TEST_F(SupervisorTest, AStopBeforeTheFirstStoreDiscardsTheNewProcess) {
  control("listen");
  // With the flag set beforehand, the stop is already pending when the new process is about to be
  // stored, so the race does not depend on timing.
  supervisor::SHUTDOWN_REQUESTED.store(true);
  auto cap_out = capture_stdout();
  supervisor::start_backend(app);
  auto out = lines_of(cap_out.take());
  // The process was launched but must not be left in the shared slot, since the stop that would
  // have ended it has already passed.
  EXPECT_FALSE(supervisor::BACKEND_CHILD.child.has_value());
  ASSERT_EQ(out.size(), 2u);
  const std::string prefix = "[INFO] Backend démarré (pid=";
  ASSERT_EQ(out[1].rfind(prefix, 0), 0u);
  // The pid is read from the start-up line: stoi stops at the closing bracket, so "1234)" gives
  // 1234. The process must be gone by the time start_backend returns, so nothing is polled here.
  EXPECT_TRUE(process_gone(std::stoi(out[1].substr(prefix.size()))));
}

}  // namespace
}  // namespace qa::test
