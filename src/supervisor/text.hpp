#pragma once
// Shared text helpers of the supervisor and the diagnostics.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qa::supervisor {

// One whole line (a line feed is added) in a single write; a stream that
// cannot be written drops the line.
void console_out(std::string_view line);
void console_err(std::string_view line);

// Plain form of a path as UTF-8 text: each byte of a malformed sequence
// becomes U+FFFD, so every line and file stays valid UTF-8.
std::string path_text(const std::filesystem::path& p);
// Quoted form of a path: between double quotes, every backslash doubled.
std::string quoted(const std::filesystem::path& p);

// Whole seconds since 1970-01-01 UTC; 0 for an earlier time.
std::uint64_t unix_seconds(std::chrono::system_clock::time_point t);
std::uint64_t unix_seconds_now();

// Writes the whole text, creating (0600) or truncating the file. Returns 0 or errno.
int write_whole_file(const std::filesystem::path& file, std::string_view text);
// Same, for a fixed name in a shared folder: no link followed, only a plain
// file owned by this user reused, created 0600.
int write_private_file(const std::filesystem::path& file, std::string_view text);
// Creates the folder with its missing parents, for this user only (see
// platform::create_private_folder). Returns 0 or errno.
int create_folder_all(const std::filesystem::path& dir);
// Opens for appending (created 0600 when missing, close-on-exec). -1 with errno.
int open_append(const std::filesystem::path& file);

}  // namespace qa::supervisor
