#pragma once
#include <string_view>

#include "platform/folders.hpp"

namespace qa::supervisor {

// "[WATCHDOG] <message>" on standard error, then "[<unix seconds>] <message>"
// appended to <log>/backend-watchdog.log. Never fails.
void watchdog_log(const platform::AppFolders& app, std::string_view message);

}  // namespace qa::supervisor
