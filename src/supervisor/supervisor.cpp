#include "supervisor/supervisor.hpp"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/port.hpp"
#include "supervisor/backend_dir.hpp"
#include "supervisor/launch.hpp"
#include "supervisor/state.hpp"
#include "supervisor/supervisor_internal.hpp"
#include "supervisor/text.hpp"
#include "supervisor/watchdog.hpp"

namespace qa::supervisor {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::ChildProcess;
using platform::ExitTest;

namespace {

constexpr std::uint32_t kMaxRestarts = 5;
constexpr auto kPortWait = 90s;
constexpr auto kStep = 200ms;
constexpr auto kTick = 1s;
constexpr auto kHealthyUptime = 60s;
// Once the quick relaunches are used up, one attempt per this delay.
constexpr std::uint64_t kSlowRetrySeconds = 30;
// How often a port held by another program is looked at again.
constexpr auto kPortRecheck = 2s;
constexpr auto kPortRelease = 2500ms;

// A child launched after a stop was requested is not kept.
void discard(ChildProcess& child) {
  child.terminate();
  child.wait();
}

// Stores the child unless a stop has been requested; false when discarded.
bool store_child(ChildProcess&& child) {
  {
    std::lock_guard lock(BACKEND_CHILD.mutex);
    if (!SHUTDOWN_REQUESTED.load(std::memory_order_relaxed)) {
      BACKEND_CHILD.child.emplace(std::move(child));
      return true;
    }
  }
  discard(child);
  return false;
}

void wait_for_port(Clock& clock) {
  const auto deadline = clock.now() + kPortWait;
  while (clock.now() < deadline) {
    if (backend_port_open()) break;
    clock.sleep_for(kStep);
  }
  if (!backend_port_open())
    console_err(
        "[WARN] Le port 8000 ne répond pas après démarrage (timeout 90 s). Consultez backend-python.log et "
        "backend-stderr-status.log dans le dossier journaux de l’app.");
}

enum class Wait { elapsed, retry, stop };

// Waits `delay` in short steps: a stop ends it (the caller ends), the page's
// Retry cuts it short.
Wait wait_for(Clock& clock, std::chrono::milliseconds delay) {
  const auto deadline = clock.now() + delay;
  while (clock.now() < deadline) {
    if (SHUTDOWN_REQUESTED.load(std::memory_order_relaxed)) return Wait::stop;
    if (RETRY_REQUESTED.exchange(false)) return Wait::retry;
    clock.sleep_for(kStep);
  }
  return SHUTDOWN_REQUESTED.load(std::memory_order_relaxed) ? Wait::stop : Wait::elapsed;
}

std::string joined(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : std::string(sep)) + i;
  return out;
}

void tell_foreign_holders(const AppFolders& app, const PortHolders& h) {
  constexpr std::string_view kTail =
      " — ce n'est pas le backend de l'application : il ne reçoit rien et reste en place ; le backend sera lancé dès "
      "que le port sera libre.";
  if (!h.other_users.empty())
    watchdog_log(app, "port 8000 tenu par un processus d'un autre utilisateur (" + joined(h.other_users, " ; ") + ")" +
                          std::string(kTail));
  if (!h.other_programs.empty())
    watchdog_log(app, "port 8000 tenu par un autre programme de cet utilisateur (" + joined(h.other_programs, " ; ") +
                          ")" + std::string(kTail));
}

// The sockets listening on the service's port, by inode: cheap to read, unlike
// the processes holding them (every process's descriptors).
std::vector<unsigned long> listening_sockets() {
  std::vector<unsigned long> inodes;
  for (const auto& l : platform::port_listeners(kBackendPort)) inodes.push_back(l.inode);
  std::sort(inodes.begin(), inodes.end());
  return inodes;
}

// Makes the port free for a launch. A service of ours left by an earlier run
// is ended; any other listener is the user's or another user's own program:
// it is named once, left alone, and the port is looked at again until it is
// free. False when a stop came first.
bool free_port(const AppFolders& app, const fs::path& dir, Clock& clock) {
  bool told = false;
  while (true) {
    PortHolders h = port_holders(dir);
    if (h.empty()) return true;
    if (SHUTDOWN_REQUESTED.load(std::memory_order_relaxed)) return false;
    if (!h.stale.empty()) {
      std::vector<std::string> pids;
      for (pid_t pid : h.stale) pids.push_back(std::to_string(pid));
      console_err("[WARN] Le port 8000 est tenu par un backend d'une exécution précédente (pid=" + joined(pids, ",") +
                  ") — arrêt, puis démarrage du backend");
      for (pid_t pid : h.stale) platform::kill_process(pid);
      const auto deadline = std::chrono::steady_clock::now() + kPortRelease;
      while (!port_holders(dir).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kStep);
      continue;
    }
    if (!told) tell_foreign_holders(app, h);
    told = true;
    // The holders are looked up again once the listening sockets change (or at the page's Retry).
    const auto held = listening_sockets();
    for (Wait w = Wait::elapsed; w != Wait::retry;) {
      w = wait_for(clock, kPortRecheck);
      if (w == Wait::stop) return false;
      if (listening_sockets() != held) break;
    }
  }
}

enum class Tick { running, ended, relaunch_failed, test_error };

}  // namespace

void start_backend(const AppFolders& app) { start_backend(app, real_clock()); }

