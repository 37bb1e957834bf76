#pragma once
// The supervisor's clock and sleeps, replaceable so that tests can run the
// back-off series quickly.
#include <chrono>

namespace qa::supervisor {

class Clock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual time_point now() = 0;
  virtual void sleep_for(std::chrono::milliseconds d) = 0;
};

// The monotonic clock and real sleeps.
Clock& real_clock();

}  // namespace qa::supervisor
