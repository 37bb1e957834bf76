// Shared helpers of the build-time generator.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qagen {

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, std::string_view data);
// A C++ string literal for arbitrary bytes (octal escapes; no trigraphs).
std::string cpp_string(std::string_view bytes);
std::string base64(const unsigned char* data, std::size_t n);

// Command-line options "--name value".
struct Args {
  std::vector<std::pair<std::string, std::string>> opts;
  std::string get(const std::string& name) const;  // required
  std::string get(const std::string& name, const std::string& def) const;
};
Args parse_args(int argc, char** argv, int first);

int gen_manifest(const Args& a);
int gen_capabilities(const Args& a);
int gen_assets(const Args& a);

}  // namespace qagen