void start_backend(const AppFolders& app, Clock& clock) {
  const auto dir = find_backend_dir(app);
  if (!dir) {
    console_err("[WARN] Dossier backend introuvable (resources ni remontée depuis l'exe).");
    console_err(
        "[WARN] Démarrez le backend manuellement (venv + uvicorn dans backend/) ou construisez le paquet du "
        "backend avec le script d'empaquetage du projet avant de compiler l'application de bureau.");
    return;
  }
  if (!free_port(app, *dir, clock)) return;
  console_out("[INFO] Démarrage du backend FastAPI...");
  auto first = spawn_backend_process(app, *dir);
  if (!first.child) {
    console_err("[ERREUR] Impossible de démarrer le backend: " + first.error.detailed());
    console_err("[INFO] Veuillez démarrer le backend manuellement (venv + uvicorn dans backend/).");
    return;
  }
  console_out("[INFO] Backend démarré (pid=" + std::to_string(first.child->pid()) + ")");
  if (!store_child(std::move(*first.child))) return;

  wait_for_port(clock);

  std::uint32_t restarts = 0;
  auto last_start = clock.now();
  while (true) {
    clock.sleep_for(kTick);
    if (SHUTDOWN_REQUESTED.load(std::memory_order_relaxed)) return;

    Tick outcome;
    std::string reason;
    int exit_test_error = 0;
    {
      std::lock_guard lock(BACKEND_CHILD.mutex);
      if (!BACKEND_CHILD.child) {
        if (SHUTDOWN_REQUESTED.load(std::memory_order_relaxed)) return;
        outcome = Tick::relaunch_failed;
        reason = "relance précédente échouée";
      } else {
        ExitTest t = BACKEND_CHILD.child->try_wait();
        if (t.state == ExitTest::State::running) {
          outcome = Tick::running;
        } else if (t.state == ExitTest::State::error) {
          outcome = Tick::test_error;  // told below, outside the lock
          exit_test_error = t.os_error;
        } else {
          BACKEND_CHILD.child.reset();
          outcome = Tick::ended;
          reason = "code de sortie " + std::to_string(static_cast<std::int32_t>(t.code));
        }
      }
    }
    if (outcome == Tick::test_error) {
      watchdog_log(app, "erreur try_wait sur le backend: " + platform::os_error_text(exit_test_error));
      continue;
    }
    if (outcome == Tick::running) {
      // A Retry while the service runs has nothing to do.
      RETRY_REQUESTED.store(false);
      continue;
    }
    if (SHUTDOWN_REQUESTED.load(std::memory_order_relaxed)) return;

    std::uint64_t delay;
    bool slow = false;
    if (outcome == Tick::ended && clock.now() - last_start >= kHealthyUptime) {
      restarts = 1;
      delay = 1;
    } else if (restarts >= kMaxRestarts) {
      // The quick series is used up: keep trying, slowly, for as long as the
      // program runs; the page's Retry starts a new series at once.
      slow = true;
      delay = kSlowRetrySeconds;
    } else {
      delay = std::uint64_t{1} << restarts;
      ++restarts;
    }
    if (slow)
      watchdog_log(app, "backend arrêté (" + reason + ") — limite de " + std::to_string(kMaxRestarts) +
                            " relances rapides atteinte, nouvelle tentative dans " + std::to_string(delay) +
                            " s (ou tout de suite avec « Réessayer » dans l'application)");
    else
      watchdog_log(app, "backend arrêté de façon inattendue (" + reason + ") — relance " + std::to_string(restarts) +
                            "/" + std::to_string(kMaxRestarts) + " dans " + std::to_string(delay) + " s");

    switch (wait_for(clock, std::chrono::seconds(delay))) {
      case Wait::stop: return;
      case Wait::retry:
        watchdog_log(app, "nouvelle tentative demandée depuis l'application");
        restarts = 0;
        break;
      case Wait::elapsed: break;
    }
    if (!free_port(app, *dir, clock)) return;
    auto next = spawn_backend_process(app, *dir);
    if (!next.child) {
      watchdog_log(app, "échec de la relance du backend: " + next.error.plain() + " — nouvelle tentative");
      continue;
    }
    const auto pid = next.child->pid();
    if (!store_child(std::move(*next.child))) return;
    last_start = clock.now();
    watchdog_log(app, "backend relancé (pid=" + std::to_string(pid) + ")");
  }
}

namespace {
std::mutex g_thread_mutex;
bool g_thread_running = false;
}  // namespace

void backend_thread(AppFolders app) {
  while (true) {
    start_backend(app);
    std::lock_guard lock(g_thread_mutex);
    // A Retry that came while the supervisor was ending runs it again.
    if (!RETRY_REQUESTED.exchange(false) || SHUTDOWN_REQUESTED.load(std::memory_order_relaxed)) {
      g_thread_running = false;
      return;
    }
  }
}

namespace {
// With the thread lock held.
bool spawn_backend_thread(const AppFolders& app) {
  try {
    // The thread outlives every service it launches: each dies with it.
    std::thread(backend_thread, app).detach();
  } catch (const std::system_error&) {
    return false;
  }
  g_thread_running = true;
  return true;
}
}  // namespace

bool backend_thread_running() {
  std::lock_guard lock(g_thread_mutex);
  return g_thread_running;
}

bool start_backend_thread(const AppFolders& app) {
  std::lock_guard lock(g_thread_mutex);
  return g_thread_running || spawn_backend_thread(app);
}

void retry_backend(const AppFolders& app) {
  if (SHUTDOWN_REQUESTED.load(std::memory_order_relaxed)) return;
  // Under the lock that an ending supervisor takes: the request is either
  // seen by it or starts a new one.
  std::lock_guard lock(g_thread_mutex);
  if (g_thread_running) RETRY_REQUESTED.store(true);
  else spawn_backend_thread(app);
}

}  // namespace qa::supervisor
