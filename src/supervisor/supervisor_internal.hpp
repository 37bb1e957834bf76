#pragma once
// Supervisor entry with an injected clock (tests run the back-off on a fast
// clock; the program uses the real one).
#include "platform/folders.hpp"
#include "supervisor/clock.hpp"

namespace qa::supervisor {

void start_backend(const platform::AppFolders& app, Clock& clock);
// Whether the back-end thread runs (tests wait for its end).
bool backend_thread_running();

}  // namespace qa::supervisor
