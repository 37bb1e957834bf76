#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "app/app.hpp"
#include "supervisor/supervisor.hpp"

namespace qa {

namespace {

void stop_service() {
#ifdef QUILLASTRO_TESTING
  // Test builds can simulate a stop that never returns, to exercise the watchdog.
  if (const char* h = std::getenv("QUILLASTRO_TEST_STOP_HANGS"); h && std::string_view(h) == "1")
    for (;;) pause();
#endif
  supervisor::prepare_shutdown();
}

}  // namespace

void graceful_exit(shell::AppHandle app) {
  stop_service();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  app.exit(0);
}

}  // namespace qa
