#pragma once
// TCP port probe on the IPv4 loopback and lookup of local listeners.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qa::platform {

// True when a blocking TCP connect to 127.0.0.1:<port> succeeds. The socket
// is closed at once; nothing is sent.
bool loopback_port_open(std::uint16_t port);

// One socket listening on a TCP port, with the user that opened it.
struct PortListener {
  uid_t uid = 0;
  unsigned long inode = 0;
};

// The listening sockets on TCP <port> (any local address) found in one
// /proc/net/tcp-style table text.
std::vector<PortListener> parse_listen_table(std::string_view table, std::uint16_t port);
// Every socket listening on TCP <port>, IPv4 and IPv6, whoever owns it.
std::vector<PortListener> port_listeners(std::uint16_t port);
// The login name of `uid`, or "" when the user database has none.
std::string user_name(uid_t uid);

// Processes of the current user that hold a socket listening on TCP <port>
// (any local address, IPv4 or IPv6), from /proc/net/tcp{,6} and /proc/<pid>/fd.
std::vector<pid_t> listening_processes(std::uint16_t port);

}  // namespace qa::platform
