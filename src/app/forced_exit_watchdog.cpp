#include <chrono>
#include <cstdio>
#include <thread>

#include "app/app.hpp"

namespace qa {

void forced_exit_watchdog() {
  std::this_thread::sleep_for(std::chrono::seconds(4));
  std::fputs("[INFO] Fermeture forcée (timeout 4 s)\n", stderr);
  // Whatever the other threads are doing: no clean-up, no destructors.
  shell::end_process(0);
}

}  // namespace qa
