#include "platform/process.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

extern char** environ;

namespace qa::platform {
namespace fs = std::filesystem;

namespace {

// What the child does between its start and the program it runs.
struct ChildSetup {
  pid_t parent;
  bool new_process_group;
  bool die_with_parent;
  int devnull;
  int err_fd;
  int err_pipe;
  const char* cwd;
  const char* file;
  char* const* argv;
  char* const* envp;
};

// Runs in the child, on its own stack but in the parent's memory: only
// system calls, and nothing the parent reads afterwards but the error pipe.
int child_main(void* arg) {
  const auto& c = *static_cast<const ChildSetup*>(arg);
  // Handlers are the parent's code: back to the defaults before any signal
  // can reach this child (ignored signals stay ignored across exec, except
  // SIGPIPE, which the service must feel).
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction old {};
    if (sig == SIGKILL || sig == SIGSTOP || ::sigaction(sig, nullptr, &old) != 0) continue;
    if (sig == SIGPIPE || old.sa_handler != SIG_IGN) ::sigaction(sig, &dfl, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (c.new_process_group) ::setpgid(0, 0);
  int e = 0;
  if (c.die_with_parent) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) e = errno;
    // The parent died before the line above: nobody would end us later.
    else if (::getppid() != c.parent) ::_exit(127);
  }
  if (!e && (::dup2(c.devnull, 1) < 0 || ::dup2(c.err_fd, 2) < 0)) e = errno;
  // No descriptor of the program leaks into the service.
  if (!e) ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  if (!e && c.cwd && ::chdir(c.cwd) != 0) e = errno;
  if (!e) {
    ::execve(c.file, c.argv, c.envp);
    e = errno;
  }
  ssize_t w = ::write(c.err_pipe, &e, sizeof e);
  (void)w;
  ::_exit(127);
}

// The child shares the parent's memory until it runs its program, as
// posix_spawn does: a fork would copy the whole page table of a process
// that maps a web engine, and every page the window then writes would fault
// while the copy lives. The calling thread waits until the program starts
// (or the child gives up); signals stay blocked in it meanwhile.
// Returns the child's id, or -errno.
pid_t start_child(ChildSetup& setup) {
  constexpr std::size_t kStack = 64 * 1024;
  void* stack = ::mmap(nullptr, kStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return -errno;
  sigset_t all, saved;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &saved);
  pid_t pid = ::clone(child_main, static_cast<char*>(stack) + kStack, CLONE_VM | CLONE_VFORK | SIGCHLD, &setup);
  int e = errno;
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  ::munmap(stack, kStack);
  return pid < 0 ? -e : pid;
}

}  // namespace

std::string os_error_text(int code) {
  return std::generic_category().message(code) + " (os error " + std::to_string(code) + ")";
}

const char* os_error_kind(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR: return "NotFound";
    case EACCES:
    case EPERM: return "PermissionDenied";
    case EEXIST: return "AlreadyExists";
    case ENOEXEC: return "InvalidExecutable";
    case EISDIR: return "IsADirectory";
    case EINVAL: return "InvalidInput";
    case EINTR: return "Interrupted";
    case ENOMEM: return "OutOfMemory";
    case ENOSPC: return "StorageFull";
    case EROFS: return "ReadOnlyFilesystem";
    case ECHILD: return "NoChild";
    default: return "Other";
  }
}

std::string os_error_detail(int code) {
  return std::string(os_error_kind(code)) + " (os error " + std::to_string(code) + "): \"" +
         std::generic_category().message(code) + "\"";
}

std::string LaunchError::plain() const { return os_code ? os_error_text(os_code) : message; }

std::string LaunchError::detailed() const {
  if (os_code) return os_error_detail(os_code);
  return std::string(not_found ? "NotFound" : "Other") + ": " + message;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& o) noexcept {
  pid_ = std::exchange(o.pid_, -1);
  group_ = o.group_;
  reaped_ = o.reaped_;
  code_ = o.code_;
  return *this;
}

static int status_code(int st) {
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
  return -1;
}

ExitTest ChildProcess::try_wait() {
  ExitTest t;
  if (reaped_) {
    t.state = ExitTest::State::exited;
    t.code = code_;
    return t;
  }
  int st = 0;
  pid_t r;
  do r = waitpid(pid_, &st, WNOHANG);
  while (r < 0 && errno == EINTR);
  if (r == 0) return t;
  if (r < 0) {
    t.state = ExitTest::State::error;
    t.os_error = errno;
    return t;
  }
  reaped_ = true;
  code_ = status_code(st);
  t.state = ExitTest::State::exited;
  t.code = code_;
  return t;
}

int ChildProcess::wait() {
  if (reaped_) return code_;
  int st = 0;
  pid_t r;
  do r = waitpid(pid_, &st, 0);
  while (r < 0 && errno == EINTR);
  if (r < 0) return -1;
  reaped_ = true;
  code_ = status_code(st);
  return code_;
}

