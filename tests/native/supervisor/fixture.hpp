#pragma once
// Shared pieces of the supervisor tests: a throw-away folder tree with a fake
// service folder whose "uvicorn" is the stub in stub/, and a fast clock.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders.hpp"
#include "supervisor/clock.hpp"
#include "supervisor/state.hpp"

namespace qa::test {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

inline void write_script(const fs::path& p, const std::string& body) {
  write_file(p, "#!/bin/sh\n" + body + "\n");
  fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

inline bool wait_until(const std::function<bool()>& cond, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return cond();
}

// Gone: no such process, or a zombie nobody has reaped yet.
inline bool process_gone(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// A listening socket on 127.0.0.1:8000 held by the test process itself.
inline int listen_on_8000() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(8000);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(::listen(fd, 4), 0);
  return fd;
}

// Captures a standard stream; released even when an assertion returns early.
class Captured {
 public:
  explicit Captured(bool out) : out_(out) {
    out_ ? ::testing::internal::CaptureStdout() : ::testing::internal::CaptureStderr();
  }
  ~Captured() {
    if (!taken_) take();
  }
  std::string take() {
    taken_ = true;
    return out_ ? ::testing::internal::GetCapturedStdout() : ::testing::internal::GetCapturedStderr();
  }

 private:
  bool out_;
  bool taken_ = false;
};
inline Captured capture_stdout() { return Captured(true); }
inline Captured capture_stderr() { return Captured(false); }

// Monotonic time running `factor` times faster than real time.
class FastClock final : public supervisor::Clock {
 public:
  explicit FastClock(int factor) : factor_(factor), base_(std::chrono::steady_clock::now()) {}
  time_point now() override { return base_ + (std::chrono::steady_clock::now() - base_) * factor_; }
  void sleep_for(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d / factor_); }

 private:
  int factor_;
  time_point base_;
};

// A folder tree per test:
//   root/build/quillastro        the executable's path (not a real file)
//   root/backend/                service folder: app/main.py, uvicorn stub,
//                                venv/bin/python -> the system python
//   root/home/com.quillastro.app local data folder, logs/ below it
//   root/tmp/                    temporary folder
class SupervisorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qa-sv.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = fs::path(tmpl);
    service = root / "backend";
    write_file(service / "app" / "main.py", "");
    fs::copy(QA_STUB_DIR "/uvicorn", service / "uvicorn", fs::copy_options::recursive);
    fs::create_directories(service / "venv" / "bin");
    fs::create_symlink("/usr/bin/python3", service / "venv" / "bin" / "python");
    fs::create_directories(root / "tmp");
    fs::create_directories(root / "build");
    app.local_data = root / "home" / "com.quillastro.app";
    app.log = *app.local_data / "logs";
    app.resource = root / "build";
    app.temp = root / "tmp";
    app.executable = root / "build" / "quillastro";
    saved_path = ::getenv("PATH") ? ::getenv("PATH") : "";
    // Every test starts with the process-wide state of a fresh process.
    supervisor::SHUTDOWN_REQUESTED.store(false);
    supervisor::RETRY_REQUESTED.store(false);
    supervisor::BACKEND_CHILD.child.reset();
  }

  void TearDown() override {
    supervisor::SHUTDOWN_REQUESTED.store(true);
    if (supervisor::BACKEND_CHILD.child) {
      supervisor::BACKEND_CHILD.child->kill_group();
      supervisor::BACKEND_CHILD.child->terminate();
      supervisor::BACKEND_CHILD.child->wait();
      supervisor::BACKEND_CHILD.child.reset();
    }
    for (pid_t pid : started_pids()) ::kill(pid, SIGKILL);
    ::setenv("PATH", saved_path.c_str(), 1);
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  void control(const std::string& modes) { write_file(service / "stub-control", modes); }

  std::vector<std::string> runs() { return lines_of(read_file(service / "runs.jsonl")); }

  std::vector<pid_t> started_pids() {
    std::vector<pid_t> pids;
    for (auto& line : runs()) {
      auto at = line.find("\"pid\": ");
      if (at != std::string::npos) pids.push_back(std::stoi(line.substr(at + 7)));
    }
    if (fs::exists(service / "child.pid")) pids.push_back(std::stoi(read_file(service / "child.pid")));
    return pids;
  }

  // Watchdog messages, without their "[<seconds>] " prefix.
  std::vector<std::string> watchdog() {
    std::vector<std::string> out;
    for (auto& l : lines_of(read_file(*app.log / "backend-watchdog.log"))) out.push_back(l.substr(l.find("] ") + 2));
    return out;
  }

  fs::path root, service;
  platform::AppFolders app;
  std::string saved_path;
};

}  // namespace qa::test
