#pragma once
// Single running instance per user: a lock file plus a Unix-domain socket in
// the user's runtime folder. The first launch holds both; a later launch sends
// its working folder and arguments over the socket and ends.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qa::platform {

// What a second launch hands over.
struct Handover {
  std::string cwd;
  std::vector<std::string> args;  // program path first
};

// Wire form: every field followed by one NUL byte, cwd first. Exposed for tests.
std::string encode_handover(const Handover& h);
// nullopt-like: false when the bytes are not a valid encoding.
bool decode_handover(std::string_view bytes, Handover& out);

// This process's own command line, program path first.
std::vector<std::string> own_command_line();

// Held by the first instance for the life of the process.
class InstanceGuard {
 public:
  virtual ~InstanceGuard() = default;
  // Starts accepting hand-overs; `on_handover` runs on a listener thread,
  // only for peers of the same user.
  virtual void listen(std::function<void(Handover)> on_handover) = 0;
  // Stops listening and frees the lock, so that a new instance may start.
  virtual void release() = 0;
};

struct InstanceClaim {
  std::unique_ptr<InstanceGuard> guard;  // set: this is the first instance
  bool handed_over = false;              // true: a running instance got `mine`
  std::string error;                     // neither: why
};

// Takes the guard for `app_id`, or hands `mine` to the instance that holds it.
InstanceClaim claim_single_instance(std::string_view app_id, const Handover& mine);

}  // namespace qa::platform
