#include <chrono>
#include <string>
#include <thread>

#include "platform/process.hpp"
#include "supervisor/backend_dir.hpp"
#include "supervisor/state.hpp"
#include "supervisor/supervisor.hpp"
#include "supervisor/text.hpp"

namespace qa::supervisor {
using namespace std::chrono_literals;
using platform::ExitTest;

namespace {
constexpr auto kExitWait = 2500ms;
constexpr auto kExitPoll = 100ms;
constexpr auto kUpdatePause = 1500ms;
}  // namespace

void prepare_shutdown() {
  console_out("[INFO] Arrêt du backend...");
  // Set before the lock: a supervisor that takes the lock after us sees it.
  SHUTDOWN_REQUESTED.store(true, std::memory_order_relaxed);
  std::lock_guard lock(BACKEND_CHILD.mutex);
  if (!BACKEND_CHILD.child) return;
  platform::ChildProcess child = std::move(*BACKEND_CHILD.child);
  BACKEND_CHILD.child.reset();

  const auto pid = std::to_string(child.pid());
  // The process first, then its group; the child stays unreaped until the
  // wait below, so neither id can pass to another process meanwhile.
  child.terminate();
  child.kill_group();

  const auto deadline = std::chrono::steady_clock::now() + kExitWait;
  while (true) {
    ExitTest t = child.try_wait();
    if (t.state == ExitTest::State::exited) break;
    if (t.state == ExitTest::State::error) {
      console_err("[WARN] try_wait backend (pid=" + pid + "): " + platform::os_error_text(t.os_error));
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      console_err("[WARN] Backend (pid=" + pid + ") n'a pas quitté sous " +
                  std::to_string(std::chrono::milliseconds(kExitWait).count()) + " ms — poursuite de la fermeture");
      break;
    }
    std::this_thread::sleep_for(kExitPoll);
  }
}

void prepare_for_update(const AppFolders& app) {
  prepare_shutdown();
  // Only what a launch of ours left there: another program listening on the
  // port is no service process, and the user's own.
  for (pid_t pid : port_holders(find_backend_dir(app)).stale) platform::kill_process(pid);
  std::this_thread::sleep_for(kUpdatePause);
}

}  // namespace qa::supervisor
