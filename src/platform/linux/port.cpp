/*
 * Finds out whether a local TCP port is in use and by whom. One check simply connects; the others
 * read the kernel's socket tables, which give the owner and inode of each listener.
 * listening_processes then matches those inodes against the open descriptors under /proc to get
 * process ids.
 */
#include "platform/port.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace qa::platform {

// The listener sees a real connection that closes at once. False also covers a failed socket call,
// so it is no proof that the port is free.
bool loopback_port_open(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int r;
  do r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  while (r != 0 && errno == EINTR);
  ::close(fd);
  return r == 0;
}

namespace {
// The state column is hexadecimal; this is TCP_LISTEN, 10.
constexpr std::string_view kListenState = "0A";
}  // namespace

std::vector<PortListener> parse_listen_table(std::string_view table, std::uint16_t port) {
  std::vector<PortListener> out;
  std::istringstream in{std::string(table)};
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string sl, local, remote, state, queues, timer, retr, timeout;
    unsigned long uid = 0, inode = 0;
    if (!(ls >> sl >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode)) continue;
    auto colon = local.rfind(':');
    if (colon == std::string::npos || state != kListenState || inode == 0) continue;
    // The port follows the last colon in hexadecimal: "0100007F:1F90" gives 8080. The address is
    // not compared, so a listener on any interface matches.
    if (std::strtoul(local.c_str() + colon + 1, nullptr, 16) == port) out.push_back({static_cast<uid_t>(uid), inode});
  }
  return out;
}

std::vector<PortListener> port_listeners(std::uint16_t port) {
  std::vector<PortListener> out;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::stringstream text;
    // A table that cannot be opened leaves the text empty and so adds no listeners.
    text << in.rdbuf();
    for (const auto& l : parse_listen_table(text.str(), port)) out.push_back(l);
  }
  return out;
}

std::string user_name(uid_t uid) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 4096);
  passwd pw{};
  passwd* found = nullptr;
  // ERANGE means the entry did not fit, so the buffer doubles while it is below 1 MiB. An unknown
  // user leaves found null and gives an empty name.
  while (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == ERANGE && buf.size() < (1u << 20))
    buf.resize(buf.size() * 2);
  return found ? std::string(found->pw_name) : std::string();
}

std::vector<pid_t> listening_processes(std::uint16_t port) {
  const uid_t me = ::getuid();
  std::set<unsigned long> inodes;
  for (const auto& l : port_listeners(port))
    if (l.uid == me) inodes.insert(l.inode);
  std::vector<pid_t> pids;
  if (inodes.empty()) return pids;

  DIR* proc = ::opendir("/proc");
  if (!proc) return pids;
  while (dirent* d = ::readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(d->d_name, &end, 10);
    // Skips entries that are not process ids, such as "self".
    if (pid <= 0 || *end) continue;
    std::string base = std::string("/proc/") + d->d_name;
    struct stat st {};
    // A process may end during the scan; stat then fails and it is passed over.
    if (::stat(base.c_str(), &st) != 0 || st.st_uid != me) continue;  // this user's processes only
    std::string fd_dir = base + "/fd";
    DIR* fds = ::opendir(fd_dir.c_str());
    if (!fds) continue;
    bool holds = false;
    while (dirent* f = ::readdir(fds)) {
      if (f->d_name[0] == '.') continue;
      char target[64];
      // readlinkat adds no terminator, hence the byte kept free for it. Cutting a long target does
      // no harm, as "socket:[<inode>]" fits easily.
      ssize_t n = ::readlinkat(::dirfd(fds), f->d_name, target, sizeof target - 1);
      if (n <= 0) continue;
      target[n] = '\0';
      unsigned long inode = 0;
      if (std::sscanf(target, "socket:[%lu]", &inode) == 1 && inodes.count(inode)) {
        holds = true;
        break;
      }
    }
    ::closedir(fds);
    // Several processes can be listed for one port, since a forked child shares its parent's
    // socket.
    if (holds) pids.push_back(static_cast<pid_t>(pid));
  }
  ::closedir(proc);
  return pids;
}

}  // namespace qa::platform
