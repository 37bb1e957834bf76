/*
 * Keeps one running instance per user and application id, and passes a later launch's working
 * folder and arguments to it. An flock on a file in a private folder decides who is first; the
 * winner binds a Unix socket beside it and gets a guard owning both. A loser connects to that
 * socket, sends its hand-over as NUL-terminated fields, closes its sending side and waits for "k".
 * The guard's thread accepts, checks, acknowledges and then calls back. It starts only with
 * listen(), so senders queue in the backlog until then.
 */
#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/process.hpp"

namespace qa::platform {
namespace fs = std::filesystem;

namespace {

// Larger than any hand-over a launch can make: the kernel caps a command
// line (arguments and environment) at 6 MiB, and the working folder at
// PATH_MAX. A refused hand-over would open a second window.
constexpr std::size_t kMaxMessage = 8 << 20;
// Limits each single wait for the peer, not the whole transfer: a slow sender that keeps
// delivering is not cut off.
constexpr int kIoTimeoutMs = 2000;
constexpr auto kConnectPatience = std::chrono::seconds(5);

std::string err_text(const char* what, int code) { return std::string(what) + ": " + os_error_text(code); }

// A folder only this user can enter: $XDG_RUNTIME_DIR, else a private folder
// of our own in the temporary folder.
bool private_dir_ok(const fs::path& dir) {
  struct stat st {};
  // lstat does not follow a symbolic link, so a link in place of the folder fails the S_ISDIR
  // test. Mode 0700 passes; 0750 fails, since 0750 & 077 is 050.
  if (lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

std::optional<fs::path> runtime_dir(std::string_view app_id, std::string& error) {
  if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x == '/' && private_dir_ok(x)) return fs::path(x);
  const char* t = std::getenv("TMPDIR");
  fs::path dir = fs::path(t && *t == '/' ? t : "/tmp") / (std::string(app_id) + "-" + std::to_string(getuid()));
  // EEXIST is the normal case after an earlier run. Anyone may have created that name in a shared
  // temporary folder, so the check below decides whether it is used.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = err_text("runtime folder", errno);
    return std::nullopt;
  }
  if (!private_dir_ok(dir)) {
    error = "runtime folder " + dir.string() + " is not private to this user";
    return std::nullopt;
  }
  return dir;
}

bool fill_addr(const fs::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string& s = path.native();
  // Keeps one byte for the terminating NUL, which the memset has already written: with the
  // 108-byte sun_path of Linux, 107 characters fit and 108 are refused.
  if (s.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, s.data(), s.size());
  return true;
}

// The kernel supplies the credentials, so the peer cannot choose them. Both sides ask: the server
// before reading, the client before sending its arguments.
bool peer_is_me(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

bool wait_fd(int fd, short events) {
  pollfd p{fd, events, 0};
  int r;
  do r = poll(&p, 1, kIoTimeoutMs);
  while (r < 0 && errno == EINTR);
  // An error or hang-up also counts as ready; the send or recv that follows then reports it.
  return r > 0;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    if (!wait_fd(fd, POLLOUT)) return false;
    // MSG_NOSIGNAL turns a vanished peer into an EPIPE error; otherwise SIGPIPE could end the
    // process.
    ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads until the peer closes its side; false on timeout or oversize.
bool read_all(int fd, std::string& out) {
  char buf[4096];
  for (;;) {
    if (!wait_fd(fd, POLLIN)) return false;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > kMaxMessage) return false;
  }
}

// Owns the lock, the listening socket, its file and the serving thread. The thread uses this
// object, so release() joins it before the members go away.
class LinuxGuard final : public InstanceGuard {
 public:
  LinuxGuard(int lock_fd, int listen_fd, fs::path socket_path)
      : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}
  ~LinuxGuard() override { release(); }

  void listen(std::function<void(Handover)> on_handover) override {
    // A second call, or one after release(), does nothing.
    if (listen_fd_ < 0 || thread_.joinable()) return;
    thread_ = std::thread([this, cb = std::move(on_handover)] { serve(cb); });
  }

  void release() override {
    if (listen_fd_ >= 0) {
      shutdown(listen_fd_, SHUT_RDWR);  // wakes the blocked accept()
      if (thread_.joinable()) thread_.join();
      // The socket file goes while the lock is still held: once the lock is free, a new first
      // instance may bind the same path, and a late unlink would remove its socket. The lock file
      // itself stays, because deleting it could let two processes lock different files of the same
      // name.
      unlink(socket_path_.c_str());
      close(listen_fd_);
      listen_fd_ = -1;
    }
    if (lock_fd_ >= 0) {
      close(lock_fd_);
      lock_fd_ = -1;
    }
  }

 private:
  void serve(const std::function<void(Handover)>& cb) {
    for (;;) {
      int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // released
      }
      std::string msg;
      Handover h;
      // Another user's process never reaches the callback.
      bool ok = peer_is_me(fd) && read_all(fd, msg) && decode_handover(msg, h);
      // Acknowledged before the callback runs, so the sender does not wait for it. The callback
      // runs on this thread and holds up the next connection; it must not call release(), which
      // would join the thread from within itself.
      if (ok) write_all(fd, "k");
      close(fd);
      if (ok) cb(std::move(h));
    }
  }

