#include "supervisor/state.hpp"

#include <thread>

#include "supervisor/clock.hpp"

namespace qa::supervisor {

BackendSlot BACKEND_CHILD;
std::atomic<bool> SHUTDOWN_REQUESTED{false};

namespace {
class RealClock final : public Clock {
 public:
  time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep_for(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }
};
}  // namespace

Clock& real_clock() {
  static RealClock c;
  return c;
}

}  // namespace qa::supervisor
