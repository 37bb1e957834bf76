#pragma once
// A loopback https server for the updater's tests: fixed answers by path,
// and a record of every path requested.
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qa::test {

struct Answer {
  int status = 200;
  std::string body;
  std::vector<std::string> headers;            // extra "Name: value" lines
  std::optional<std::size_t> declared_length;  // Content-Length to announce instead of the body's
  bool no_length = false;                      // no Content-Length: the body ends with the connection
};

class HttpsServer {
 public:
  // Serves with the PEM certificate chain and key on 127.0.0.1, a free port.
  HttpsServer(const std::string& cert_file, const std::string& key_file);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // "https://localhost:<port><path>"
  std::string url(const std::string& path) const;
  int port() const { return port_; }
  void answer(const std::string& path, Answer a);
  // Request targets in arrival order.
  std::vector<std::string> requests() const;

 private:
  void serve();
  void handle(int fd);

  void* ctx_ = nullptr;  // SSL_CTX
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace qa::test
