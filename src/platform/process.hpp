#pragma once
// Child processes: launch with separate arguments, working folder, added
// environment variables, standard streams, an own process group and death
// with the launching thread; exit test;
// termination of the process and of its whole group.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qa::platform {

// Texts of errno values as the core's diagnostics print them.
// Plain text: "<strerror> (os error <errno>)".
std::string os_error_text(int code);
// Name of the kind of an errno value ("NotFound", "PermissionDenied", ...).
const char* os_error_kind(int code);
// Detailed form: "<Kind> (os error <errno>): \"<strerror>\"".
std::string os_error_detail(int code);

// Why a launch failed. os_code is the errno value, 0 for an error the system
// did not report (a bare name missing from PATH: "program not found").
struct LaunchError {
  bool not_found = false;
  int os_code = 0;
  std::string message;  // used when os_code == 0

  std::string plain() const;     // "<strerror> (os error N)" or the message
  std::string detailed() const;  // names the kind as well
};

struct LaunchSpec {
  // Full path, or a bare name searched in PATH (empty entries skipped; the
  // current folder is never searched).
  std::string program;
  std::vector<std::string> args;  // after argv[0]
  std::filesystem::path cwd;
  // Added to (or replacing in) the program's own environment.
  std::vector<std::pair<std::string, std::string>> env;
  // Standard error of the child; -1 sends it to /dev/null. Stdout always goes
  // to /dev/null, stdin is inherited.
  int stderr_fd = -1;
  // Run the child as the leader of a new process group.
  bool new_process_group = false;
  // The child gets SIGKILL when the launching thread ends, the process being
  // killed included. Launch from a thread that outlives the child.
  bool die_with_parent = false;
};

// Result of a non-blocking exit test.
struct ExitTest {
  enum class State { running, exited, error } state = State::running;
  int code = 0;      // exit status; 128 + signal for a signalled end
  int os_error = 0;  // errno for State::error
};

// An owned child. Until it is reaped its pid cannot be reused, so terminating
// it or its group is safe; after reaping, terminate() does nothing.
class ChildProcess {
 public:
  ChildProcess() = default;
  explicit ChildProcess(pid_t pid, bool group_leader) : pid_(pid), group_(group_leader) {}
  ChildProcess(ChildProcess&& o) noexcept { *this = std::move(o); }
  ChildProcess& operator=(ChildProcess&& o) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Releasing a handle does not end the process. A child that is never
  // waited for is left to be reaped by init once the program ends.
  ~ChildProcess() = default;

  pid_t pid() const { return pid_; }
  bool valid() const { return pid_ > 0; }

  ExitTest try_wait();
  // Blocks until the child has ended; returns its code, or -1 on error.
  int wait();
  // SIGKILL to the process itself (ignored once reaped).
  void terminate();
  // SIGKILL to every member of the child's process group (ignored once the
  // leader is reaped, when the group id could be reused).
  void kill_group();

 private:
  pid_t pid_ = -1;
  bool group_ = false;
  bool reaped_ = false;
  int code_ = 0;
};

struct LaunchResult {
  std::optional<ChildProcess> child;
  LaunchError error;  // meaningful when !child
};

LaunchResult launch(const LaunchSpec& spec);

// What the system tells of a running process; empty when it cannot be read
// (gone, or another user's).
std::vector<std::string> process_arguments(pid_t pid);  // argv, program first
std::filesystem::path process_folder(pid_t pid);        // working folder, links resolved
std::string process_name(pid_t pid);                    // the short name the kernel keeps
// SIGKILL to one process that is not a child of ours. Errors are ignored.
void kill_process(pid_t pid);

// Starts `program` (a full path) with `argv` (program name first) and the
// program's own environment, and lets it run on its own: it is never waited
// for. Used by a restart, whose caller ends right after. Error text on failure.
std::optional<std::string> spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& argv);

}  // namespace qa::platform
