#include "supervisor/state.hpp"

#include <thread>

#include "platform/random.hpp"
#include "supervisor/clock.hpp"
#include "supervisor/supervisor.hpp"

namespace qa::supervisor {

BackendSlot BACKEND_CHILD;
std::atomic<bool> SHUTDOWN_REQUESTED{false};
std::atomic<bool> RETRY_REQUESTED{false};

const std::string& service_secret() {
  // One for the whole run: the page learns it once, at load, and a relaunched
  // service must still be recognised.
  static const std::string secret = platform::random_hex(32);
  return secret;
}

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