  int lock_fd_;
  int listen_fd_;
  fs::path socket_path_;
  std::thread thread_;
};

// Sends `mine` to the running instance; true once it acknowledged.
bool send_handover(const fs::path& socket_path, const Handover& mine, std::string& error) {
  sockaddr_un addr{};
  if (!fill_addr(socket_path, addr)) {
    error = "socket path too long";
    return false;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = err_text("socket", errno);
    return false;
  }
  bool ok = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    error = err_text("connect", errno);
  } else if (!peer_is_me(fd)) {
    error = "the running instance belongs to another user";
  } else if (write_all(fd, encode_handover(mine)) && shutdown(fd, SHUT_WR) == 0) {
    std::string ack;
    ok = read_all(fd, ack) && ack == "k";
    if (!ok) error = "no answer from the running instance";
  } else {
    error = err_text("send", errno);
  }
  close(fd);
  return ok;
}

}  // namespace

std::vector<std::string> own_command_line() {
  std::vector<std::string> args;
  int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return args;
  std::string all;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) all.append(buf, static_cast<std::size_t>(n));
  close(fd);
  Handover h;
  // The kernel's form is the hand-over's form without the working folder.
  if (decode_handover(std::string(1, '\0') + all, h)) args = std::move(h.args);
  return args;
}

// Every field ends in NUL, so empty arguments survive: folder "/a" with arguments "x" and ""
// becomes "/a", NUL, "x", NUL, NUL.
std::string encode_handover(const Handover& h) {
  std::string out = h.cwd;
  out.push_back('\0');
  for (const auto& a : h.args) {
    out += a;
    out.push_back('\0');
  }
  return out;
}

bool decode_handover(std::string_view bytes, Handover& out) {
  // A missing final NUL means a truncated message. The test also guarantees that each find below
  // succeeds and that there is at least one field, the folder.
  if (bytes.empty() || bytes.back() != '\0') return false;
  std::vector<std::string> fields;
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\0');
    fields.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
  }
  out.cwd = std::move(fields.front());
  out.args.assign(std::make_move_iterator(fields.begin() + 1), std::make_move_iterator(fields.end()));
  return true;
}

// Ends in one of three ways: guard set (first instance), handed_over set (the caller's launch was
// delivered), or error filled.
InstanceClaim claim_single_instance(std::string_view app_id, const Handover& mine) {
  InstanceClaim claim;
  auto dir = runtime_dir(app_id, claim.error);
  if (!dir) return claim;
  fs::path lock_path = *dir / (std::string(app_id) + ".lock");
  fs::path socket_path = *dir / (std::string(app_id) + ".sock");

  // O_CLOEXEC matters for the lock: flock belongs to the open file, so a started program that
  // inherited the descriptor would keep it held after this process ends.
  int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) {
    claim.error = err_text("lock file", errno);
    return claim;
  }
  auto deadline = std::chrono::steady_clock::now() + kConnectPatience;
  for (;;) {
    // Tried again on each round, so if the holder exits meanwhile, this process takes over as the
    // first instance.
    if (flock(lock_fd, LOCK_EX | LOCK_NB) == 0) break;  // first instance
    // The holder may still be setting up its socket: retry for a while.
    std::string send_error;
    if (send_handover(socket_path, mine, send_error)) {
      close(lock_fd);
      claim.handed_over = true;
      return claim;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      close(lock_fd);
      claim.error = send_error;
      return claim;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  sockaddr_un addr{};
  if (!fill_addr(socket_path, addr)) {
    close(lock_fd);
    claim.error = "socket path too long";
    return claim;
  }
  int listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd < 0) {
    claim.error = err_text("socket", errno);
    close(lock_fd);
    return claim;
  }
  // Holding the lock means any socket file left there is stale.
  unlink(socket_path.c_str());
  // bind creates the socket file with the umask applied, so 077 leaves it to the owner alone. The
  // umask is process-wide and is put back at once.
  mode_t old = umask(077);
  int rc = bind(listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  umask(old);
  if (rc != 0 || ::listen(listen_fd, 8) != 0) {
    claim.error = err_text("bind", errno);
    close(listen_fd);
    close(lock_fd);
    return claim;
  }
  claim.guard = std::make_unique<LinuxGuard>(lock_fd, listen_fd, socket_path);
  return claim;
}

}  // namespace qa::platform
