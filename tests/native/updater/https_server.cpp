/*
 * Runs a small https server on one background thread, so a test can script answers and later see
 * which paths were asked for. The constructor loads the certificate, binds a loopback port and
 * starts serve(), which accepts one connection at a time and passes it to handle(). That does the
 * TLS handshake, reads the request head, records the target and writes the answer stored for it,
 * or a 404. The test thread and the server thread share the answers and the request record under
 * one mutex.
 */
#include "https_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace qa::test {

HttpsServer::HttpsServer(const std::string& cert_file, const std::string& key_file) {
  // A client that gives up mid-answer must not end the test process.
  ::signal(SIGPIPE, SIG_IGN);
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, cert_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, key_file.c_str(), SSL_FILETYPE_PEM) != 1)
    throw std::runtime_error("test server: cannot load " + cert_file);
  ctx_ = ctx;
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("test server: cannot listen");
  // The bind used port 0, so the kernel chose a free port and getsockname() wrote it back into
  // addr in network byte order.
  port_ = ntohs(addr.sin_port);
  // Started last, because serve() reads ctx_ and listener_ without a lock and needs both set.
  thread_ = std::thread([this] { serve(); });
}

HttpsServer::~HttpsServer() {
  // serve() notices the flag after at most one 50 ms poll or the connection in hand. The join must
  // come before the listener and the context are released, since the thread uses both.
  stop_ = true;
  thread_.join();
  ::close(listener_);
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::string HttpsServer::url(const std::string& path) const {
  return "https://localhost:" + std::to_string(port_) + path;
}

void HttpsServer::answer(const std::string& path, Answer a) {
  std::lock_guard lock(mutex_);
  answers_[path] = std::move(a);
}

std::vector<std::string> HttpsServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void HttpsServer::serve() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    handle(fd);
    ::close(fd);
  }
}

void HttpsServer::handle(int fd) {
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) != 1) {  // e.g. the client refused our certificate
    SSL_free(ssl);
    ERR_clear_error();
    return;
  }
  std::string head;
  char buf[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    int n = SSL_read(ssl, buf, sizeof buf);
    if (n <= 0) break;
    head.append(buf, static_cast<std::size_t>(n));
  }
  // For "GET /pkg HTTP/1.1" the spaces are at 3 and 8, which gives "/pkg". Without two spaces the
  // target is empty, and it is still recorded.
  auto sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
  std::string target = sp1 == std::string::npos || sp2 == std::string::npos ? "" : head.substr(sp1 + 1, sp2 - sp1 - 1);
  Answer a;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(target);
    auto it = answers_.find(target);
    if (it != answers_.end()) a = it->second;
    else a.status = 404;
  }
  std::string out = "HTTP/1.1 " + std::to_string(a.status) + " X\r\nConnection: close\r\n";
  if (!a.no_length) out += "Content-Length: " + std::to_string(a.declared_length.value_or(a.body.size())) + "\r\n";
  for (const auto& h : a.headers) out += h + "\r\n";
  out += "\r\n" + a.body;
  std::size_t sent = 0;
  while (sent < out.size()) {
    int n = SSL_write(ssl, out.data() + sent, static_cast<int>(std::min<std::size_t>(out.size() - sent, 16384)));
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  SSL_shutdown(ssl);
  SSL_free(ssl);
  ERR_clear_error();
}

}  // namespace qa::test
