#pragma once
// TCP port probe on the IPv4 loopback and lookup of local listeners.
#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace qa::platform {

// True when a blocking TCP connect to 127.0.0.1:<port> succeeds. The socket
// is closed at once; nothing is sent.
bool loopback_port_open(std::uint16_t port);

// Processes of the current user that hold a socket listening on TCP <port>
// (any local address, IPv4 or IPv6), from /proc/net/tcp{,6} and /proc/<pid>/fd.
std::vector<pid_t> listening_processes(std::uint16_t port);

// Ends every process listening on TCP <port> with SIGKILL (the calling
// process excepted). Errors are ignored.
void kill_port_listeners(std::uint16_t port);

}  // namespace qa::platform
