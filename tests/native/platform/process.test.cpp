// Child-process launch: which file a name starts, and death with its parent.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/process.hpp"

using namespace qa::platform;
namespace fs = std::filesystem;

namespace {

struct Sandbox {
  fs::path root;
  fs::path old_cwd = fs::current_path();
  std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  Sandbox() {
    char tmpl[] = "/tmp/qa-proc.XXXXXX";
    root = mkdtemp(tmpl);
    // The same relative path below the working folder and below the child's.
    for (const char* side : {"here", "there"}) {
      fs::create_directories(root / side / "bin");
      const fs::path tool = root / side / "bin" / "tool";
      std::ofstream(tool) << "#!/bin/sh\necho " << side << " > \"$QA_OUT\"\n";
      fs::permissions(tool, fs::perms::owner_all);
    }
    fs::current_path(root / "here");
  }
  ~Sandbox() {
    fs::current_path(old_cwd);
    setenv("PATH", old_path.c_str(), 1);
    fs::remove_all(root);
  }
  std::string started(const std::string& program) {
    LaunchSpec spec;
    spec.program = program;
    spec.cwd = root / "there";
    spec.env = {{"QA_OUT", (root / "out").string()}};
    auto r = launch(spec);
    if (!r.child) return "not started: " + r.error.plain();
    r.child->wait();
    std::ifstream f(root / "out");
    std::string side;
    f >> side;
    fs::remove(root / "out");
    return side;
  }
};

}  // namespace

TEST(Launch, ARelativePathStartsTheFileFoundFromHere) {
  Sandbox s;
  // The lookup happens here; the child changes into "there" before it starts
  // the file, which once started there/bin/tool instead.
  setenv("PATH", "/nonexistent:bin", 1);
  EXPECT_EQ(s.started("tool"), "here");
  EXPECT_EQ(s.started("./bin/tool"), "here");
  EXPECT_EQ(s.started((s.root / "there/bin/tool").string()), "there");
  setenv("PATH", "/nonexistent", 1);
  EXPECT_EQ(s.started("tool"), "not started: program not found");
}

TEST(Launch, AChildThatDiesWithItsParentEndsWithTheLaunchingThread) {
  // The parent-death signal follows the thread that forked, not the process:
  // the supervisor launches from its own thread, which outlives the service.
  for (bool die : {true, false}) {
    pid_t pid = -1;
    std::thread([&] {
      LaunchSpec spec;
      spec.program = "/bin/sleep";
      spec.args = {"30"};
      spec.die_with_parent = die;
      auto r = launch(spec);
      if (r.child) pid = r.child->pid();
    }).join();
    ASSERT_GT(pid, 0);
    ChildProcess child(pid, false);
    if (!die) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_EQ(child.try_wait().state, ExitTest::State::running);
      child.terminate();
    }
    EXPECT_EQ(child.wait(), 128 + SIGKILL) << "die_with_parent=" << die;
  }
}
