// After an update has renamed a new executable over the running one, the
// program's own path still names that file, so a restart starts the update.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/folders.hpp"

namespace fs = std::filesystem;

TEST(ReplacedProgram, ItsPathNamesTheNewFile) {
  std::error_code ec;
  if (const char* out = std::getenv("QA_REPLACED_PROGRAM_OUT")) {
    // In the copy: replace our own file the way an install does, then ask.
    fs::path before = qa::platform::executable_path(ec);
    fs::path fresh = before.parent_path() / "fresh";
    std::ofstream(fresh) << "#!/bin/sh\n";
    fs::rename(fresh, before);
    fs::path after = qa::platform::executable_path(ec);
    std::ofstream(out) << before.string() << "\n" << after.string() << "\n" << (ec ? ec.message() : "") << "\n";
    return;
  }
  char tmpl[] = "/tmp/qa-replaced.XXXXXX";
  fs::path dir = ::mkdtemp(tmpl);
  fs::path copy = dir / "quillastro";
  fs::copy_file(qa::platform::executable_path(ec), copy);
  fs::permissions(copy, fs::perms::owner_all);
  fs::path out = dir / "out";
  std::string cmd = "QA_REPLACED_PROGRAM_OUT='" + out.string() + "' '" + copy.string() +
                    "' --gtest_filter=ReplacedProgram.ItsPathNamesTheNewFile > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(out);
  std::string before, after, error;
  std::getline(in, before);
  std::getline(in, after);
  std::getline(in, error);
  EXPECT_EQ(before, copy.string());
  EXPECT_EQ(after, copy.string());
  EXPECT_EQ(error, "");
  fs::remove_all(dir);
}
