#include "supervisor/supervisor.hpp"

#include <unistd.h>

#include <cstdint>
#include <string>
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

enum class Tick { running, ended, relaunch_failed, test_error };

constexpr auto kPortRelease = 2500ms;

std::string joined(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : std::string(sep)) + i;
  return out;
}

// Whatever already listens on the port was not launched by this run and
// cannot know its secret, so it never serves as the service. Another user's
// listener is reported and left alone: nothing is launched. This user's (a
// service left by an earlier run, one started by hand) is ended as the update
// preparation does, then ours is launched. False when nothing is to be launched.
bool claim_port(const AppFolders& app) {
  if (auto owners = foreign_port_owners(); !owners.empty()) {
    watchdog_log(app, "port 8000 tenu par un processus d'un autre utilisateur (" + joined(owners, " ; ") +
                          ") — ce n'est pas le backend de l'application : il ne reçoit rien, le backend n'est pas "
                          "lancé. Libérez le port puis redémarrez l'application.");
    return false;
  }
  std::vector<std::string> pids;
  for (pid_t pid : platform::listening_processes(kBackendPort)) pids.push_back(std::to_string(pid));
  console_err("[WARN] Le port 8000 répond sans backend lancé par cette exécution (pid=" +
              (pids.empty() ? std::string("?") : joined(pids, ",")) + ") — arrêt, puis démarrage du backend");
  platform::kill_port_listeners(kBackendPort);
  const auto deadline = std::chrono::steady_clock::now() + kPortRelease;
  while (backend_port_open() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(kStep);
  return true;
}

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
  if (backend_port_open() && !claim_port(app)) return;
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
    if (outcome == Tick::running) continue;
    if (SHUTDOWN_REQUESTED.load(std::memory_order_relaxed)) return;

    std::uint64_t delay;
    if (outcome == Tick::ended && clock.now() - last_start >= kHealthyUptime) {
      restarts = 1;
      delay = 1;
    } else if (restarts >= kMaxRestarts) {
      watchdog_log(app, "backend arrêté (" + reason + ") — limite de " + std::to_string(kMaxRestarts) +
                            " relances atteinte, abandon. Redémarrez l'application pour réessayer.");
      return;
    } else {
      delay = std::uint64_t{1} << restarts;
      ++restarts;
    }
    watchdog_log(app, "backend arrêté de façon inattendue (" + reason + ") — relance " + std::to_string(restarts) +
                          "/" + std::to_string(kMaxRestarts) + " dans " + std::to_string(delay) + " s");

    const auto deadline = clock.now() + std::chrono::seconds(delay);
    while (clock.now() < deadline) {
      if (SHUTDOWN_REQUESTED.load(std::memory_order_relaxed)) return;
      clock.sleep_for(kStep);
    }

    if (auto owners = foreign_port_owners(); !owners.empty())
      watchdog_log(app, "port 8000 tenu par un processus d'un autre utilisateur (" + joined(owners, " ; ") +
                            ") — ce n'est pas le backend de l'application : il ne reçoit rien");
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

void backend_thread(AppFolders app) { start_backend(app); }

}  // namespace qa::supervisor
