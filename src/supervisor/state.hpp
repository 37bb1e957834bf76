#pragma once
// Process-wide service state, shared by the supervisor and the stop.
// SHUTDOWN_REQUESTED is set (relaxed) by every stop before it takes the lock
// and is never cleared; the supervisor tests it under the lock before every
// store of a child and whenever it finds the slot empty.
#include <atomic>
#include <mutex>
#include <optional>

#include "platform/process.hpp"

namespace qa::supervisor {

struct BackendSlot {
  std::mutex mutex;
  std::optional<platform::ChildProcess> child;
};

extern BackendSlot BACKEND_CHILD;
extern std::atomic<bool> SHUTDOWN_REQUESTED;
// Set by the page's Retry; a waiting supervisor takes it (exchange) and
// relaunches at once with a fresh back-off series.
extern std::atomic<bool> RETRY_REQUESTED;

inline constexpr unsigned kBackendPort = 8000;

}  // namespace qa::supervisor