void ChildProcess::terminate() {
  // An unreaped child keeps its pid, so the signal cannot reach a stranger.
  if (pid_ > 0 && !reaped_) ::kill(pid_, SIGKILL);
}

void ChildProcess::kill_group() {
  // While the leader is unreaped its id cannot be given to a new group.
  if (pid_ > 0 && !reaped_ && group_) ::kill(-pid_, SIGKILL);
}

namespace {

// The file a bare name would start: the first PATH entry holding a
// non-folder of that name. The current folder is never searched.
std::optional<std::string> search_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest(path);
  while (true) {
    auto colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) {
      std::string candidate = std::string(dir) + "/" + name;
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

bool counts_as_not_found(int e) { return e == ENOENT || e == ENOTDIR; }

}  // namespace

LaunchResult launch(const LaunchSpec& spec) {
  LaunchResult result;
  std::string file = spec.program;
  if (spec.program.find('/') == std::string::npos) {
    auto found = search_path(spec.program);
    if (!found) {
      result.error = {true, 0, "program not found"};
      return result;
    }
    file = *found;
  }
  // The child changes folder before it starts the file: a relative path (a
  // relative PATH entry, "./x") must name the file found from here.
  if (file.front() != '/') {
    std::error_code ec;
    fs::path absolute = fs::absolute(file, ec);
    if (ec) {
      result.error = {false, ec.value(), {}};
      return result;
    }
    file = absolute.string();
  }

  // Everything the child needs is built before it starts: in it only
  // async-signal-safe calls are allowed.
  std::vector<std::string> argv_s;
  argv_s.push_back(spec.program);
  argv_s.insert(argv_s.end(), spec.args.begin(), spec.args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_s;
  for (char** e = environ; e && *e; ++e) {
    std::string_view kv(*e);
    bool replaced = false;
    for (auto& [k, v] : spec.env)
      if (kv.size() > k.size() && kv.compare(0, k.size(), k) == 0 && kv[k.size()] == '=') replaced = true;
    if (!replaced) env_s.emplace_back(kv);
  }
  for (auto& [k, v] : spec.env) env_s.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string cwd = spec.cwd.string();
  int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devnull < 0) {
    result.error = {false, errno, {}};
    return result;
  }
  int errpipe[2];
  if (::pipe2(errpipe, O_CLOEXEC) != 0) {
    int e = errno;
    ::close(devnull);
    result.error = {false, e, {}};
    return result;
  }
  int err_fd = spec.stderr_fd >= 0 ? spec.stderr_fd : devnull;

  ChildSetup setup{::getpid(),
                   spec.new_process_group,
                   spec.die_with_parent,
                   devnull,
                   err_fd,
                   errpipe[1],
                   cwd.empty() ? nullptr : cwd.c_str(),
                   file.c_str(),
                   argv.data(),
                   envp.data()};
  pid_t pid = start_child(setup);
  int fork_errno = pid < 0 ? -pid : 0;
  ::close(errpipe[1]);
  ::close(devnull);
  if (pid < 0) {
    ::close(errpipe[0]);
    result.error = {false, fork_errno, {}};
    return result;
  }
  // Also set here, so the group exists before anyone signals it.
  if (spec.new_process_group) setpgid(pid, pid);

  int child_errno = 0;
  ssize_t n;
  do n = ::read(errpipe[0], &child_errno, sizeof child_errno);
  while (n < 0 && errno == EINTR);
  ::close(errpipe[0]);
  if (n == sizeof child_errno) {
    int st;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    result.error = {counts_as_not_found(child_errno), child_errno, {}};
    return result;
  }
  result.child.emplace(pid, spec.new_process_group);
  return result;
}

namespace {

std::string read_proc(pid_t pid, const char* entry) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + entry, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

std::vector<std::string> process_arguments(pid_t pid) {
  const std::string raw = read_proc(pid, "cmdline");
  std::vector<std::string> out;
  for (std::size_t at = 0; at < raw.size();) {
    std::size_t end = raw.find('\0', at);
    if (end == std::string::npos) end = raw.size();
    out.emplace_back(raw, at, end - at);
    at = end + 1;
  }
  return out;
}

fs::path process_folder(pid_t pid) {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd", ec);
  return ec ? fs::path() : p;
}

std::string process_name(pid_t pid) {
  std::string name = read_proc(pid, "comm");
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

void kill_process(pid_t pid) {
  if (pid > 0) ::kill(pid, SIGKILL);
}

std::optional<std::string> spawn_detached(const fs::path& program, const std::vector<std::string>& argv) {
  std::vector<std::string> copy = argv;
  std::vector<char*> ptrs;
  for (auto& a : copy) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);
  pid_t pid = 0;
  if (int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, ptrs.data(), environ); rc != 0)
    return os_error_text(rc);
  return std::nullopt;
}

}  // namespace qa::platform
