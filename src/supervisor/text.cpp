#include "supervisor/text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace qa::supervisor {
namespace fs = std::filesystem;

namespace {

void write_line(int fd, std::string_view line) {
  std::string buf;
  buf.reserve(line.size() + 1);
  buf.append(line);
  buf.push_back('\n');
  const char* p = buf.data();
  size_t left = buf.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // not connected or not writable: the line is dropped
    p += n;
    left -= static_cast<size_t>(n);
  }
}

int write_all(int fd, std::string_view text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

void console_out(std::string_view line) { write_line(STDOUT_FILENO, line); }
void console_err(std::string_view line) { write_line(STDERR_FILENO, line); }

std::string quoted(const fs::path& p) {
  std::string out = "\"";
  for (char c : p.string()) {
    if (c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::uint64_t unix_seconds(std::chrono::system_clock::time_point t) {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

std::uint64_t unix_seconds_now() { return unix_seconds(std::chrono::system_clock::now()); }

int write_whole_file(const fs::path& file, std::string_view text) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int e = write_all(fd, text);
  if (::close(fd) != 0 && !e) e = errno;
  return e;
}

int write_private_file(const fs::path& file, std::string_view text) {
  // No link is followed and only a plain file of our own is reused, so
  // another user of a shared folder cannot redirect or read the write.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  struct stat st{};
  int e = 0;
  if (::fstat(fd, &st) != 0) e = errno;
  else if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) e = EPERM;
  else if (::ftruncate(fd, 0) != 0) e = errno;
  if (!e) e = write_all(fd, text);
  if (::close(fd) != 0 && !e) e = errno;
  return e;
}

int create_folder_all(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return ec.value() ? ec.value() : EIO;
  // create_directories succeeds on an existing non-folder in some cases.
  if (!fs::is_directory(dir, ec)) return ENOTDIR;
  return 0;
}

int open_append(const fs::path& file) {
  return ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

}  // namespace qa::supervisor
