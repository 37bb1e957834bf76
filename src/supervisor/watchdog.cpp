/*
 * Sends one message to the console, then appends it to a file that is opened and closed on each
 * call.
 */
#include "supervisor/watchdog.hpp"

#include <unistd.h>

#include <string>

#include "supervisor/text.hpp"

namespace qa::supervisor {

void watchdog_log(const platform::AppFolders& app, std::string_view message) {
  console_err("[WATCHDOG] " + std::string(message));
  const auto secs = unix_seconds_now();
  // The console already has the message, so only the file copy is lost.
  if (!app.log || create_folder_all(*app.log) != 0) return;
  int fd = open_append(*app.log / "backend-watchdog.log");
  if (fd < 0) return;
  std::string line = "[" + std::to_string(secs) + "] " + std::string(message) + "\n";
  ssize_t n = ::write(fd, line.data(), line.size());
  (void)n;
  ::close(fd);
}

}  // namespace qa::supervisor
